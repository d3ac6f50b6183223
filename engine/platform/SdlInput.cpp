/*
 * Turns SDL events into the engine's Input: keys, pointer, scroll, touches and two axes. handle
 * takes the events one by one; keys and pointer changes are fed on at once, while touches and
 * stick positions are only stored. endOfEvents must follow once the frame's events are through, as
 * it feeds the stored touches and axes and readies them for the next frame. Keyboard and
 * controller buttons share one table of key holders, so a key goes up only when its last holder
 * lets go.
 */
#include "engine/platform/SdlInput_internal.h"

#include "engine/core/Engine.h"

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

// Controller buttons as keys: handbrake, camera and boost on the face
// buttons, gears on the shoulders, menus on start/back, the d-pad as arrows.
struct ButtonKey {
    SDL_GameControllerButton button;
    KeyCode key;
};
// B and Start both give Escape, which is why setKey counts the buttons that hold a key instead of
// keeping a flag.
constexpr ButtonKey kButtonKeys[] = {
    {SDL_CONTROLLER_BUTTON_A, KeyCode::Space},
    {SDL_CONTROLLER_BUTTON_B, KeyCode::Escape},
    {SDL_CONTROLLER_BUTTON_X, KeyCode::C},
    {SDL_CONTROLLER_BUTTON_Y, KeyCode::F},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KeyCode::LeftControl},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KeyCode::LeftShift},
    {SDL_CONTROLLER_BUTTON_START, KeyCode::Escape},  // pause, and back out of the garage's panels
    {SDL_CONTROLLER_BUTTON_BACK, KeyCode::R},        // put the car back on the course
    {SDL_CONTROLLER_BUTTON_DPAD_UP, KeyCode::UpArrow},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KeyCode::DownArrow},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KeyCode::LeftArrow},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KeyCode::RightArrow},
};

// A button without an entry gives None, which setKey ignores.
KeyCode keyOfButton(int button) {
    for (const ButtonKey& b : kButtonKeys) {
        if (b.button == button) return b.key;
    }
    return KeyCode::None;
}

// -1..1 with a dead zone, rescaled so the output starts at 0 at its edge.
float deadZone(float v, float zone) {
    float a = std::fabs(v);
    if (a <= zone) return 0.0f;
    // Dividing by the range left over keeps full deflection at 1: with a zone of 0.15, an input of
    // 0.575 gives 0.425 / 0.85 = 0.5, and -0.575 gives -0.5.
    return std::copysign(std::min(1.0f, (a - zone) / (1.0f - zone)), v);
}

// The raw range is lopsided: 32767 gives exactly 1, but -32768 gives slightly less than -1 and is
// clamped.
float axisValue(Sint16 raw) { return std::max(-1.0f, static_cast<float>(raw) / 32767.0f); }

}  // namespace

// Letters, digits 1 to 9 and F1 to F12 are mapped by their offset in the range, so D is KeyCode::A
// + 3. This needs KeyCode to keep each of these runs unbroken and in the same order as SDL.
// Scancodes name a key's place on the keyboard, not the letter the layout prints there.
KeyCode keyFromScancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (code - SDL_SCANCODE_A));
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha1) + (code - SDL_SCANCODE_1));
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (code - SDL_SCANCODE_F1));
    }
    switch (code) {
        // SDL places 0 after 9, so it falls outside the range that starts at 1.
        case SDL_SCANCODE_0: return KeyCode::Alpha0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return KeyCode::Return;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
        case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
        case SDL_SCANCODE_LCTRL: return KeyCode::LeftControl;
        case SDL_SCANCODE_RCTRL: return KeyCode::RightControl;
        case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
        case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
        case SDL_SCANCODE_UP: return KeyCode::UpArrow;
        case SDL_SCANCODE_DOWN: return KeyCode::DownArrow;
        case SDL_SCANCODE_LEFT: return KeyCode::LeftArrow;
        case SDL_SCANCODE_RIGHT: return KeyCode::RightArrow;
        default: return KeyCode::None;
    }
}

SdlInput::~SdlInput() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(c.handle);
}

void SdlInput::openControllers() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        SDL_GameController* handle = SDL_GameControllerOpen(i);
        if (!handle) continue;
        // The loop's index is only a place in the current device list; the instance id stays with
        // the controller while it is connected, and later events name it by that id.
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
        if (controllers_.count(id)) {
            SDL_GameControllerClose(handle);  // opened twice; keep the first handle
            continue;
        }
        controllers_[id].handle = handle;
    }
}

