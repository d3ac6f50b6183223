#pragma once
// Small value types of the UI model: colours, rectangles and the direction a
// slider or scroll bar fills in.

#include <glm/vec2.hpp>

namespace cs {

// Linear RGBA, each 0..1. The renderer multiplies colours component-wise.
struct UiColor {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    UiColor operator*(const UiColor& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    bool operator==(const UiColor&) const = default;
};

// An axis-aligned rectangle, origin bottom-left, y up (canvas units or screen
// pixels, as the function that returns it says).
struct UiRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    glm::vec2 min() const { return {x, y}; }
    glm::vec2 max() const { return {x + width, y + height}; }
    glm::vec2 size() const { return {width, height}; }
    glm::vec2 center() const { return {x + 0.5f * width, y + 0.5f * height}; }
    // Left and bottom edges inside, right and top edges outside, so that two
    // rects sharing an edge never both hold a point of it.
    bool contains(glm::vec2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

// Where a slider's or scroll bar's value grows towards.
enum class UiDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

}  // namespace cs
