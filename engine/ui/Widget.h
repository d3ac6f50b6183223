#pragma once
// The base of every UI element: a rectangle laid out relative to the nearest
// ancestor widget (or the canvas), in canvas units. One widget per object;
// put text or a second image on a child object.
//
// Layout (all in canvas units except the 0..1 fractions):
//   the anchors pick a box in the parent rect: from anchorMin to anchorMax,
//   each a 0..1 fraction of the parent's size;
//   size = anchor box size + sizeDelta (equal anchors: sizeDelta is the size);
//   the pivot (0..1 of the widget's own size) sits at the point of the anchor
//   box given by the pivot, moved by anchoredPosition.
// The transform's position, rotation and scale do not affect UI layout.

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

#include <glm/vec2.hpp>

namespace cs {

class Canvas;

class Widget : public Component {
public:
    explicit Widget(bool raycastTargetByDefault = false) : raycastTarget(raycastTargetByDefault) {}

    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};
    // Takes the pointer: a press on it goes to the first pointer handler up
    // its parent chain, and it covers whatever lies below it. Default off for
    // a bare widget and a label, on for an image.
    bool raycastTarget;

    // The canvas on this widget's root object, or null.
    Canvas* canvas() const;
    // In canvas units, origin the canvas's bottom-left corner.
    UiRect rect() const;
    // In screen pixels, origin bottom-left (as the pointer positions are).
    UiRect screenRect() const;
    bool containsScreenPoint(glm::vec2 screenPoint) const;

    // Logs an error when the object already has another widget.
    void awake() override;

private:
    UiRect parentRect() const;
};

}  // namespace cs
