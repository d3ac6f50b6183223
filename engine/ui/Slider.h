#pragma once
// A value between minValue and maxValue set by code or by pressing and
// dragging along the rect of the widget on its object. It lays out its fill
// and handle widgets (anchors) to show the value; the renderer draws those.

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiTypes.h"
#include "engine/ui/Widget.h"

namespace cs {

class Slider : public PointerHandler {
public:
    bool interactable = true;
    UiDirection direction = UiDirection::LeftToRight;
    // Optional. The fill spans the start of its parent up to the value; the
    // handle's anchors sit at the value.
    Ref<Widget> fillRect;
    Ref<Widget> handleRect;
    // Raised with the new value whenever it changes: by the pointer, by
    // setValue, or by a range change that moves it. Not by setValueWithoutNotify.
    Event<float> onValueChanged;

    float value() const { return value_; }
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // 0 at minValue, 1 at maxValue.
    float normalizedValue() const;
    void setNormalizedValue(float t);

    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    // Both re-apply the current value, raising onValueChanged if it moves.
    void setRange(float minValue, float maxValue);
    // Rounds values to whole numbers, halves to even (2.5 -> 2, 3.5 -> 4).
    void setWholeNumbers(bool whole);

    bool isInteractable() const override;
    void awake() override;
    void lateUpdate() override { updateVisuals(); }
    void handlePointerDown(const PointerEventData& e) override { setFromPointer(e.position); }
    void handleDrag(const PointerEventData& e) override { setFromPointer(e.position); }

private:
    float constrain(float v) const;
    void apply(float v, bool notify);
    void setFromPointer(glm::vec2 screenPos);
    void updateVisuals();

    float min_ = 0.0f, max_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
};

}  // namespace cs
