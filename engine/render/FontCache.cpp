/*
 * Turns UTF-8 labels into positioned glyph quads backed by one coverage atlas. layout loads the
 * fonts through ready on first use, decodes the text, picks a face for each character, has glyph
 * rasterise and pack what is not cached yet, then breaks lines and places the quads. When the
 * atlas is full, glyph empties it and sets rebuilt_; layout then returns false and the caller
 * starts over. Faces are passed around as indices into Impl::faces, with -1 for none.
 */
#include "engine/render/FontCache_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cs {

// The lead byte gives the number of continuation bytes, and each of those adds six bits: E4 B8 AD
// starts as 4, becomes 0x138, then 0x4E2D. A bad or cut-off sequence yields U+FFFD and skips one
// byte, so decoding picks up again at the next lead byte.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1u : 0u)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc >> 6) != 0x2) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!valid) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

struct FontCache::Impl {
    struct Face {
        FT_Face face = nullptr;
        std::string file;
        int index = 0;
        int pixelSize = 0;  // size set on the face now
    };
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::vector<Face> faces;
    int regular = -1, bold = -1, cjk = -1;
    std::unordered_map<char32_t, int> fallbackFor;  // code point -> face, -1: none covers it

    ~Impl() {
        for (Face& f : faces) FT_Done_Face(f.face);
        if (library) FT_Done_FreeType(library);
        if (config) FcConfigDestroy(config);
    }

    // The face for a file, opened once.
    int open(const std::string& file, int index) {
        // Patterns that resolve to the same file share an index, which ready relies on to notice
        // that there is no separate bold.
        for (std::size_t i = 0; i < faces.size(); ++i) {
            if (faces[i].file == file && faces[i].index == index) return static_cast<int>(i);
        }
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &face) != 0) return -1;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return -1;
        }
        faces.push_back({face, file, index, 0});
        return static_cast<int>(faces.size() - 1);
    }

    // The best font for a fontconfig pattern, optionally one that has a
    // given character.
    int match(const char* pattern, char32_t mustHave = 0) {
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
        if (!p) return -1;
        FcCharSet* set = nullptr;
        if (mustHave) {
            set = FcCharSetCreate();
            FcCharSetAddChar(set, static_cast<FcChar32>(mustHave));
            FcPatternAddCharSet(p, FC_CHARSET, set);
        }
        FcConfigSubstitute(config, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result = FcResultNoMatch;
        FcPattern* m = FcFontMatch(config, p, &result);
        int face = -1;
        if (m) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) {
                FcPatternGetInteger(m, FC_INDEX, 0, &index);
                // The file string belongs to m, so the face is opened before m is destroyed.
                face = open(reinterpret_cast<const char*>(file), index);
            }
            FcPatternDestroy(m);
        }
        if (set) FcCharSetDestroy(set);
        FcPatternDestroy(p);
        // FcFontMatch returns the nearest font even when it lacks the character, so the face
        // itself is asked; index 0 means missing.
        if (face >= 0 && mustHave && FT_Get_Char_Index(faces[static_cast<std::size_t>(face)].face, mustHave) == 0) {
            return -1;
        }
        return face;
    }

    void setSize(int face, int px) {
        Face& f = faces[static_cast<std::size_t>(face)];
        if (f.pixelSize == px) return;
        FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(px));
        f.pixelSize = px;
    }
};

FontCache::FontCache() = default;
FontCache::~FontCache() = default;

