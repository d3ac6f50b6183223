/*
 * Keeps a pair of values within one shared range and the handle's anchors in step with them.
 * Pointer positions become fractions of the box, then values, and end in set(), which stores,
 * moves the handle and raises the event in that order, so listeners see the finished state.
 */
#include "engine/ui/BoxSlider.h"

#include "engine/core/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace cs {

bool BoxSlider::isInteractable() const { return interactable && PointerHandler::isInteractable(); }

void BoxSlider::awake() {
    onValueChanged.name = "onValueChanged of '" + object().path() + "'";
    updateHandle();
}

float BoxSlider::constrain(float v) const {
    // The limits may be given in reverse; std::clamp needs them in order.
    v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
    return wholeNumbers ? std::nearbyint(v) : v;
}

void BoxSlider::set(float& field, float v) {
    // NaN would pass through the clamp and then differ from every stored value.
    if (std::isnan(v)) return;
    const float next = constrain(v);
    if (next == field) return;
    field = next;
    updateHandle();
    onValueChanged.invoke(value_, valueY_);
}

void BoxSlider::setValue(float v) { set(value_, v); }
void BoxSlider::setValueY(float v) { set(valueY_, v); }

float BoxSlider::normalizedValue() const {
    return maxValue == minValue ? 0.0f : (value_ - minValue) / (maxValue - minValue);
}
float BoxSlider::normalizedValueY() const {
    return maxValue == minValue ? 0.0f : (valueY_ - minValue) / (maxValue - minValue);
}
void BoxSlider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * t); }
void BoxSlider::setNormalizedValueY(float t) { setValueY(minValue + (maxValue - minValue) * t); }

void BoxSlider::setFromPointer(glm::vec2 screenPos) {
    if (!isInteractable()) return;
    const Widget* box = object().getComponent<Widget>();
    if (!box) return;
    const UiRect r = box->screenRect();
    if (r.width <= 0.0f || r.height <= 0.0f) return;
    // Each axis is set separately, so one pointer move can raise the event twice, the first time
    // with the old valueY.
    setNormalizedValue(std::clamp((screenPos.x - r.x) / r.width, 0.0f, 1.0f));
    setNormalizedValueY(std::clamp((screenPos.y - r.y) / r.height, 0.0f, 1.0f));
}

void BoxSlider::updateHandle() {
    Widget* handle = handleRect.get();
    if (!handle) return;
    // The initial 0 may lie outside the range: with 2..4 it normalises to -1, held at 0 here.
    const float x = std::clamp(normalizedValue(), 0.0f, 1.0f), y = std::clamp(normalizedValueY(), 0.0f, 1.0f);
    handle->anchorMin = handle->anchorMax = {x, y};
}

}  // namespace cs
