/*
 * Keeps a scroll position and lays out the handle to show it. Code and pointer changes both end in
 * apply, which constrains the value, moves the handle and then raises the event.
 */
#include "engine/ui/ScrollBar.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Track_internal.h"
#include "engine/ui/Widget.h"

#include <algorithm>
#include <cmath>

namespace cs {

bool ScrollBar::isInteractable() const { return interactable && PointerHandler::isInteractable(); }

void ScrollBar::awake() {
    onValueChanged.name = "onValueChanged of '" + object().path() + "'";
    updateVisuals();
}

float ScrollBar::constrain(float v) const {
    v = std::clamp(v, 0.0f, 1.0f);
    if (steps_ > 1) {
        float last = static_cast<float>(steps_ - 1);
        // With 5 steps last is 4, so 0.3 becomes 1.2, rounds to 1 and gives 0.25.
        v = std::nearbyint(v * last) / last;
    }
    return v;
}

void ScrollBar::apply(float v, bool notify) {
    // NaN would pass through the clamp and differ from every stored value, so it is dropped here.
    if (std::isnan(v)) return;
    float next = constrain(v);
    bool changed = next != value_;
    value_ = next;
    updateVisuals();
    if (changed && notify) onValueChanged.invoke(value_);
}

void ScrollBar::setValue(float v) { apply(v, true); }
void ScrollBar::setValueWithoutNotify(float v) { apply(v, false); }

void ScrollBar::setSize(float s) {
    if (std::isnan(s)) return;
    size_ = std::clamp(s, 0.0f, 1.0f);
    updateVisuals();
}

void ScrollBar::setNumberOfSteps(int n) {
    steps_ = std::max(n, 0);
    apply(value_, true);
}

void ScrollBar::setFromPointer(glm::vec2 screenPos) {
    if (!isInteractable()) return;
    const Widget* track = object().getComponent<Widget>();
    if (!track) return;
    // The handle's centre travels over the track minus one handle length:
    // value = (p - start - handle / 2) / (length - handle).
    UiRect r = track->screenRect();
    float length = track::vertical(direction) ? r.height : r.width;
    float handle = size_ * length;
    // A handle as long as the track has nowhere to travel, so the value stays as it is.
    if (length - handle <= 0.0f) return;
    // On a 200 pixel track with size 0.2 the handle is 40 and the inset 20; a pointer 100 along
    // gives (100 - 20) / 160 = 0.5.
    setValue(track::fractionAlong(r, screenPos, direction, 0.5f * handle));
}

void ScrollBar::updateVisuals() {
    if (Widget* handle = handleRect.get()) {
        // The start runs over 0..1 - size_, so at value 1 and size 0.2 the handle spans 0.8 to 1.
        float start = value_ * (1.0f - size_);
        track::spanAlong(*handle, direction, start, start + size_);
    }
}

}  // namespace cs
