/*
 * Gathers input fed between frames into pending records and turns it, once per frame in
 * beginFrame, into the state the getters read. A press or release sets a latch that lasts until
 * beginFrame, so a change shorter than a frame is still seen. Axes are worked out last there,
 * because they read the key state just applied. Axis feeds skip the pending stage: they are stored
 * at once and mixed into the defined axes at the next beginFrame.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace cs {

namespace {

// Indexed by the KeyCode value, so the order must follow the enum exactly. The assertion below
// compares only the counts and would not notice two swapped names.
const char* const kKeyNames[] = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
    "T", "U", "V", "W", "X", "Y", "Z",
    "Alpha0", "Alpha1", "Alpha2", "Alpha3", "Alpha4", "Alpha5", "Alpha6", "Alpha7", "Alpha8", "Alpha9",
    "Space", "Return", "Escape", "Tab", "Backspace",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == static_cast<int>(KeyCode::Count));

// Returns the target itself once it is within reach, so the value lands exactly and never
// overshoots: from 0.9 towards 1 with a step of 0.25 gives 1, not 1.15.
float moveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

}  // namespace

// The match is exact and case-sensitive. The search starts at 1, so "None" gives nullopt like an
// unknown name.
std::optional<KeyCode> keyFromName(const std::string& name) {
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i) {
        if (name == kKeyNames[i]) return static_cast<KeyCode>(i);
    }
    return std::nullopt;
}

const char* keyName(KeyCode key) {
    int i = static_cast<int>(key);
    if (i < 0 || i >= static_cast<int>(KeyCode::Count)) return "None";
    return kKeyNames[i];
}

Input::Input() {
    defineAxis("Horizontal", {{KeyCode::RightArrow, KeyCode::D}, {KeyCode::LeftArrow, KeyCode::A}});
    defineAxis("Vertical", {{KeyCode::UpArrow, KeyCode::W}, {KeyCode::DownArrow, KeyCode::S}});
}

// Redefining an axis replaces only its settings; the current value and raw stay, so smoothing
// carries on from where it was.
void Input::defineAxis(const std::string& name, AxisSettings settings) { axes_[name].settings = std::move(settings); }

bool Input::getKey(KeyCode key) const { return keys_[static_cast<int>(key)].held; }
bool Input::getKeyDown(KeyCode key) const { return keys_[static_cast<int>(key)].down; }
bool Input::getKeyUp(KeyCode key) const { return keys_[static_cast<int>(key)].up; }
bool Input::anyKeyDown() const {
    return std::any_of(keys_.begin(), keys_.end(), [](const KeyState& k) { return k.down; });
}

float Input::getAxis(const std::string& name) const {
    // Mouse axes are scaled movement and are not clamped: a move of 30 pixels reads 3.
    if (name == "Mouse X") return pointerDelta_.x * 0.1f;
    if (name == "Mouse Y") return pointerDelta_.y * 0.1f;
    if (name == "Mouse ScrollWheel") return scroll_ * 0.1f;
    auto it = axes_.find(name);
    if (it != axes_.end()) return it->second.value;
    // Only names without a defined axis get here, and they read the feed unsmoothed. For a defined
    // axis, beginFrame has already added the feed to its value.
    auto feed = axisFeeds_.find(name);
    return feed != axisFeeds_.end() ? feed->second : 0.0f;
}

float Input::getAxisRaw(const std::string& name) const {
    if (name == "Mouse X" || name == "Mouse Y" || name == "Mouse ScrollWheel") return getAxis(name);
    auto it = axes_.find(name);
    if (it != axes_.end()) return it->second.raw;
    auto feed = axisFeeds_.find(name);
    return feed != axisFeeds_.end() ? feed->second : 0.0f;
}

float Input::getAxisKeys(const std::string& name) const {
    auto it = axes_.find(name);
    if (it == axes_.end()) return 0.0f;
    float value = 0.0f;
    // The break counts a side once however many of its keys are held: D and RightArrow together
    // give 1, not 2.
    for (KeyCode k : it->second.settings.positive) if (getKey(k)) { value += 1.0f; break; }
    for (KeyCode k : it->second.settings.negative) if (getKey(k)) { value -= 1.0f; break; }
    return value;
}

bool Input::axisFedAnalogue(const std::string& name) const {
    auto feed = axisFeeds_.find(name);
    return feed != axisFeeds_.end() && feed->second != 0.0f;
}

void Input::feedKey(KeyCode key, bool down) {
    const int i = static_cast<int>(key);
    auto& p = pendingKeys_[i];
    // Marks the key for beginFrame, which visits only marked keys; without the bit the change
    // would never be applied. The 64-bit one matters, as a plain int could not be shifted far
    // enough for the higher key codes.
    busyKeys_[i / 64] |= uint64_t{1} << (i % 64);
    // Only a change against the last fed state sets a latch, so repeated down events for a held
    // key do not read as new presses.
    if (down && !p.physical) p.wentDown = true;
    if (!down && p.physical) p.wentUp = true;
    p.physical = down;
}

void Input::feedPointerPosition(glm::vec2 position) { pendingPointer_ = position; }

void Input::feedPointerButton(PointerButton b, bool down) {
    auto& p = pendingButtons_[idx(b)];
    if (down && !p.physical) p.wentDown = true;
    if (!down && p.physical) p.wentUp = true;
    p.physical = down;
}

void Input::feedScroll(float amount) { pendingScroll_ += amount; }

void Input::feedTouches(std::vector<Touch> touches) {
    pendingTouches_ = std::move(touches);
    touchesFed_ = true;
}

void Input::feedAxis(const std::string& name, float value) {
    axisFeeds_[name] = std::clamp(value, -1.0f, 1.0f);
}

void Input::clearAxisFeed(const std::string& name) { axisFeeds_.erase(name); }

void Input::releaseAll() {
    // Going through feedKey makes each held key report an up at the next beginFrame, while keys
    // already at rest latch nothing.
    for (int i = 0; i < static_cast<int>(KeyCode::Count); ++i) feedKey(static_cast<KeyCode>(i), false);
    for (int b = 0; b < 3; ++b) feedPointerButton(static_cast<PointerButton>(b), false);
    pendingTouches_.clear();
    touchesFed_ = true;
    axisFeeds_.clear();
}

void Input::beginFrame(float dt) {
    auto apply = [](KeyState& state, Pending& p) {
        state.down = p.wentDown;
        state.up = p.wentUp;
        // A tap that went down and up between two frames reads down and up, not held.
        state.held = p.physical;
        p.wentDown = p.wentUp = false;
    };
    // Only the keys fed since they last rested: for the others the state and
    // the pending input are all false, and applying one to the other changes nothing.
    for (int word = 0; word < kBusyWords; ++word) {
        // Each round handles the lowest set bit and then drops it from the local copy, so clearing
        // bits in busyKeys_ inside the loop does not disturb the walk.
        for (uint64_t bits = busyKeys_[word]; bits != 0; bits &= bits - 1) {
            const int i = word * 64 + std::countr_zero(bits);
            apply(keys_[i], pendingKeys_[i]);
            const KeyState& k = keys_[i];
            // A key released this frame still has up set and stays marked for one more frame, in
            // which up is cleared and the bit is dropped.
            if (!k.held && !k.down && !k.up && !pendingKeys_[i].physical) busyKeys_[word] &= ~(uint64_t{1} << (i % 64));
        }
    }
    for (int b = 0; b < 3; ++b) apply(buttons_[b], pendingButtons_[b]);

    // Must come before pointer_ is overwritten. Several moves fed between two frames merge into
    // one delta.
    pointerDelta_ = pendingPointer_ - pointer_;
    pointer_ = pendingPointer_;
    scroll_ = pendingScroll_;
    pendingScroll_ = 0.0f;

    if (touchesFed_) {
        touches_ = pendingTouches_;
        // Ended touches are reported once; the platform feeds a fresh list next time.
        std::erase_if(pendingTouches_, [](const Touch& t) {
            return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        });
        // Prepares the surviving touches for a next frame without a new feed: a resting finger
        // then stays in the list as Stationary with no movement, instead of repeating its last
        // phase.
        for (auto& t : pendingTouches_) {
            t.phase = TouchPhase::Stationary;
            t.deltaPosition = glm::vec2(0.0f);
        }
    }

    for (auto& [name, axis] : axes_) {
        float target = 0.0f;
        for (KeyCode k : axis.settings.positive) if (getKey(k)) { target += 1.0f; break; }
        for (KeyCode k : axis.settings.negative) if (getKey(k)) { target -= 1.0f; break; }
        auto feed = axisFeeds_.find(name);
        if (feed != axisFeeds_.end()) target += feed->second;
        // Keys and feed add up before the clamp: a held D with a feed of 0.5 makes 1.5 and is cut
        // to 1, while a feed of -0.4 leaves 0.6.
        target = std::clamp(target, -1.0f, 1.0f);
        axis.raw = target;
        // Runs before the smoothing step, so a reversal takes effect in the same frame. With value
        // 0.8, target -1, sensitivity 3 and dt 0.1, the axis goes to 0 and then to -0.3; without
        // snap it would only fall to 0.5.
        if (axis.settings.snap && target != 0.0f && axis.value != 0.0f &&
            (target > 0.0f) != (axis.value > 0.0f)) {
            axis.value = 0.0f;
        }
        float rate = (target == 0.0f) ? axis.settings.gravity : axis.settings.sensitivity;
        axis.value = moveTowards(axis.value, target, rate * dt);
    }
}

}  // namespace cs
