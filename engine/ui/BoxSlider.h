#pragma once
// A two-axis slider: a handle moved inside the rect of the widget on its
// object, x by `value` and y by `valueY`, both between minValue and maxValue.
// Pressing or dragging in the box puts the handle under the pointer (0 at
// the left and bottom edges, 1 at the right and top ones, clamped).

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/Widget.h"

namespace cs {

class BoxSlider : public PointerHandler {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    // Rounds written values to whole numbers, halves to even.
    bool wholeNumbers = false;
    bool interactable = true;
    // Optional; its anchors are put at the handle's place.
    Ref<Widget> handleRect;
    // Raised with (value, valueY) whenever either changes.
    Event<float, float> onValueChanged;

    float value() const { return value_; }
    float valueY() const { return valueY_; }
    // Clamped and rounded as set; nothing when the result is the stored value.
    void setValue(float v);
    void setValueY(float v);
    // 0..1 mapped linearly onto minValue..maxValue.
    float normalizedValue() const;
    float normalizedValueY() const;
    void setNormalizedValue(float t);
    void setNormalizedValueY(float t);

    bool isInteractable() const override;
    void awake() override;
    void handlePointerDown(const PointerEventData& e) override { setFromPointer(e.position); }
    void handleDrag(const PointerEventData& e) override { setFromPointer(e.position); }

private:
    float constrain(float v) const;
    void set(float& field, float v);
    void setFromPointer(glm::vec2 screenPos);
    void updateHandle();

    float value_ = 0.0f, valueY_ = 0.0f;
};

}  // namespace cs