bool FontCache::ready() {
    // One attempt is made: after a failure, later calls return false at once and error_ keeps the
    // reason.
    if (tried_) return ok_;
    tried_ = true;
    impl_ = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl_->library) != 0) {
        error_ = "FreeType does not start";
        return false;
    }
    impl_->config = FcInitLoadConfigAndFonts();
    if (!impl_->config) {
        error_ = "fontconfig has no configuration";
        return false;
    }
    impl_->regular = impl_->match("sans-serif:lang=en");
    if (impl_->regular < 0) {
        error_ = "no sans-serif font was found (install fonts-dejavu-core)";
        return false;
    }
    int bold = impl_->match("sans-serif:lang=en:weight=bold");
    // When the bold pattern lands on the regular face, -1 makes layout thicken the regular glyphs
    // instead.
    impl_->bold = bold != impl_->regular ? bold : -1;
    impl_->cjk = impl_->match("sans-serif:lang=zh-cn", U'\u4E2D');
    if (impl_->cjk < 0) impl_->cjk = impl_->match("sans-serif", U'\u4E2D');
    resetAtlas(1024);
    ok_ = true;
    return true;
}

std::vector<std::string> FontCache::fontFiles() const {
    std::vector<std::string> out;
    if (impl_) {
        for (const auto& f : impl_->faces) out.push_back(f.file);
    }
    return out;
}

// Forgets the cached glyphs, so Glyph pointers and quads made before are stale. The white block
// fills x 0 to 3 of the first shelf, hence the start at x = 4 with height 4. The dirty range is
// cleared because resized_ already asks for a full upload.
void FontCache::resetAtlas(int size) {
    atlasSize_ = size;
    atlas_.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) atlas_[static_cast<std::size_t>(y * size + x)] = 255;
    }
    glyphs_.clear();
    shelfX_ = 4;
    shelfY_ = 0;
    shelfH_ = 4;
    dirtyY0_ = 0;
    dirtyY1_ = 0;
    resized_ = true;
}

// Packs boxes left to right on shelves as tall as their tallest box. In a 1024 atlas with shelfX_
// at 1020, a box 10 wide would end at 1030 and opens a new shelf, while one 4 wide still fits.
// False means there is no room left.
bool FontCache::place(int w, int h, int& x, int& y) {
    if (shelfX_ + w > atlasSize_) {
        shelfY_ += shelfH_;
        shelfX_ = 0;
        shelfH_ = 0;
    }
    if (shelfY_ + h > atlasSize_ || w > atlasSize_) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w;
    shelfH_ = std::max(shelfH_, h);
    return true;
}

bool FontCache::takeDirtyRows(int& y0, int& y1) {
    if (dirtyY1_ <= dirtyY0_) return false;
    y0 = dirtyY0_;
    y1 = dirtyY1_;
    dirtyY0_ = dirtyY1_ = 0;
    return true;
}

bool FontCache::takeResized() {
    bool r = resized_;
    resized_ = false;
    return r;
}

