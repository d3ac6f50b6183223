#pragma once
// The root of a UI tree. Widgets under a canvas lay out in canvas units: a
// reference resolution (1366 x 768) scaled to the screen. Put the canvas on a
// root object; a Canvas on a child object is ignored.

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

#include <glm/vec2.hpp>

namespace cs {

enum class CanvasScaleMode {
    ConstantPixelSize,   // one canvas unit is one screen pixel
    MatchWidthOrHeight,  // scale from the reference resolution, see matchWidthOrHeight
    // Matches the width on screens narrower than the reference and the height
    // on wider ones, so the canvas is never smaller than the reference in
    // either direction: a layout drawn for the reference, with each widget
    // anchored to the edge, corner or centre it sits near, fits every shape.
    Expand,
};

class Canvas : public Component {
public:
    // The resolution the layout was made for, in canvas units.
    glm::vec2 referenceResolution{1366.0f, 768.0f};
    CanvasScaleMode scaleMode = CanvasScaleMode::MatchWidthOrHeight;
    // 0 scales by the width ratio, 1 by the height ratio, between them the
    // ratios blend geometrically (so 0.5 gives the same weight to halving one
    // side as to doubling the other).
    float matchWidthOrHeight = 0.0f;
    // Canvases draw in increasing sort order (ties: scene order); later ones
    // are on top and take the pointer first.
    int sortOrder = 0;

    // Screen pixels per canvas unit for the current screen size.
    float scaleFactor() const;
    // The canvas in canvas units: origin (0, 0), the screen size over the scale.
    UiRect rect() const;

    // Creates the UI system, so that a scene with a canvas gets pointer input.
    void awake() override;

    static float scaleFactorFor(glm::vec2 screen, glm::vec2 reference, CanvasScaleMode mode, float match);

private:
    glm::vec2 screenSize() const;
};

}  // namespace cs