// Feeds the key only when its combined state changes. If B and then Start are pressed, the count
// goes 1, 2 and Escape is fed down once; letting go of B leaves 1 and feeds nothing, and letting
// go of Start feeds it up. The keyboard's flag is kept apart, so neither source can release a key
// the other still holds.
void SdlInput::setKey(Engine& engine, KeyCode key, bool keyboard, bool down) {
    if (key == KeyCode::None) return;
    KeyHolders& h = holders_[static_cast<int>(key)];
    bool before = h.keyboard || h.buttons > 0;
    if (keyboard) {
        h.keyboard = down;
    } else {
        h.buttons = std::max(0, h.buttons + (down ? 1 : -1));
    }
    bool after = h.keyboard || h.buttons > 0;
    if (before != after) engine.input().feedKey(key, after);
}

void SdlInput::controllerButton(Engine& engine, SDL_JoystickID id, int button, bool down) {
    auto it = controllers_.find(id);
    if (it == controllers_.end() || button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX) return;
    bool& held = it->second.buttons[static_cast<std::size_t>(button)];
    // A repeated state is dropped here, so each press adds one to the key's holder count and its
    // release takes one off.
    if (held == down) return;
    held = down;
    setKey(engine, keyOfButton(button), false, down);
}

// The buttons are released before the entry is erased, because controllerButton looks the
// controller up by its id and ignores unknown ones.
void SdlInput::closeController(Engine& engine, SDL_JoystickID id) {
    auto it = controllers_.find(id);
    if (it == controllers_.end()) return;
    // Release what it held, so a key does not stay down after unplugging.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) controllerButton(engine, id, b, false);
    SDL_GameControllerClose(it->second.handle);
    controllers_.erase(it);
}

