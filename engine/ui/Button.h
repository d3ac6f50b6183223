#pragma once
// A clickable control. Put it on an object with an Image (the renderer tints
// that image by the button's state) or another raycast target.

#include "engine/core/Event.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/UiTypes.h"

namespace cs {

class Button : public PointerHandler {
public:
    enum class State { Normal, Highlighted, Pressed, Disabled };

    // Tints multiplied into the Image on the same object, per state.
    struct Colors {
        UiColor normal{1.0f, 1.0f, 1.0f, 1.0f};
        UiColor highlighted{0.96f, 0.96f, 0.96f, 1.0f};
        UiColor pressed{0.78f, 0.78f, 0.78f, 1.0f};
        UiColor disabled{0.78f, 0.78f, 0.78f, 0.5f};
    };

    bool interactable = true;
    Colors colors;
    // Raised on a press and release over the button.
    Event<> onClick;

    // Disabled when not interactable; Pressed while a pointer that pressed it
    // is over it; Highlighted while a pointer is over it.
    State state() const;
    UiColor tint() const;

    bool isInteractable() const override;
    void awake() override;
    void onDisable() override;
    void handlePointerEnter(const PointerEventData&) override { ++inside_; }
    void handlePointerExit(const PointerEventData&) override { inside_ = inside_ > 0 ? inside_ - 1 : 0; }
    void handlePointerDown(const PointerEventData&) override { ++pressed_; }
    void handlePointerUp(const PointerEventData&) override { pressed_ = pressed_ > 0 ? pressed_ - 1 : 0; }
    void handlePointerClick(const PointerEventData&) override;

private:
    int inside_ = 0;   // pointers over it
    int pressed_ = 0;  // pointers holding it
};

}  // namespace cs
