#pragma once
// A JSON timeline of inputs for headless runs and end-to-end tests:
//
//   {"steps": [
//     {"wait": 2.5},                         game seconds (unscaled) before the next step
//     {"click": "GarageCanvas/Showroom/Next"},  press and release on a widget by object path
//     {"key": "Space"},                      tap a key (down one frame, then up)
//     {"key": "Space", "action": "down"},    hold it ... ("up" releases it)
//     {"axis": "Horizontal", "value": 0.5},  feed an analogue axis (-1..1) until changed
//     {"axis": "Horizontal", "clear": true}  stop feeding it
//     {"answer": "callMsg", "info": "ok"}    the test host answers the game (callMsg,
//                                            callFail or callChannel with its text)
//     {"drag": "GarageCanvas/Paint/Hue", "from": [0.5, 1], "to": [0.5, 0], "seconds": 0.5}
//                                            press, move along, release (the mouse)
//     {"drag": "...", "path": [[0, 0], [1, 0], [1, 1]]}   through several points
//     {"hold": "GarageCanvas/Paint/NextRims", "seconds": 1}  press, keep still, release
//     {"pointer": "down", "on": "...", "at": [0.2, 0.8]}   or "move", "up": one at a time
//   ]}
// Positions are fractions of the named widget's rect, [0, 0] its top-left
// corner and [1, 1] its bottom-right (default its centre); without a widget
// ("" or no "on") fractions of the screen. The pointer is the mouse, so
// everything a player's mouse reaches (sliders, the colour box, the orbit
// camera, the track strip) takes it the same way.

#include <glm/vec2.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cs {

class Engine;

struct ScriptStep {
    enum class Kind { Wait, Click, KeyTap, KeyDown, KeyUp, Axis, AxisClear, Answer, Drag, Hold, PointerDown,
                      PointerMove, PointerUp } kind;
    std::string target;  // object path, key name, axis name or the receiver's method
    double seconds = 0.0;
    float value = 0.0f;
    std::string text;  // an answer's text
    std::vector<glm::vec2> points;  // pointer positions, fractions of the target's rect
};

struct Script {
    std::vector<ScriptStep> steps;
};

// Throws std::runtime_error naming the file and the step that is wrong.
Script loadScript(const std::filesystem::path& file);
Script parseScript(const std::string& json, const std::string& where = "script");

// Plays a script against an engine, a frame at a time.
class ScriptPlayer {
public:
    using ClickHandler = std::function<bool(const std::string& path, std::string* error)>;
    using AnswerHandler = std::function<bool(const std::string& method, const std::string& text, std::string* error)>;

    ScriptPlayer(Engine& engine, Script script, ClickHandler click, AnswerHandler answer = nullptr);

    // Runs the steps that are due; call before each frame.
    void beforeFrame();
    // Done when every step ran and a last wait has passed too.
    bool finished() const;
    const std::vector<std::string>& errors() const { return errors_; }

private:
    Engine& engine_;
    Script script_;
    ClickHandler click_;
    AnswerHandler answer_;
    std::size_t next_ = 0;
    double waitUntil_ = 0.0;
    std::vector<std::string> pendingTaps_;
    std::vector<std::string> errors_;

    // Where a fraction of a widget's rect (or of the screen) is, in screen
    // pixels from the bottom-left; false with an error when the widget is missing.
    bool resolve(const ScriptStep& step, std::vector<glm::vec2>& out);
    void fail(const std::string& what);
    // A press moving along a path (a drag) or held in place, over game time.
    struct Gesture {
        std::vector<glm::vec2> points;  // screen pixels
        double start = 0.0, seconds = 0.0;
        bool hovered = false, pressed = false;
    };
    bool gestureActive_ = false;
    Gesture gesture_;
    void advanceGesture(double now);
};

}  // namespace cs