// Returns true for each event type it deals with, even when the event itself is ignored, and false
// for those left to the caller. The scales turn window coordinates into drawable pixels.
bool SdlInput::handle(const SDL_Event& event, Engine& engine, float scaleX, float scaleY, int drawableW,
                      int drawableH) {
    Input& in = engine.input();
    // SDL counts y down from the top, Input gets it up from the bottom: with a scale of 2 and a
    // drawable 1200 high, (100, 50) becomes (200, 1100).
    auto pointerAt = [&](int x, int y) {
        return glm::vec2(static_cast<float>(x) * scaleX, static_cast<float>(drawableH) - static_cast<float>(y) * scaleY);
    };
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (event.key.repeat) return true;
            setKey(engine, keyFromScancode(event.key.keysym.scancode), true, event.type == SDL_KEYDOWN);
            return true;
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return true;  // the touch events carry it
            in.feedPointerPosition(pointerAt(event.motion.x, event.motion.y));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID) return true;
            PointerButton b;
            if (event.button.button == SDL_BUTTON_LEFT) {
                b = PointerButton::Left;
            } else if (event.button.button == SDL_BUTTON_RIGHT) {
                b = PointerButton::Right;
            } else if (event.button.button == SDL_BUTTON_MIDDLE) {
                b = PointerButton::Middle;
            } else {
                return true;
            }
            // The position goes first, so the button change is seen where it happened even without
            // a motion event before it.
            in.feedPointerPosition(pointerAt(event.button.x, event.button.y));
            in.feedPointerButton(b, event.type == SDL_MOUSEBUTTONDOWN);
            return true;
        }
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return true;
            float y = event.wheel.preciseY;
            // A flipped wheel reports the opposite sign, so it is turned back.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            in.feedScroll(y);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            in.touchSupported = true;
            // Finger coordinates are fractions of the window from 0 to 1, so they take the
            // drawable's size and not the scales.
            glm::vec2 pos(event.tfinger.x * static_cast<float>(drawableW),
                          (1.0f - event.tfinger.y) * static_cast<float>(drawableH));
            auto it = touches_.find(event.tfinger.fingerId);
            // A motion or lift of an unknown finger also starts a touch here, and a lift ends it
            // straight away.
            if (event.type == SDL_FINGERDOWN || it == touches_.end()) {
                TouchState& t = touches_[event.tfinger.fingerId];
                // Each touch gets the next number of its own, even if SDL uses a finger id again.
                t.touch.fingerId = nextFingerId_++;
                t.touch.position = pos;
                t.touch.deltaPosition = glm::vec2(0.0f);
                t.touch.phase = TouchPhase::Began;
                t.changed = true;
                if (event.type == SDL_FINGERUP) t.touch.phase = TouchPhase::Ended;
            } else {
                TouchState& t = it->second;
                // Several motions in one frame add up: 3 pixels and then 4 give a delta of 7.
                // endOfEvents sets it back to zero.
                t.touch.deltaPosition += pos - t.touch.position;
                t.touch.position = pos;
                // A touch that began since the last frame stays Began for it.
                if (event.type == SDL_FINGERUP) {
                    t.touch.phase = TouchPhase::Ended;
                } else if (!(t.changed && t.touch.phase == TouchPhase::Began)) {
                    t.touch.phase = TouchPhase::Moved;
                }
                t.changed = true;
            }
            touchesChanged_ = true;
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED: {
            // For an added device, which is a device index; for the removed, axis and button
            // events it is the instance id. A controller that openControllers already took is
            // closed again here, so one open is kept per controller.
            SDL_GameController* handle = SDL_GameControllerOpen(event.cdevice.which);
            if (!handle) return true;
            SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
            if (controllers_.count(id)) {
                SDL_GameControllerClose(handle);
            } else {
                controllers_[id].handle = handle;
                engine.log().info(std::string("Game controller connected: ") +
                                  (SDL_GameControllerName(handle) ? SDL_GameControllerName(handle) : "unnamed"));
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controllers_.count(event.cdevice.which)) {
                closeController(engine, event.cdevice.which);
                engine.log().info("Game controller disconnected");
            }
            return true;
        case SDL_CONTROLLERAXISMOTION: {
            auto it = controllers_.find(event.caxis.which);
            if (it != controllers_.end() && event.caxis.axis < SDL_CONTROLLER_AXIS_MAX) {
                it->second.axes[event.caxis.axis] = axisValue(event.caxis.value);
            }
            return true;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            controllerButton(engine, event.cbutton.which, event.cbutton.button,
                             event.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        default:
            return false;
    }
}

// Lets go of what the keyboard holds, for when its key-up events will not arrive. Going through
// setKey keeps a key down while a controller button still holds it.
void SdlInput::keyboardLost(Engine& engine) {
    for (int k = 1; k < static_cast<int>(KeyCode::Count); ++k) {
        if (holders_[static_cast<std::size_t>(k)].keyboard) setKey(engine, static_cast<KeyCode>(k), true, false);
    }
    engine.input().feedPointerButton(PointerButton::Left, false);
    engine.input().feedPointerButton(PointerButton::Right, false);
    engine.input().feedPointerButton(PointerButton::Middle, false);
}

void SdlInput::endOfEvents(Engine& engine) {
    Input& in = engine.input();
    if (touchesChanged_) {
        std::vector<Touch> list;
        list.reserve(touches_.size());
        for (auto& [id, t] : touches_) {
            Touch touch = t.touch;
            // The whole list is fed when one touch changes, so fingers without an event this frame
            // are passed as Stationary with no movement.
            if (!t.changed) {
                touch.phase = TouchPhase::Stationary;
                touch.deltaPosition = glm::vec2(0.0f);
            }
            list.push_back(touch);
        }
        in.feedTouches(std::move(list));
        // Ended touches are erased only after the feed, so that Input sees the Ended phase once.
        std::erase_if(touches_, [](const auto& entry) { return entry.second.touch.phase == TouchPhase::Ended; });
        for (auto& [id, t] : touches_) {
            t.changed = false;
            t.touch.deltaPosition = glm::vec2(0.0f);
        }
        touchesChanged_ = false;
    }

    if (controllers_.empty()) {
        // The axes are cleared once, after the last controller has gone; the flag keeps later
        // frames from clearing them again.
        if (axesFed_) {
            in.clearAxisFeed("Horizontal");
            in.clearAxisFeed("Vertical");
            axesFed_ = false;
        }
        return;
    }
    // Steering from the left stick; throttle and brake from the stronger of
    // the stick pushed up/down and the triggers (right minus left). With
    // several controllers the strongest input wins.
    float horizontal = 0.0f, vertical = 0.0f;
    for (const auto& [id, c] : controllers_) {
        float h = deadZone(c.axes[SDL_CONTROLLER_AXIS_LEFTX], 0.15f);
        // SDL's stick y grows downward, so it is negated to make pushing up positive.
        float stick = deadZone(-c.axes[SDL_CONTROLLER_AXIS_LEFTY], 0.15f);
        float triggers = deadZone(c.axes[SDL_CONTROLLER_AXIS_TRIGGERRIGHT], 0.05f) -
                         deadZone(c.axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT], 0.05f);
        // On a tie the stick wins. With both triggers fully pressed they cancel to 0, and the
        // stick decides.
        float v = std::fabs(triggers) > std::fabs(stick) ? triggers : stick;
        if (std::fabs(h) > std::fabs(horizontal)) horizontal = h;
        if (std::fabs(v) > std::fabs(vertical)) vertical = v;
    }
    in.feedAxis("Horizontal", horizontal);
    in.feedAxis("Vertical", vertical);
    axesFed_ = true;
}

}  // namespace cs
