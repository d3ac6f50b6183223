#pragma once
// A picture made at run time (colour gradients, swatches): width × height
// colours, row 0 at the bottom. An Image shows it stretched over its rect;
// the renderer uploads it again whenever its revision changes.

#include "engine/ui/UiTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cs {

class Picture {
public:
    Picture(int width, int height);
    static std::shared_ptr<Picture> create(int width, int height) { return std::make_shared<Picture>(width, height); }

    int width() const { return width_; }
    int height() const { return height_; }
    // Column x from the left, row y from the bottom; outside the picture
    // reads transparent black and writes nothing.
    UiColor pixel(int x, int y) const;
    void setPixel(int x, int y, UiColor color);
    // Counts the changes, so the renderer knows when to upload again.
    uint64_t revision() const { return revision_; }
    const std::vector<UiColor>& pixels() const { return pixels_; }

private:
    int width_, height_;
    std::vector<UiColor> pixels_;
    uint64_t revision_ = 1;
};

}  // namespace cs
