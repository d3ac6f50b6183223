#pragma once
// Text for the UI: fonts found through fontconfig (a Latin sans, its bold,
// a CJK sans, and whatever font covers any other character), glyphs
// rasterised by FreeType into one cached coverage atlas, and the layout of a
// label inside its rect.

#include "engine/ui/TextLabel.h"
#include "engine/ui/UiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace cs {

// One glyph to draw: a rectangle in screen pixels (origin bottom-left) and
// where it lies in the atlas (0..1).
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

class FontCache {
public:
    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Loads the fonts on first use; false when no font can be had (the
    // reason is in error()).
    bool ready();
    const std::string& error() const { return error_; }
    // The font files in use, for the log.
    std::vector<std::string> fontFiles() const;

    // Lays out UTF-8 text inside rect (pixels, origin bottom-left), wrapping
    // at its width, and appends the glyphs. Returns false when the atlas had
    // to be rebuilt on the way: quads made before (in this call or earlier
    // ones) are then stale and the caller lays everything out again.
    bool layout(const std::string& utf8, const UiRect& rect, float pixelSize, TextAlignment alignment, bool bold,
                std::vector<GlyphQuad>& out);

    // The atlas: one byte of coverage per texel, atlasSize() square. A 4 x 4
    // white block sits at the origin for plain quads.
    int atlasSize() const { return atlasSize_; }
    const std::vector<uint8_t>& atlasPixels() const { return atlas_; }
    // Rows changed since the last call (y0 inclusive, y1 exclusive); false when none.
    bool takeDirtyRows(int& y0, int& y1);
    // True once after the atlas was cleared or grown (upload it whole).
    bool takeResized();
    float whiteU() const { return 2.0f / static_cast<float>(atlasSize_); }
    float whiteV() const { return 2.0f / static_cast<float>(atlasSize_); }

    struct Impl;

private:
    struct Glyph {
        int x = 0, y = 0, w = 0, h = 0;   // in the atlas
        int left = 0, top = 0;            // bitmap offset from the pen, pixels (top: above the baseline)
        float advance = 0.0f;             // pixels
    };
    const Glyph* glyph(int face, uint32_t index, int pixelSize, bool synthBold);
    bool place(int w, int h, int& x, int& y);
    void resetAtlas(int size);

    std::unique_ptr<Impl> impl_;
    std::string error_;
    bool tried_ = false, ok_ = false;

    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::vector<uint8_t> atlas_;
    int atlasSize_ = 0;
    int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
    int dirtyY0_ = 0, dirtyY1_ = 0;
    bool resized_ = false;
    bool rebuilt_ = false;  // set while a layout call rebuilt the atlas
};

// UTF-8 to code points; an invalid byte reads as U+FFFD.
std::u32string decodeUtf8(const std::string& utf8);

}  // namespace cs
