/*
 * Reads a JSON timeline of inputs and plays it into the engine frame by frame. parseScript checks
 * the whole text first and throws at the first wrong step, so playing begins with a complete list.
 * ScriptPlayer::beforeFrame then works through it by the engine's unscaled time: some steps run on
 * into the next within a frame, while clicks, key taps, gestures and pointer steps end the turn. A
 * drag or hold keeps the list waiting until its release. Failures while playing are collected and
 * logged, and the script goes on. The timing relies on one beforeFrame call per frame.
 */
#include "app/Script.h"

#include "engine/core/Engine.h"
#include "engine/core/Platform.h"
#include "engine/ui/Widget.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cs {

namespace {

// The key is passed only for the message, since path, from, to and at share this check. The
// fractions stay relative here; resolve turns them into screen positions once the widget is known.
glm::vec2 fraction(const nlohmann::json& j, const std::string& at, const char* key) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) {
        throw std::runtime_error(at + ": \"" + key + "\" needs a position [x, y] (fractions, 0..1 across the widget)");
    }
    return {j[0].get<float>(), j[1].get<float>()};
}

// A missing key and an empty text give the same result, which resolve takes as the whole screen.
// That lets a pointer step leave out "on".
std::string targetOf(const nlohmann::json& s, const char* key, const std::string& at) {
    if (!s.contains(key)) return "";
    if (!s[key].is_string()) throw std::runtime_error(at + ": \"" + key + "\" needs an object path (or \"\" for the screen)");
    return s[key].get<std::string>();
}

// A step waits at most an hour of game time: a longer one is a typing error
// that would keep a headless run going for days.
constexpr double kMaxStepSeconds = 3600.0;

// The comparisons are negated so that a value which does not compare is refused too. Zero is
// allowed. The offending value is cut to 40 characters, as it could be a whole nested object.
double boundedSeconds(const nlohmann::json& v, const char* field, const std::string& at) {
    if (!v.is_number() || !(v.get<double>() >= 0.0) || !(v.get<double>() <= kMaxStepSeconds)) {
        throw std::runtime_error(at + ": \"" + field + "\" needs a number of seconds from 0 to 3600, not " +
                                 v.dump().substr(0, 40));
    }
    return v.get<double>();
}

// The fallback differs by step: a drag takes 0.5 s and a hold 1 s when no time is given.
double secondsOf(const nlohmann::json& s, double fallback, const std::string& at) {
    if (!s.contains("seconds")) return fallback;
    return boundedSeconds(s["seconds"], "seconds", at);
}

}  // namespace