const FontCache::Glyph* FontCache::glyph(int face, uint32_t index, int px, bool synthBold) {
    // Bits 0 to 35 hold the glyph index, 36 to 50 the size, 51 the thickening and 52 upward the
    // face; layout's limit of 512 keeps the size inside its field.
    const uint64_t key = (static_cast<uint64_t>(face) << 52) | (static_cast<uint64_t>(synthBold) << 51) |
                         (static_cast<uint64_t>(px) << 36) | index;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return &it->second;

    impl_->setSize(face, px);
    FT_Face f = impl_->faces[static_cast<std::size_t>(face)].face;
    Glyph g;
    // A glyph that fails to load is cached empty, so it is not tried again. Map entries keep their
    // address when others are added, so the returned pointer holds until resetAtlas clears the
    // map.
    if (FT_Load_Glyph(f, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return &(glyphs_[key] = g);
    FT_GlyphSlot slot = f->glyph;
    // A face without a bold cut is thickened by about a 24th of its size.
    FT_Pos strength = synthBold ? static_cast<FT_Pos>(px * 64 / 24) : 0;
    if (synthBold && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&slot->outline, strength);
    // FreeType counts in 64ths of a pixel. At 24 px the strength is 64, one pixel, added here
    // because emboldening the outline leaves the slot's advance as it was.
    g.advance = static_cast<float>(slot->advance.x + strength) / 64.0f;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return &(glyphs_[key] = g);
    const FT_Bitmap& bm = slot->bitmap;
    g.w = static_cast<int>(bm.width);
    g.h = static_cast<int>(bm.rows);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    if (g.w > 0 && g.h > 0) {
        int x = 0, y = 0;
        // The spare column and row keep linear filtering from blending in the next glyph.
        if (!place(g.w + 1, g.h + 1, x, y)) {
            // Full: start again in a bigger atlas (up to 4096), or the same
            // size emptied; the caller lays everything out again.
            resetAtlas(std::min(atlasSize_ * 2, 4096));
            rebuilt_ = true;
            if (!place(g.w + 1, g.h + 1, x, y)) return &(glyphs_[key] = Glyph{});
        }
        g.x = x;
        g.y = y;
        for (int row = 0; row < g.h; ++row) {
            const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
            std::memcpy(&atlas_[static_cast<std::size_t>((y + row) * atlasSize_ + x)], src, static_cast<std::size_t>(g.w));
        }
        if (dirtyY1_ <= dirtyY0_) {
            dirtyY0_ = y;
            dirtyY1_ = y + g.h;
        } else {
            dirtyY0_ = std::min(dirtyY0_, y);
            dirtyY1_ = std::max(dirtyY1_, y + g.h);
        }
    }
    return &(glyphs_[key] = g);
}

namespace {

// Lines may break before and after these (CJK writes no spaces).
bool isWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

}  // namespace

// Nothing is appended to out until all glyphs are in the atlas. Without fonts it returns true and
// adds no quads, so a caller that repeats on false does not loop.
bool FontCache::layout(const std::string& utf8, const UiRect& rect, float pixelSize, TextAlignment alignment,
                       bool bold, std::vector<GlyphQuad>& out) {
    rebuilt_ = false;
    if (!ready()) return true;
    const int px = std::clamp(static_cast<int>(std::lround(pixelSize)), 4, 512);
    const std::u32string text = decodeUtf8(utf8);
    Impl& im = *impl_;

    struct Item {
        char32_t cp;
        const Glyph* glyph;
        float advance;
    };
    std::vector<Item> items;
    items.reserve(text.size());
    for (char32_t cp : text) {
        if (cp == U'\t') cp = U' ';
        if (cp == U'\r') continue;
        if (cp == U'\n') {
            items.push_back({cp, nullptr, 0.0f});
            continue;
        }
        if (cp < 0x20) continue;
        // The face: the bold cut, the regular, the CJK font, then any font
        // that has the character; else the regular's missing-glyph box.
        int face = -1;
        uint32_t index = 0;
        bool synth = bold;
        auto tryFace = [&](int f, bool synthesise) {
            // Once a face is found, further calls do nothing, so the order of the calls below is
            // the order of preference.
            if (face >= 0 || f < 0) return;
            uint32_t gi = FT_Get_Char_Index(im.faces[static_cast<std::size_t>(f)].face, cp);
            if (gi) {
                face = f;
                index = gi;
                synth = synthesise;
            }
        };
        if (bold) tryFace(im.bold, false);
        tryFace(im.regular, bold);
        tryFace(im.cjk, bold);
        if (face < 0) {
            auto fb = im.fallbackFor.find(cp);
            // A miss is stored as -1 too, so fontconfig is asked once per character.
            if (fb == im.fallbackFor.end()) fb = im.fallbackFor.emplace(cp, im.match("sans-serif", cp)).first;
            tryFace(fb->second, bold);
        }
        if (face < 0) {
            face = im.regular;
            index = 0;
        }
        const Glyph* g = glyph(face, index, px, synth);
        items.push_back({cp, g, g->advance});
    }
    // Items made before the rebuild point into the cleared glyph map and must not be read any
    // more.
    if (rebuilt_) return false;

    // Lines: greedy, breaking after spaces and around wide characters.
    struct Line {
        std::size_t begin, end;
        float width;
    };
    std::vector<Line> lines;
    // A rect without width turns wrapping off; otherwise a line may overrun by half a pixel, which
    // absorbs small rounding differences.
    const float maxWidth = rect.width > 0.0f ? rect.width + 0.5f : 1e30f;
    auto widthOf = [&](std::size_t b, std::size_t e) {
        while (e > b && items[e - 1].cp == U' ') --e;  // trailing spaces do not count
        float w = 0.0f;
        for (std::size_t i = b; i < e; ++i) w += items[i].advance;
        return w;
    };
    std::size_t begin = 0, breakAt = 0;
    float width = 0.0f;
    // The step past the last item acts as a newline: it closes the last line, and empty text still
    // gives one line, so lines.size() - 1 below cannot wrap around.
    for (std::size_t i = 0; i <= items.size(); ++i) {
        if (i == items.size() || items[i].cp == U'\n') {
            lines.push_back({begin, i, widthOf(begin, i)});
            begin = i + 1;
            breakAt = begin;
            width = 0.0f;
            continue;
        }
        const Item& it = items[i];
        if (i > begin && (isWide(it.cp) || items[i - 1].cp == U' ' || isWide(items[i - 1].cp))) breakAt = i;
        // With advances of 10 and a rect 40 wide, "ab cd" reaches 50 at d: the line ends before c
        // with width 20, and c is carried over, so width restarts at 10. Spaces do not force a
        // break, and a word without a break point runs past the edge.
        if (it.cp != U' ' && width + it.advance > maxWidth && breakAt > begin) {
            lines.push_back({begin, breakAt, widthOf(begin, breakAt)});
            begin = breakAt;
            width = 0.0f;
            for (std::size_t k = begin; k < i; ++k) width += items[k].advance;
        }
        width += it.advance;
    }

    // Cached glyphs mean the regular face may still be at another label's size, and the metrics
    // follow the size set on it.
    im.setSize(im.regular, px);
    const FT_Size_Metrics& m = im.faces[static_cast<std::size_t>(im.regular)].face->size->metrics;
    const float ascent = static_cast<float>(m.ascender) / 64.0f;
    const float descent = -static_cast<float>(m.descender) / 64.0f;
    const float lineHeight = static_cast<float>(m.height) / 64.0f;
    const float blockHeight = ascent + descent + lineHeight * static_cast<float>(lines.size() - 1);

    const int a = static_cast<int>(alignment);
    const int column = a % 3;  // 0 left, 1 centre, 2 right
    const int row = a / 3;     // 0 upper, 1 middle, 2 lower
    // y grows upward and top is the block's upper edge: a block 40 high, centred in a rect 100
    // high at y = 0, runs from 70 down to 30.
    float top = row == 0 ? rect.y + rect.height
              : row == 1 ? rect.y + (rect.height + blockHeight) * 0.5f
                         : rect.y + blockHeight;
    const float inv = 1.0f / static_cast<float>(atlasSize_);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        float baseline = std::round(top - ascent - lineHeight * static_cast<float>(l));
        float pen = column == 0 ? rect.x : column == 1 ? rect.x + (rect.width - line.width) * 0.5f
                                                      : rect.x + rect.width - line.width;
        pen = std::round(pen);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const Glyph* g = items[i].glyph;
            if (g && g->w > 0 && g->h > 0) {
                // Rounding a copy keeps the fractions in pen: from 0, advances of 7.4 draw at 0, 7
                // and 15 without drifting.
                float x0 = std::round(pen) + static_cast<float>(g->left);
                float y1 = baseline + static_cast<float>(g->top);
                // Atlas rows run down from the glyph's top while screen y runs up, so the lower
                // edge takes the larger v.
                out.push_back({x0, y1 - static_cast<float>(g->h), x0 + static_cast<float>(g->w), y1,
                               static_cast<float>(g->x) * inv, static_cast<float>(g->y + g->h) * inv,
                               static_cast<float>(g->x + g->w) * inv, static_cast<float>(g->y) * inv});
            }
            pen += items[i].advance;
        }
    }
    return true;
}

}  // namespace cs
