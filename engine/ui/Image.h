#pragma once
// A filled rectangle, plain or showing a named sprite. A raycast target by
// default, so it covers what lies below it.

#include "engine/ui/Widget.h"

#include <memory>
#include <string>

namespace cs {

class Picture;

class Image : public Widget {
public:
    Image() : Widget(true) {}

    UiColor color{1.0f, 1.0f, 1.0f, 1.0f};
    // Resource name of the picture to stretch over the rect; empty draws the
    // plain colour.
    std::string sprite;
    // A picture made at run time, stretched over the rect and tinted by the
    // draw colour; takes the place of the sprite.
    std::shared_ptr<Picture> picture;

    // What the renderer draws with: color x the tint of a Button on the same
    // object (its visual state) x the CanvasGroup alpha above it.
    UiColor drawColor() const;
};

}  // namespace cs
