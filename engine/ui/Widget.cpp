/*
 * Works out a widget's rectangle afresh on each call and stores nothing, so a changed anchor or
 * parent shows at the next call. rect() starts from parentRect(), which calls rect() on the
 * nearest ancestor that has a widget, so the calls climb the hierarchy until they reach the canvas
 * or the screen. Pointer tests go through screenRect(), which scales that result to pixels.
 */
#include "engine/ui/Widget.h"

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"

namespace cs {

Canvas* Widget::canvas() const {
    Canvas* c = transform().root().object().getComponent<Canvas>();
    return c;
}

UiRect Widget::parentRect() const {
    for (Transform* t = transform().parent(); t; t = t->parent()) {
        if (Widget* w = t->object().getComponent<Widget>()) return w->rect();
    }
    if (Canvas* c = canvas()) return c->rect();
    // Outside any canvas: the whole screen at one unit per pixel.
    const Platform& p = engine().platform();
    return {0.0f, 0.0f, static_cast<float>(p.screenWidth), static_cast<float>(p.screenHeight)};
}

UiRect Widget::rect() const {
    UiRect parent = parentRect();
    glm::vec2 boxMin = parent.min() + anchorMin * parent.size();
    glm::vec2 boxMax = parent.min() + anchorMax * parent.size();
    // With a parent from x 0 to 200, anchors 0 and 1, sizeDelta -20 and pivot 0.5, the width is
    // 180, the pivot lands at 100 and the origin at 10.
    glm::vec2 size = (boxMax - boxMin) + sizeDelta;
    glm::vec2 pivotAt = boxMin + (boxMax - boxMin) * pivot + anchoredPosition;
    glm::vec2 origin = pivotAt - pivot * size;
    return {origin.x, origin.y, size.x, size.y};
}

UiRect Widget::screenRect() const {
    Canvas* c = canvas();
    float s = c ? c->scaleFactor() : 1.0f;
    UiRect r = rect();
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

bool Widget::containsScreenPoint(glm::vec2 screenPoint) const { return screenRect().contains(screenPoint); }

void Widget::awake() {
    // Only the later one reports, so a pair woken together logs once.
    for (Widget* other : object().getComponents<Widget>()) {
        if (other == this) return;
        {
            engine().log().error("'" + object().path() + "' has two widgets (" + other->typeName() + " and " +
                                 typeName() + "); put the second on a child object");
            return;
        }
    }
}

}  // namespace cs
