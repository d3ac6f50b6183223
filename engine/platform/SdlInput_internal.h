#pragma once
// Turns SDL events into engine input: the key table, mouse and touch
// conversion (SDL's origin is top-left, ours bottom-left), and game
// controllers with hot-plug. Used by Window only.

#include "engine/core/Input.h"

#include <SDL.h>

#include <array>
#include <map>
#include <vector>

namespace cs {

class Engine;

// KeyCode for a physical key, None for keys the game does not use.
KeyCode keyFromScancode(SDL_Scancode code);

class SdlInput {
public:
    SdlInput() = default;
    ~SdlInput();
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    // Opens the controllers already plugged in.
    void openControllers();
    // Handles one event; returns false for events that are not input.
    // `scale` converts window points to drawable pixels; `height` is the
    // drawable height in pixels.
    bool handle(const SDL_Event& event, Engine& engine, float scaleX, float scaleY, int drawableW, int drawableH);
    // After the events of a frame: the touch list and the controller axes.
    void endOfEvents(Engine& engine);
    // The window lost the keyboard: lets go of the keys it held, so none
    // stays down while another program has the focus.
    void keyboardLost(Engine& engine);

private:
    // A key is held while the keyboard or a controller button holds it.
    struct KeyHolders {
        bool keyboard = false;
        int buttons = 0;
    };
    void setKey(Engine& engine, KeyCode key, bool keyboard, bool down);
    void controllerButton(Engine& engine, SDL_JoystickID id, int button, bool down);
    void closeController(Engine& engine, SDL_JoystickID id);

    std::array<KeyHolders, static_cast<int>(KeyCode::Count)> holders_{};

    struct Controller {
        SDL_GameController* handle = nullptr;
        std::array<float, SDL_CONTROLLER_AXIS_MAX> axes{};
        std::array<bool, SDL_CONTROLLER_BUTTON_MAX> buttons{};
    };
    std::map<SDL_JoystickID, Controller> controllers_;
    bool axesFed_ = false;

    struct TouchState {
        Touch touch;
        bool changed = false;
    };
    std::map<SDL_FingerID, TouchState> touches_;
    bool touchesChanged_ = false;
    int nextFingerId_ = 0;
};

}  // namespace cs
