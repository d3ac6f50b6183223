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
//   ]}

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace cs {

class Engine;

struct ScriptStep {
    enum class Kind { Wait, Click, KeyTap, KeyDown, KeyUp, Axis, AxisClear, Answer } kind;
    std::string target;  // object path, key name, axis name or the receiver's method
    double seconds = 0.0;
    float value = 0.0f;
    std::string text;  // an answer's text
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
    bool finished() const { return next_ >= script_.steps.size() && pendingTaps_.empty(); }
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
};

}  // namespace cs
