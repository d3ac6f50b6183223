#include "app/Script.h"

#include "engine/core/Engine.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cs {

Script parseScript(const std::string& text, const std::string& where) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error(where + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object() || !doc.contains("steps") || !doc["steps"].is_array()) {
        throw std::runtime_error(where + ": expected an object with a \"steps\" array");
    }
    Script script;
    const auto& steps = doc["steps"];
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const auto& s = steps[i];
        std::string at = where + ": steps[" + std::to_string(i) + "]";
        if (!s.is_object()) throw std::runtime_error(at + ": not an object");
        ScriptStep step{ScriptStep::Kind::Wait, "", 0.0, 0.0f, ""};
        if (s.contains("wait")) {
            if (!s["wait"].is_number() || s["wait"].get<double>() < 0.0) {
                throw std::runtime_error(at + ": \"wait\" needs a number of seconds >= 0");
            }
            step.seconds = s["wait"].get<double>();
        } else if (s.contains("click")) {
            if (!s["click"].is_string()) throw std::runtime_error(at + ": \"click\" needs an object path");
            step.kind = ScriptStep::Kind::Click;
            step.target = s["click"].get<std::string>();
        } else if (s.contains("key")) {
            if (!s["key"].is_string() || !keyFromName(s["key"].get<std::string>())) {
                throw std::runtime_error(at + ": \"key\" needs a key name such as \"Space\" or \"LeftShift\"");
            }
            step.target = s["key"].get<std::string>();
            std::string action = s.value("action", "tap");
            if (action == "tap") step.kind = ScriptStep::Kind::KeyTap;
            else if (action == "down") step.kind = ScriptStep::Kind::KeyDown;
            else if (action == "up") step.kind = ScriptStep::Kind::KeyUp;
            else throw std::runtime_error(at + ": \"action\" must be tap, down or up");
        } else if (s.contains("axis")) {
            if (!s["axis"].is_string()) throw std::runtime_error(at + ": \"axis\" needs an axis name");
            step.target = s["axis"].get<std::string>();
            if (s.value("clear", false)) {
                step.kind = ScriptStep::Kind::AxisClear;
            } else {
                if (!s.contains("value") || !s["value"].is_number()) {
                    throw std::runtime_error(at + ": an axis step needs a \"value\" from -1 to 1");
                }
                step.kind = ScriptStep::Kind::Axis;
                step.value = s["value"].get<float>();
            }
        } else if (s.contains("answer")) {
            const auto& method = s["answer"];
            if (!method.is_string() || (method != "callMsg" && method != "callFail" && method != "callChannel")) {
                throw std::runtime_error(at + ": \"answer\" needs callMsg, callFail or callChannel");
            }
            if (s.contains("info") && !s["info"].is_string()) throw std::runtime_error(at + ": \"info\" needs a text");
            step.kind = ScriptStep::Kind::Answer;
            step.target = method.get<std::string>();
            step.text = s.value("info", "");
        } else {
            throw std::runtime_error(at + ": a step needs one of wait, click, key or axis, or a test host answer");
        }
        script.steps.push_back(step);
    }
    return script;
}

Script loadScript(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return parseScript(buffer.str(), file.string());
}

ScriptPlayer::ScriptPlayer(Engine& engine, Script script, ClickHandler click, AnswerHandler answer)
    : engine_(engine), script_(std::move(script)), click_(std::move(click)), answer_(std::move(answer)) {}

void ScriptPlayer::beforeFrame() {
    Input& input = engine_.input();
    for (const std::string& key : pendingTaps_) input.feedKey(*keyFromName(key), false);
    pendingTaps_.clear();
    double now = engine_.time().unscaledTime;
    while (next_ < script_.steps.size() && now + 1e-9 >= waitUntil_) {
        const ScriptStep& step = script_.steps[next_++];
        switch (step.kind) {
            case ScriptStep::Kind::Wait:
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
                if (!answer_ || !answer_(step.target, step.text, &error)) {
                    errors_.push_back("answer " + step.target + " failed: " + (answer_ ? error : "no host takes answers"));
                    engine_.log().error("Script: " + errors_.back());
                }
                break;
            }
        }
    }
}

}  // namespace cs