// Every error carries where, and inside a step also its index counted from 0, as in "run.json:
// steps[2]". One bad step throws away the whole script, so nothing is played from a file that is
// partly wrong.
Script parseScript(const std::string& text, const std::string& where) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Also a number too large for a double (out_of_range 406).
        throw std::runtime_error(where + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object() || !doc.contains("steps") || !doc["steps"].is_array()) {
        throw std::runtime_error(where + ": expected an object with a \"steps\" array");
    }
    Script script;
    const auto& steps = doc["steps"];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // A const reference, on which [] with a missing key is undefined in nlohmann::json. Each
        // field is therefore tested with contains, or known from the branch taken, before it is
        // read.
        const auto& s = steps[i];
        std::string at = where + ": steps[" + std::to_string(i) + "]";
        if (!s.is_object()) throw std::runtime_error(at + ": not an object");
        ScriptStep step{ScriptStep::Kind::Wait, "", 0.0, 0.0f, "", {}};
        // The first key found in this chain decides the kind, and keys that belong to other kinds
        // are ignored: a step with both "wait" and "click" only waits.
        if (s.contains("wait")) {
            step.seconds = boundedSeconds(s["wait"], "wait", at);
        } else if (s.contains("click")) {
            if (!s["click"].is_string()) throw std::runtime_error(at + ": \"click\" needs an object path");
            step.kind = ScriptStep::Kind::Click;
            step.target = s["click"].get<std::string>();
        } else if (s.contains("key")) {
            // Unknown names must be stopped here, because beforeFrame dereferences the result of
            // keyFromName without testing it.
            if (!s["key"].is_string() || !keyFromName(s["key"].get<std::string>())) {
                throw std::runtime_error(at + ": \"key\" needs a key name such as \"Space\" or \"LeftShift\"");
            }
            step.target = s["key"].get<std::string>();
            // value() falls back to "tap" only when the key is missing; on another type it throws
            // the library's own error, which would not name the step.
            if (s.contains("action") && !s["action"].is_string()) throw std::runtime_error(at + ": \"action\" must be tap, down or up");
            std::string action = s.value("action", "tap");
            if (action == "tap") step.kind = ScriptStep::Kind::KeyTap;
            else if (action == "down") step.kind = ScriptStep::Kind::KeyDown;
            else if (action == "up") step.kind = ScriptStep::Kind::KeyUp;
            else throw std::runtime_error(at + ": \"action\" must be tap, down or up");
        } else if (s.contains("axis")) {
            if (!s["axis"].is_string()) throw std::runtime_error(at + ": \"axis\" needs an axis name");
            step.target = s["axis"].get<std::string>();
            if (s.contains("clear") && !s["clear"].is_boolean()) throw std::runtime_error(at + ": \"clear\" must be true or false");
            // With "clear" true, a "value" in the same step is neither needed nor looked at.
            if (s.value("clear", false)) {
                step.kind = ScriptStep::Kind::AxisClear;
            } else {
                if (!s.contains("value") || !s["value"].is_number() || !(s["value"].get<double>() >= -1.0) ||
                    !(s["value"].get<double>() <= 1.0)) {
                    throw std::runtime_error(at + ": an axis step needs a \"value\" from -1 to 1");
                }
                step.kind = ScriptStep::Kind::Axis;
                step.value = s["value"].get<float>();
            }
        } else if (s.contains("answer")) {
            const auto& method = s["answer"];
            // The type is tested before the names are compared, and beforeFrame hands the name to
            // the answer handler as it stands.
            if (!method.is_string() || (method != "callMsg" && method != "callFail" && method != "callChannel")) {
                throw std::runtime_error(at + ": \"answer\" needs callMsg, callFail or callChannel");
            }
            if (s.contains("info") && !s["info"].is_string()) throw std::runtime_error(at + ": \"info\" needs a text");
            step.kind = ScriptStep::Kind::Answer;
            step.target = method.get<std::string>();
            step.text = s.value("info", "");
        } else if (s.contains("drag")) {
            step.kind = ScriptStep::Kind::Drag;
            step.target = targetOf(s, "drag", at);
            step.seconds = secondsOf(s, 0.5, at);
            // A "path" takes precedence over "from" and "to". Either way a drag ends up with two
            // points or more, while a hold has exactly one; advanceGesture tells them apart by
            // that.
            if (s.contains("path")) {
                if (!s["path"].is_array() || s["path"].size() < 2) {
                    throw std::runtime_error(at + ": \"path\" needs two or more positions [x, y]");
                }
                for (const auto& p : s["path"]) step.points.push_back(fraction(p, at, "path"));
            } else {
                if (!s.contains("from") || !s.contains("to")) {
                    throw std::runtime_error(at + ": a drag needs \"from\" and \"to\" (or a \"path\")");
                }
                step.points = {fraction(s["from"], at, "from"), fraction(s["to"], at, "to")};
            }
        } else if (s.contains("hold")) {
            step.kind = ScriptStep::Kind::Hold;
            step.target = targetOf(s, "hold", at);
            step.seconds = secondsOf(s, 1.0, at);
            // Without "at", the middle of the target is used.
            step.points = {s.contains("at") ? fraction(s["at"], at, "at") : glm::vec2(0.5f)};
        } else if (s.contains("pointer")) {
            // A value that is not a string becomes an empty action and so ends in the same error
            // as an unknown word.
            const std::string action = s["pointer"].is_string() ? s["pointer"].get<std::string>() : "";
            if (action == "down") step.kind = ScriptStep::Kind::PointerDown;
            else if (action == "move") step.kind = ScriptStep::Kind::PointerMove;
            else if (action == "up") step.kind = ScriptStep::Kind::PointerUp;
            else throw std::runtime_error(at + ": \"pointer\" must be down, move or up");
            step.target = targetOf(s, "on", at);
            step.points = {s.contains("at") ? fraction(s["at"], at, "at") : glm::vec2(0.5f)};
        } else {
            throw std::runtime_error(at + ": a step needs one of wait, click, key, axis, drag, hold or pointer");
        }
        script.steps.push_back(step);
    }
    return script;
}

