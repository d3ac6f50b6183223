/*
 * Finds which part of an object its masks leave visible. Both queries walk from the object to its
 * root through forEachWindow: one intersects the windows it meets, the other stops at the first
 * that excludes a point.
 */
#include "engine/ui/RectMask.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Widget.h"

#include <glm/common.hpp>

namespace cs {

namespace {

// The mask's window: the rect of the widget on its object, in screen pixels.
std::optional<UiRect> windowOf(const RectMask& mask) {
    if (!mask.enabled()) return std::nullopt;
    const Widget* w = mask.object().getComponent<Widget>();
    if (!w || !w->enabled()) return std::nullopt;
    return w->screenRect();
}

// The callback returns true to go on to the next mask up, false to end the walk.
template <typename Fn>
void forEachWindow(const SceneObject& object, Fn fn) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        for (const RectMask* m : t->object().getComponents<RectMask>()) {
            if (std::optional<UiRect> r = windowOf(*m)) {
                if (!fn(*m, *r)) return;
            }
        }
    }
}

UiRect intersect(const UiRect& a, const UiRect& b) {
    const glm::vec2 lo = glm::max(a.min(), b.min());
    // Keeps hi at or above lo, so rects that miss each other give an empty rect, not a negative
    // size: x ranges 0..10 and 20..30 give lo 20, hi 20, width 0.
    const glm::vec2 hi = glm::max(lo, glm::min(a.max(), b.max()));
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

}  // namespace

std::optional<UiRect> RectMask::clipRectFor(const SceneObject& object) {
    std::optional<UiRect> clip;
    forEachWindow(object, [&](const RectMask&, const UiRect& r) {
        clip = clip ? intersect(*clip, r) : r;
        return true;
    });
    return clip;
}

const RectMask* RectMask::hiding(const SceneObject& object, glm::vec2 screenPoint) {
    const RectMask* found = nullptr;
    forEachWindow(object, [&](const RectMask& m, const UiRect& r) {
        if (r.contains(screenPoint)) return true;
        found = &m;
        return false;
    });
    return found;
}

}  // namespace cs
