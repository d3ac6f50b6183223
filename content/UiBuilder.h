#pragma once
// Small helpers for laying out scene widgets in the 1366 × 768 reference
// frame, measured from the top-left corner like a screen mock-up.

#include <glm/vec4.hpp>

#include <functional>
#include <string>

namespace cs {

class Engine;
class SceneObject;
class Button;
class TextLabel;
class Image;

struct UiRect {
    float x, y, w, h;  // reference pixels from the top-left corner of the parent
};

enum class UiAlign { Left, Center, Right };

SceneObject& uiCanvas(Engine& engine, const std::string& name, int sortOrder = 0);
// A grouping object that fills the given rect and takes no clicks itself.
SceneObject& uiGroup(SceneObject& parent, const std::string& name, UiRect rect);
Image& uiImage(SceneObject& parent, const std::string& name, UiRect rect, glm::vec4 color);
TextLabel& uiLabel(SceneObject& parent, const std::string& name, UiRect rect, const std::string& text,
                   float fontSize = 28.0f, UiAlign align = UiAlign::Center, glm::vec4 color = {1, 1, 1, 1});
// A button with a background image and a label child named "Text".
Button& uiButton(SceneObject& parent, const std::string& name, UiRect rect, const std::string& label,
                 std::function<void()> onClick, glm::vec4 color = {0.12f, 0.12f, 0.14f, 0.92f});

}  // namespace cs
