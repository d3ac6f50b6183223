#pragma once
// Input state for one frame: keys, named axes, pointer, touches, tilt.
// Platform code (SDL in a window) and headless scripts feed it between frames
// through the feed* calls; game code reads it during the frame.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cs {

enum class KeyCode : int {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    Space, Return, Escape, Tab, Backspace,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    UpArrow, DownArrow, LeftArrow, RightArrow,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

// "Space", "LeftShift", "A", "Alpha1", "UpArrow", ...; nullopt for an unknown name.
std::optional<KeyCode> keyFromName(const std::string& name);
const char* keyName(KeyCode key);

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    glm::vec2 position{0.0f};       // screen pixels, origin bottom-left
    glm::vec2 deltaPosition{0.0f};
    TouchPhase phase = TouchPhase::Began;
};

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

class Input {
public:
    Input();

    // Reading, during a frame.
    bool getKey(KeyCode key) const;      // held
    bool getKeyDown(KeyCode key) const;  // went down this frame
    bool getKeyUp(KeyCode key) const;    // went up this frame
    bool anyKeyDown() const;

    // Smoothed axis: moves toward its target at `sensitivity` units per
    // second, returns to 0 at `gravity` units per second, and jumps to 0
    // first when the input reverses. Unknown names read 0.
    float getAxis(const std::string& name) const;
    // The same axis without smoothing.
    float getAxisRaw(const std::string& name) const;
    // Only the axis's keys: -1, 0 or 1 (both sides held: 0), unsmoothed.
    float getAxisKeys(const std::string& name) const;
    // Whether an analogue value other than 0 (a stick, a script) feeds the axis.
    bool axisFedAnalogue(const std::string& name) const;

    glm::vec2 pointerPosition() const { return pointer_; }  // screen pixels, origin bottom-left
    glm::vec2 pointerDelta() const { return pointerDelta_; }
    bool getPointerButton(PointerButton b) const { return buttons_[idx(b)].held; }
    bool getPointerButtonDown(PointerButton b) const { return buttons_[idx(b)].down; }
    bool getPointerButtonUp(PointerButton b) const { return buttons_[idx(b)].up; }
    float scrollDelta() const { return scroll_; }

    const std::vector<Touch>& touches() const { return touches_; }
    int touchCount() const { return static_cast<int>(touches_.size()); }
    bool touchSupported = false;
    glm::vec3 acceleration() const { return acceleration_; }

    // Feeding, between frames.
    void feedKey(KeyCode key, bool down);
    void feedPointerPosition(glm::vec2 position);
    void feedPointerButton(PointerButton b, bool down);
    void feedScroll(float amount);
    // The whole touch list of the next frame (phases as the platform saw them).
    void feedTouches(std::vector<Touch> touches);
    void feedAcceleration(glm::vec3 a) { acceleration_ = a; }
    // An analogue value for a named axis (gamepad stick, script), -1..1. It
    // adds to the keys' contribution; clearAxisFeed removes it.
    void feedAxis(const std::string& name, float value);
    void clearAxisFeed(const std::string& name);
    // Forgets every held key, button, touch and axis feed.
    void releaseAll();

    // Called by the engine at the start of each frame with the unscaled frame time.
    void beginFrame(float unscaledDt);

    struct AxisSettings {
        std::vector<KeyCode> positive, negative;
        float sensitivity = 3.0f;  // units per second toward the target
        float gravity = 3.0f;      // units per second back to rest
        bool snap = true;          // jump to 0 when the input reverses
    };
    // Defines or replaces a key-driven axis.
    void defineAxis(const std::string& name, AxisSettings settings);

private:
    static int idx(PointerButton b) { return static_cast<int>(b); }
    struct KeyState { bool held = false, down = false, up = false; };
    struct Pending { bool wentDown = false, wentUp = false, physical = false; };
    struct AxisState { AxisSettings settings; float value = 0.0f; float raw = 0.0f; };

    std::array<KeyState, static_cast<int>(KeyCode::Count)> keys_{};
    std::array<Pending, static_cast<int>(KeyCode::Count)> pendingKeys_{};
    // One bit per key fed since its state and pending input were last all false.
    static constexpr int kBusyWords = (static_cast<int>(KeyCode::Count) + 63) / 64;
    std::array<uint64_t, kBusyWords> busyKeys_{};
    std::array<KeyState, 3> buttons_{};
    std::array<Pending, 3> pendingButtons_{};
    glm::vec2 pointer_{0.0f}, pendingPointer_{0.0f}, pointerDelta_{0.0f};
    float scroll_ = 0.0f, pendingScroll_ = 0.0f;
    std::vector<Touch> touches_, pendingTouches_;
    bool touchesFed_ = false;
    glm::vec3 acceleration_{0.0f, 0.0f, -1.0f};
    std::map<std::string, AxisState> axes_;
    std::map<std::string, float> axisFeeds_;
};

}  // namespace cs
