#pragma once
// Small helpers for laying out scene widgets in the 1366 × 768 reference
// frame, measured from the top-left corner like a screen mock-up. Each box
// also names what it holds on to when the screen has another shape: a corner,
// an edge's middle, the centre, or all four edges (Stretch). The garage and
// track canvases expand from the reference (never smaller in either
// direction), so a mock-up without overlaps stays without overlaps at every
// shape as long as each widget holds on to the side it is drawn near.

#include "engine/ui/UiTypes.h"

#include <functional>
#include <string>
#include <string_view>

namespace cs {

class Engine;
class SceneObject;
class Button;
class TextLabel;
class Image;
class Widget;

enum class UiAnchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight, Stretch };

struct UiBox {
    float x, y, w, h;  // reference pixels from the top-left corner of the parent
    // What the box keeps its distance to when the parent grows: TopRight keeps
    // its gap to the parent's top and right edges; Stretch keeps all four gaps.
    UiAnchor anchor = UiAnchor::TopLeft;
};

enum class UiAlign { Left, Center, Right };

// Places a widget at the box in its parent's reference frame (y down, which is
// how the screens are drawn up), held by the box's anchor. The parent's frame
// is the canvas's reference resolution, or the parent widget's own box.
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

// Gives a label (or a button's "Text" label) the text of a key of the game's
// text table (localisation/GameTexts), in both languages: it shows the one of
// the current language now and whenever the language is applied.
TextLabel& uiText(TextLabel& label, std::string_view key);
Button& uiText(Button& button, std::string_view key);
// The "Text" label of a button.
TextLabel& uiButtonLabel(Button& button);

}  // namespace cs