// The file's path becomes the prefix of the parser's messages. An empty file can be opened and is
// then refused as invalid JSON.
Script loadScript(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parseScript(buffer.str(), file.string());
}

// Either handler may be empty; beforeFrame tests them and records a failed step instead of
// calling.
ScriptPlayer::ScriptPlayer(Engine& engine, Script script, ClickHandler click, AnswerHandler answer)
    : engine_(engine), script_(std::move(script)), click_(std::move(click)), answer_(std::move(answer)) {}

// Being past the last step is not enough: a tapped key must have been released, a gesture ended
// and a closing wait run out. The 1e-9 lets a sum of frame times that falls a rounding error short
// still count as reached.
bool ScriptPlayer::finished() const {
    return next_ >= script_.steps.size() && pendingTaps_.empty() && !gestureActive_ &&
           engine_.time().unscaledTime + 1e-9 >= waitUntil_;
}

void ScriptPlayer::fail(const std::string& what) {
    errors_.push_back(what);
    engine_.log().error("Script: " + what);
}

// Runs once, when the step starts, so a widget that moves during a drag is not followed. On
// failure the error is recorded and false tells beforeFrame to go on with the next step.
bool ScriptPlayer::resolve(const ScriptStep& step, std::vector<glm::vec2>& out) {
    UiRect r{0.0f, 0.0f, static_cast<float>(engine_.platform().screenWidth),
             static_cast<float>(engine_.platform().screenHeight)};
    if (!step.target.empty()) {
        SceneObject* o = engine_.findObject(step.target, true);
        const Widget* w = o ? o->getComponent<Widget>() : nullptr;
        if (!w) {
            fail("pointer on '" + step.target + "' failed: " + (o ? "it has no widget" : "no object at that path"));
            return false;
        }
        r = w->screenRect();
    }
    out.clear();
    // The y fraction is turned round: 1 gives r.y and 0 gives r.y + height. On a 1366x768 screen,
    // [0.25, 0.75] becomes (341.5, 192).
    for (glm::vec2 f : step.points) out.push_back({r.x + f.x * r.width, r.y + (1.0f - f.y) * r.height});
    return true;
}

// Takes at least three calls: one moves the pointer to the start, the next presses, and later ones
// move along the path until the time is up. The last move and the release share a call, so even a
// drag of 0 seconds has its press and release in different frames.
void ScriptPlayer::advanceGesture(double now) {
    Input& input = engine_.input();
    Gesture& g = gesture_;
    if (!g.pressed) {
        // The mouse comes to the start first (a frame without a press, so the
        // jump there is no drag), then presses there; the path's time starts then.
        input.feedPointerPosition(g.points.front());
        if (g.hovered) {
            input.feedPointerButton(PointerButton::Left, true);
            g.pressed = true;
            g.start = now;
        }
        g.hovered = true;
        return;
    }
    // A length of zero counts as finished at once, which also avoids dividing by it. The clamp
    // keeps a late frame from running past the end.
    const double t = g.seconds > 0.0 ? std::clamp((now - g.start) / g.seconds, 0.0, 1.0) : 1.0;
    glm::vec2 at = g.points.front();
    if (g.points.size() > 1) {
        // The same speed along every leg of the path.
        float total = 0.0f;
        for (std::size_t i = 1; i < g.points.size(); ++i) total += glm::distance(g.points[i - 1], g.points[i]);
        float left = static_cast<float>(t) * total;
        // The end point stands unless a leg below claims the position. That covers a path whose
        // points all coincide, and rounding that leaves a little distance after the last leg.
        at = g.points.back();
        for (std::size_t i = 1; i < g.points.size(); ++i) {
            const float leg = glm::distance(g.points[i - 1], g.points[i]);
            // For (0,0), (30,0), (30,10) the total is 40. At t = 0.5, left is 20 and falls on the
            // first leg, at (20,0); at t = 0.9 it is 36, the first leg uses up 30, and the
            // remaining 6 give (30,6). Legs of no length are skipped, as they would divide by
            // zero.
            if (left <= leg && leg > 0.0f) {
                at = g.points[i - 1] + (g.points[i] - g.points[i - 1]) * (left / leg);
                break;
            }
            left -= leg;
        }
    }
    input.feedPointerPosition(at);
    if (t >= 1.0) {
        input.feedPointerButton(PointerButton::Left, false);
        gestureActive_ = false;
    }
}

