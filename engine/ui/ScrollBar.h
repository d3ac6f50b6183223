#pragma once
// A scroll position 0..1 with a handle whose length shows the visible part
// (size). Set by code or by pressing and dragging along the rect of the widget
// on its object: the handle's centre follows the pointer.

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiTypes.h"
#include "engine/ui/Widget.h"

namespace cs {

class ScrollBar : public PointerHandler {
public:
    bool interactable = true;
    UiDirection direction = UiDirection::LeftToRight;
    // Optional; its anchors are set to span the handle's part of its parent.
    Ref<Widget> handleRect;
    // Raised with the new value whenever it changes (pointer, setValue, or a
    // step change that moves it). Not by setValueWithoutNotify.
    Event<float> onValueChanged;

    float value() const { return value_; }
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // Handle length as a fraction of the track, 0..1.
    float size() const { return size_; }
    void setSize(float s);
    // 0 or 1: any value; n > 1: the value snaps to n evenly spaced positions
    // (halves to even). Re-applies the value, raising onValueChanged if it moves.
    int numberOfSteps() const { return steps_; }
    void setNumberOfSteps(int n);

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

    float value_ = 0.0f;
    float size_ = 0.2f;
    int steps_ = 0;
};

}  // namespace cs
