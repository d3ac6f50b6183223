#pragma once
// Small helpers for laying out scene widgets in the 1366 × 768 reference
// frame, measured from the top-left corner like a screen mock-up.

#include "engine/ui/UiTypes.h"

#include <functional>
#include <string>

namespace cs {

class Engine;
class SceneObject;
class Button;
class TextLabel;
class Image;
class Widget;

struct UiBox {
    float x, y, w, h;  // reference pixels from the top-left corner of the parent
};

enum class UiAlign { Left, Center, Right };

// Places a widget by its top-left corner in the parent's rect (y down),
// which is how the screens are drawn up.
void uiPlace(Widget& widget, UiBox box);
SceneObject& uiCanvas(Engine& engine, const std::string& name, int sortOrder = 0);
// A grouping object that fills the given rect and takes no clicks itself.
SceneObject& uiGroup(SceneObject& parent, const std::string& name, UiBox rect);
Image& uiImage(SceneObject& parent, const std::string& name, UiBox rect, UiColor color);
TextLabel& uiLabel(SceneObject& parent, const std::string& name, UiBox rect, const std::string& text,
                   float fontSize = 28.0f, UiAlign align = UiAlign::Center, UiColor color = {1, 1, 1, 1});
// A button with a background image and a label child named "Text".
Button& uiButton(SceneObject& parent, const std::string& name, UiBox rect, const std::string& label,
                 std::function<void()> onClick, UiColor color = {0.12f, 0.12f, 0.14f, 0.92f});

// Gives a label (or a button's label) its Chinese text; the language manager
// shows the one of the current language.
void uiTranslate(TextLabel& label, const std::string& chinese);
void uiTranslate(Button& button, const std::string& chinese);

}  // namespace cs
