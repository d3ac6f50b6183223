#pragma once
// Clips a UI subtree to a rectangle: the widgets on this object and below it
// are drawn only inside the rect of the widget on this object, and the
// pointer does not reach their parts outside it (a clipped part neither takes
// a press nor covers what lies below it). Masks nest: a widget shows only
// where all the masks above it overlap. A mask on an object without a widget
// clips nothing. Used for scrolling strips and lists larger than their window.

#include "engine/core/Component.h"
#include "engine/ui/UiTypes.h"

#include <glm/vec2.hpp>

#include <optional>

namespace cs {

class SceneObject;

class RectMask : public Component {
public:
    // The screen rect (pixels, origin bottom-left) that the enabled masks on
    // the object and its ancestors leave visible, or nothing when no mask
    // clips it. An empty rect (zero width or height) hides the object.
    static std::optional<UiRect> clipRectFor(const SceneObject& object);
    // The nearest enabled mask on the object or above it that leaves the
    // screen point out, or null when the point is not clipped away.
    static const RectMask* hiding(const SceneObject& object, glm::vec2 screenPoint);
};

}  // namespace cs
