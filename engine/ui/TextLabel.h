#pragma once
// A line or block of text drawn inside its rect. Not a raycast target by
// default, so a label over or beside a control never covers it; with
// raycastTarget on, a press on the text goes up its parent chain like any other.

#include "engine/ui/Widget.h"

#include <string>

namespace cs {

enum class TextAlignment {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

class TextLabel : public Widget {
public:
    TextLabel() : Widget(false) {}

    const std::string& text() const { return text_; }
    // UTF-8; Latin and CJK are drawn.
    void setText(std::string utf8) { text_ = std::move(utf8); }

    // Glyph height in canvas units, default 14.
    float fontSize = 14.0f;
    UiColor color{0.0f, 0.0f, 0.0f, 1.0f};
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool bold = false;

    // color x the CanvasGroup alpha above it.
    UiColor drawColor() const;

private:
    std::string text_;
};

}  // namespace cs
