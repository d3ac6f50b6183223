/*
 * Keeps a value within a range and lays out the fill and handle to show it. The setters, range
 * changes and pointer input all go through apply, which stores the value and updates the widgets
 * before it tells listeners.
 */
#include "engine/ui/Slider.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Track_internal.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <cmath>

namespace cs {

bool Slider::isInteractable() const { return interactable && PointerHandler::isInteractable(); }

void Slider::awake() {
    onValueChanged.name = "onValueChanged of '" + object().path() + "'";
    updateVisuals();
}

float Slider::constrain(float v) const {
    // The range may be given high to low.
    v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    return wholeNumbers_ ? std::nearbyint(v) : v;
}

void Slider::apply(float v, bool notify) {
    // NaN would survive the clamp and compare as changed each time.
    if (std::isnan(v)) return;
    float next = constrain(v);
    bool changed = next != value_;
    value_ = next;
    updateVisuals();
    if (changed && notify) onValueChanged.invoke(value_);
}

void Slider::setValue(float v) { apply(v, true); }
void Slider::setValueWithoutNotify(float v) { apply(v, false); }

float Slider::normalizedValue() const {
    // An empty range would divide zero by zero.
    if (max_ == min_) return 0.0f;
    return (value_ - min_) / (max_ - min_);
}

// Also works for a range given high to low: from 10 to 0, t = 0.25 gives 10 - 10 * 0.25 = 7.5.
void Slider::setNormalizedValue(float t) { setValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f)); }

void Slider::setRange(float minValue, float maxValue) {
    min_ = minValue;
    max_ = maxValue;
    // A value of 8 in 0..10 becomes 5 when the range shrinks to 0..5, and listeners hear of it.
    apply(value_, true);
}

void Slider::setWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    apply(value_, true);
}

void Slider::setFromPointer(glm::vec2 screenPos) {
    if (!isInteractable()) return;
    const Widget* track = object().getComponent<Widget>();
    if (!track) return;
    // The fraction is not clamped, but setNormalizedValue clamps it, so a drag past either end
    // holds the slider at that end.
    setNormalizedValue(track::fractionAlong(track->screenRect(), screenPos, direction));
}

void Slider::updateVisuals() {
    float t = std::clamp(normalizedValue(), 0.0f, 1.0f);
    if (Widget* fill = fillRect.get()) track::spanAlong(*fill, direction, 0.0f, t);
    if (Widget* handle = handleRect.get()) track::spanAlong(*handle, direction, t, t);
}

}  // namespace cs
