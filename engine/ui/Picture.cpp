/*
 * Keeps a run-time picture's pixels in one vector, row by row, and counts writes to it.
 */
#include "engine/ui/Picture.h"

#include <algorithm>

namespace cs {

Picture::Picture(int width, int height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), UiColor{0, 0, 0, 0}) {}

UiColor Picture::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {0, 0, 0, 0};
    // Row-major index: in a picture 4 wide, pixel (1, 2) is element 2 * 4 + 1 = 9.
    return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)];
}

void Picture::setPixel(int x, int y, UiColor color) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = color;
    // Counts a write even if the colour stays the same.
    ++revision_;
}

}  // namespace cs
