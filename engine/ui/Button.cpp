/*
 * Derives the button's look from two pointer counts and its interactable state, and raises
 * onClick. The handlers in the header keep the counts, state() ranks them, and tint() picks the
 * matching colour, so nothing has to be updated when a state changes.
 */
#include "engine/ui/Button.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

namespace cs {

bool Button::isInteractable() const { return interactable && PointerHandler::isInteractable(); }

Button::State Button::state() const {
    // Being disabled outranks the counts, so a held button turns to its disabled tint at once.
    if (!isInteractable()) return State::Disabled;
    if (pressed_ > 0 && inside_ > 0) return State::Pressed;
    if (inside_ > 0) return State::Highlighted;
    return State::Normal;
}

UiColor Button::tint() const {
    switch (state()) {
        case State::Normal: return colors.normal;
        case State::Highlighted: return colors.highlighted;
        case State::Pressed: return colors.pressed;
        case State::Disabled: return colors.disabled;
    }
    return colors.normal;
}

void Button::awake() { onClick.name = "onClick of '" + object().path() + "'"; }

void Button::onDisable() {
    // The pointers' exit and release are not delivered to a disabled button.
    inside_ = 0;
    pressed_ = 0;
}

void Button::handlePointerClick(const PointerEventData&) {
    if (!isInteractable()) return;
    // The sound is optional: without an AudioSystem the click still goes through.
    if (AudioSystem* audio = engine().findSystem<AudioSystem>()) audio->play(UiSound::Click);
    onClick.invoke();
}

}  // namespace cs