void ScriptPlayer::beforeFrame() {
    Input& input = engine_.input();
    // Releases last frame's taps before anything new is fed, so a tap is down for one frame, and
    // tapping the same key twice in a row gives two separate presses.
    for (const std::string& key : pendingTaps_) input.feedKey(*keyFromName(key), false);
    pendingTaps_.clear();
    double now = engine_.time().unscaledTime;
    if (gestureActive_) {
        advanceGesture(now);
        if (gestureActive_) return;
        waitUntil_ = now;  // the release's frame comes before the next step
        return;
    }
    // Keeps going while steps are due. A break in the switch continues with the next step in the
    // same frame, so several keys and axes can change together; a return leaves the rest for a
    // later frame.
    while (next_ < script_.steps.size() && now + 1e-9 >= waitUntil_) {
        // The index moves on before the step runs, so a step that fails is not tried again.
        const ScriptStep& step = script_.steps[next_++];
        switch (step.kind) {
            case ScriptStep::Kind::Wait:
                // Counted from the frame that reaches the step, not from the script's start: a
                // wait of 1 reached at 2.0 s ends at 3.0 s. A wait of 0 lets the loop go straight
                // on.
                waitUntil_ = now + step.seconds;
                break;
            case ScriptStep::Kind::Click: {
                std::string error;
                if (!click_ || !click_(step.target, &error)) {
                    errors_.push_back("click on '" + step.target + "' failed: " + error);
                    engine_.log().error("Script: " + errors_.back());
                }
                // One click per frame, as a player's would be.
                return;
            }
            case ScriptStep::Kind::KeyTap:
                input.feedKey(*keyFromName(step.target), true);
                pendingTaps_.push_back(step.target);
                return;
            case ScriptStep::Kind::KeyDown:
                input.feedKey(*keyFromName(step.target), true);
                break;
            case ScriptStep::Kind::KeyUp:
                input.feedKey(*keyFromName(step.target), false);
                break;
            case ScriptStep::Kind::Axis:
                input.feedAxis(step.target, step.value);
                break;
            case ScriptStep::Kind::AxisClear:
                input.clearAxisFeed(step.target);
                break;
            case ScriptStep::Kind::Answer: {
                std::string error;
                // An answer does not use up the frame, unlike a click. The message tells a missing
                // handler from one that refused.
                if (!answer_ || !answer_(step.target, step.text, &error)) {
                    errors_.push_back("answer " + step.target + " failed: " + (answer_ ? error : "no host takes answers"));
                    engine_.log().error("Script: " + errors_.back());
                }
                break;
            }
            case ScriptStep::Kind::Drag:
            case ScriptStep::Kind::Hold: {
                std::vector<glm::vec2> points;
                if (!resolve(step, points)) break;
                // The start time given here is provisional; advanceGesture sets it again at the
                // press, so the frame spent moving there does not shorten the drag.
                gesture_ = Gesture{points, now, step.seconds, false, false};
                gestureActive_ = true;
                // Called right away, so the pointer already reaches the start in this frame.
                advanceGesture(now);
                return;
            }
            case ScriptStep::Kind::PointerDown:
            case ScriptStep::Kind::PointerMove:
            case ScriptStep::Kind::PointerUp: {
                std::vector<glm::vec2> points;
                if (!resolve(step, points)) break;
                // The position is fed before the button, so the press or release belongs to the
                // new place. A move leaves the button alone, which lets down, move and up steps
                // with waits between them form a drag by hand.
                input.feedPointerPosition(points.front());
                if (step.kind != ScriptStep::Kind::PointerMove) {
                    input.feedPointerButton(PointerButton::Left, step.kind == ScriptStep::Kind::PointerDown);
                }
                return;  // one pointer event per frame
            }
        }
    }
}

}  // namespace cs
