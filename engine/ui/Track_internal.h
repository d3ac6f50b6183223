#pragma once
// Shared by Slider and ScrollBar: positions along a direction.

#include "engine/ui/UiTypes.h"
#include "engine/ui/Widget.h"

namespace cs::track {

inline bool vertical(UiDirection d) { return d == UiDirection::BottomToTop || d == UiDirection::TopToBottom; }
inline bool reversed(UiDirection d) { return d == UiDirection::RightToLeft || d == UiDirection::TopToBottom; }

// Where a point lies along a rect in the given direction: 0 at the start, 1 at
// the end (not clamped). `inset` shortens the track at both ends (pixels).
inline float fractionAlong(const UiRect& r, glm::vec2 p, UiDirection d, float inset = 0.0f) {
    int axis = vertical(d) ? 1 : 0;
    float length = r.size()[axis] - 2.0f * inset;
    if (length <= 0.0f) return 0.0f;
    float t = (p[axis] - r.min()[axis] - inset) / length;
    return reversed(d) ? 1.0f - t : t;
}

// Sets a widget's anchors to span [from, to] (0..1 along the direction) on the
// direction's axis, leaving the other axis as it is.
inline void spanAlong(Widget& w, UiDirection d, float from, float to) {
    int axis = vertical(d) ? 1 : 0;
    float lo = reversed(d) ? 1.0f - to : from;
    float hi = reversed(d) ? 1.0f - from : to;
    w.anchorMin[axis] = lo;
    w.anchorMax[axis] = hi;
}

}  // namespace cs::track
