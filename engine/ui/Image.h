#pragma once
// A filled rectangle, plain or showing a named sprite. A raycast target by
// default, so it covers what lies below it.

#include "engine/ui/Widget.h"

#include <string>

namespace cs {

class Image : public Widget {
public:
    Image() : Widget(true) {}

    UiColor color{1.0f, 1.0f, 1.0f, 1.0f};
    // Resource name of the picture to stretch over the rect; empty draws the
    // plain colour.
    std::string sprite;

    // What the renderer draws with: color x the tint of a Button on the same
    // object (its visual state) x the CanvasGroup alpha above it.
    UiColor drawColor() const;
};

}  // namespace cs
