/*
 * Draws a small map of a track from its data, seen from straight above, and hands it out as a
 * shared picture asset. Registering a track stores a loader under its scene name; loading that
 * name draws the map once, and later loads with the same key get the same picture. Drawing fits
 * the course to the card, then paints in layers on an oversized linear-light canvas: ground,
 * water, blocks, roads, barriers, props, spawn arrow. Later layers cover earlier ones, so their
 * order matters. The sky tint comes after them, and averaging the canvas down gives the finished
 * picture with smoothed edges.
 */
#include "content/TrackPicture.h"

#include "content/TrackGeometry.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

namespace cs {

namespace {

// Canvas pixels per picture pixel along each axis, so 2 means four are averaged into one. Line
// widths below are in canvas pixels, and the ground loop's sample offset of 1.0 is half of this
// value, so both depend on it.
constexpr int kSupersample = 2;

// The colours are display values and must go through linear() before they reach the canvas. A name
// not listed here gets the plain grey at the end.
glm::vec3 surfaceColour(const std::string& s) {
    if (s == "Grass") return {0.30f, 0.50f, 0.22f};
    if (s == "Sand") return {0.88f, 0.74f, 0.50f};
    if (s == "Dirt") return {0.58f, 0.43f, 0.30f};
    if (s == "Gravel") return {0.62f, 0.58f, 0.52f};
    if (s == "Asphalt") return {0.25f, 0.25f, 0.27f};
    if (s == "Kerb") return {0.85f, 0.20f, 0.15f};
    return {0.56f, 0.56f, 0.54f};
}

// An RGB canvas in linear float, drawn at kSupersample times the picture.
class Canvas {
public:
    // turned: the map is shown a quarter turn round (world z across the
    // picture), which fits a long narrow course on a wide card.
    Canvas(int w, int h, glm::vec2 centre, float scale, bool turned)
        : w_(w), h_(h), centre_(view(centre, turned)), scale_(scale), turned_(turned),
          px_(static_cast<std::size_t>(w * h), glm::vec3(0.1f)) {}

    // Turns world x, z into picture axes, right and up. When turned, world z runs right and world
    // x runs down: (10, 3) becomes (3, -10). toPixel and toWorld must stay exact inverses around
    // this turn.
    static glm::vec2 view(glm::vec2 p, bool turned) { return turned ? glm::vec2(p.y, -p.x) : p; }

    int width() const { return w_; }
    int height() const { return h_; }
    // World x, z to canvas pixels (z up the picture).
    glm::vec2 toPixel(glm::vec2 p) const {
        // The centre was turned in the constructor, so the point has to be turned too before the
        // two are subtracted.
        p = view(p, turned_);
        // Rows count downward on the canvas, hence the minus on the y term. With a width of 1024
        // and a scale of 0.5, a point 100 m right of the centre lands at x = 512 + 50 = 562.
        return {static_cast<float>(w_) * 0.5f + (p.x - centre_.x) * scale_,
                static_cast<float>(h_) * 0.5f - (p.y - centre_.y) * scale_};
    }
    // Undoes toPixel: first the scaling and centring, then the quarter turn, so (3, -10) goes back
    // to (10, 3). The ground shading uses it to find which spot of terrain lies under a pixel.
    glm::vec2 toWorld(float x, float y) const {
        const glm::vec2 v{centre_.x + (x - static_cast<float>(w_) * 0.5f) / scale_,
                          centre_.y - (y - static_cast<float>(h_) * 0.5f) / scale_};
        return turned_ ? glm::vec2(-v.y, v.x) : v;
    }
    // Canvas pixels per metre, not picture pixels; divide by kSupersample to get the latter.
    float scale() const { return scale_; }
    // Row 0 is the top row. The index is not checked here, so callers clip x and y to the canvas
    // first, as the shapes below do.
    glm::vec3& at(int x, int y) { return px_[static_cast<std::size_t>(y * w_ + x)]; }

    // A triangle in world x, z, blended over by alpha.
    void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec3 colour, float alpha = 1.0f) {
        a = toPixel(a), b = toPixel(b), c = toPixel(c);
        // Twice the signed area. Its sign depends on which way round the corners run, and dividing
        // the weights by it cancels that sign, so either winding fills.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        // A triangle this thin covers nothing visible, and its area is the divisor below.
        if (std::fabs(area) < 1e-6f) return;
        // The bounding box is cut to the canvas, so a shape wholly outside gives an empty loop and
        // one partly outside never indexes beyond the pixels.
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(w_ - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(h_ - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Coverage is tested at the pixel's centre, hence the half.
                const glm::vec2 p{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
                // Barycentric weights: each is the share of the area opposite one corner, and they
                // sum to 1. A negative weight means the point lies beyond that edge.
                const float w0 = ((b.x - p.x) * (c.y - p.y) - (b.y - p.y) * (c.x - p.x)) / area;
                const float w1 = ((c.x - p.x) * (a.y - p.y) - (c.y - p.y) * (a.x - p.x)) / area;
                const float w2 = 1.0f - w0 - w1;
                if (w0 < 0.0f || w1 < 0.0f || w2 < 0.0f) continue;
                glm::vec3& d = at(x, y);
                d = glm::mix(d, colour, alpha);
            }
        }
    }
    // The corners must follow one another round the outline, because the shape is split along the
    // diagonal from a to c; swapping two neighbours would give a bow tie.
    void quad(glm::vec2 a, glm::vec2 b, glm::vec2 c, glm::vec2 d, glm::vec3 colour, float alpha = 1.0f) {
        triangle(a, b, c, colour, alpha);
        triangle(a, c, d, colour, alpha);
    }
    // A rectangle centred at c, turned by yaw degrees.
    void box(glm::vec2 c, glm::vec2 size, float yaw, glm::vec3 colour, float alpha = 1.0f) {
        const float r = glm::radians(yaw);
        // A positive yaw turns forward (+z) toward +x.
        const glm::vec2 fwd{std::sin(r), std::cos(r)}, right{std::cos(r), -std::sin(r)};
        // Half extents along the turned axes: size.x runs to the object's right and size.y along
        // its forward direction, both in metres.
        const glm::vec2 hx = right * (size.x * 0.5f), hz = fwd * (size.y * 0.5f);
        quad(c - hx - hz, c + hx - hz, c + hx + hz, c - hx + hz, colour, alpha);
    }
    // The centre and radius are in world units, but the distance test is done in pixels, which
    // works because the scale is the same on both axes.
    void disc(glm::vec2 c, float radius, glm::vec3 colour, float alpha = 1.0f) {
        const glm::vec2 p = toPixel(c);
        // Keeps a small disc at least 0.8 canvas pixels in radius, so trees and rocks still show
        // on a map of a very large course.
        const float r = std::max(radius * scale_, 0.8f);
        for (int y = std::max(0, static_cast<int>(p.y - r)); y <= std::min(h_ - 1, static_cast<int>(p.y + r)); ++y) {
            for (int x = std::max(0, static_cast<int>(p.x - r)); x <= std::min(w_ - 1, static_cast<int>(p.x + r)); ++x) {
                const float d = glm::length(glm::vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - p);
                if (d <= r) at(x, y) = glm::mix(at(x, y), colour, alpha);
            }
        }
    }
    // The ends are in world units but the width is in canvas pixels, so lines stay equally thick
    // whatever the size of the course. A width of 1.6 gives 0.8 of a picture pixel.
    void line(glm::vec2 a, glm::vec2 b, float widthPixels, glm::vec3 colour, float alpha = 1.0f) {
        const glm::vec2 d = b - a;
        const float l = glm::length(d);
        // Also keeps the division by the length below away from zero when two points coincide.
        if (l < 1e-4f) return;
        // The half width is divided by the scale to make it metres, since quad() multiplies by the
        // scale again.
        const glm::vec2 n = glm::vec2(-d.y, d.x) / l * (widthPixels * 0.5f / scale_);
        quad(a - n, b - n, b + n, a + n, colour, alpha);
    }

    // The canvas must be exactly w and h times kSupersample in size, as the source index is worked
    // out from that.
    std::shared_ptr<Picture> downsample(int w, int h) const {
        auto pic = Picture::create(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                glm::vec3 sum(0.0f);
                for (int sy = 0; sy < kSupersample; ++sy) {
                    for (int sx = 0; sx < kSupersample; ++sx) {
                        sum += px_[static_cast<std::size_t>((y * kSupersample + sy) * w_ + x * kSupersample + sx)];
                    }
                }
                // The average is taken in linear light and only then gamma encoded; averaging
                // encoded values would darken edges between light and dark. The clamp comes first
                // because lit ground can go above 1.
                const glm::vec3 c = glm::pow(glm::clamp(sum / static_cast<float>(kSupersample * kSupersample), 0.0f, 1.0f),
                                             glm::vec3(1.0f / 2.2f));
                // The picture's rows count from the bottom.
                pic->setPixel(x, h - 1 - y, UiColor{c.r, c.g, c.b, 1.0f});
            }
        }
        return pic;
    }

private:
    int w_, h_;
    // Already in picture axes, turned along with the map when turned_ is set.
    glm::vec2 centre_;
    float scale_;
    bool turned_;
    // Row by row from the top, in linear light, starting as a dark grey.
    std::vector<glm::vec3> px_;
};

glm::vec3 linear(glm::vec3 c) { return glm::pow(c, glm::vec3(2.2f)); }

// Lets the resource store, which deals in Asset objects, carry a Picture.
class PictureAsset : public Asset {
public:
    std::shared_ptr<Picture> picture;
};

}  // namespace

// The width and height are those of the finished picture. The result depends on the track data
// alone, with prop randomness coming from stored seeds, which is what lets registerTrackPicture()
// keep it.
std::shared_ptr<Picture> drawTrackPicture(const TrackData& t, int width, int height) {
    const TrackLayout layout(t);
    // What to show: the roads with a margin, or the blocks.
    glm::vec2 lo(1e9f), hi(-1e9f);
    {
        for (const auto& road : layout.samples()) {
            for (const RoadSample& s : road) {
                lo = glm::min(lo, glm::vec2(s.centre.x, s.centre.z) - 30.0f);
                hi = glm::max(hi, glm::vec2(s.centre.x, s.centre.z) + 30.0f);
            }
        }
        for (const TrackBlock& b : t.blocks) {
            // Blocks set the frame only when the layout has no roads; otherwise the roads alone
            // decide it and distant blocks may fall outside the picture.
            if (!layout.samples().empty()) break;
            const glm::vec2 half = glm::vec2(b.size.x, b.size.z) * 0.5f;
            lo = glm::min(lo, glm::vec2(b.position.x, b.position.z) - half - 6.0f);
            hi = glm::max(hi, glm::vec2(b.position.x, b.position.z) + half + 6.0f);
        }
        // The bounds still being inverted means nothing was measured, so a 100 m square around the
        // origin is shown instead.
        if (lo.x > hi.x) lo = glm::vec2(-50.0f), hi = glm::vec2(50.0f);
    }
    const int W = width * kSupersample, H = height * kSupersample;
    glm::vec2 extent = hi - lo;
    // A course longer in z than in x is laid on its side. The extent is swapped with it so that
    // the scale below is fitted to the axes as they will be drawn.
    const bool turned = extent.y > extent.x;
    if (turned) extent = {extent.y, extent.x};
    // The tighter axis decides, and 0.96 leaves a small rim. For a 512 by 256 picture of a 1000 by
    // 400 m area, the ratios are 1.024 and 1.28, giving about 0.98 canvas pixels per metre.
    const float scale = std::min(static_cast<float>(W) / extent.x, static_cast<float>(H) / extent.y) * 0.96f;
    Canvas c(W, H, (lo + hi) * 0.5f, scale, turned);

    // The ground: the terrain's surface in its relief, lit from the top left.
    const glm::vec3 ground = linear(t.terrain.present ? surfaceColour(t.terrain.surface) : glm::vec3(0.22f, 0.23f, 0.24f));
    const TerrainShape* terrain = layout.terrain();
    const glm::vec3 light = glm::normalize(glm::vec3(-0.6f, 0.7f, 0.4f));
    // Shaded once per picture pixel (the relief needs no finer sampling).
    for (int y = 0; y < H; y += kSupersample) {
        for (int x = 0; x < W; x += kSupersample) {
            glm::vec3 col = ground;
            if (terrain) {
                // Adding 1 hits the middle of the 2 by 2 block of canvas pixels that shares this
                // colour.
                const glm::vec2 p = c.toWorld(static_cast<float>(x) + 1.0f, static_cast<float>(y) + 1.0f);
                const float e = 2.0f;
                // Slope by central difference: the heights 2 m to either side, divided by the 4 m
                // between them. The same is done along z, and the two slopes give the surface
                // normal.
                const float dx = (terrain->heightAt(p.x + e, p.y) - terrain->heightAt(p.x - e, p.y)) / (2.0f * e);
                const float dz = (terrain->heightAt(p.x, p.y + e) - terrain->heightAt(p.x, p.y - e)) / (2.0f * e);
                const glm::vec3 n = glm::normalize(glm::vec3(-dx, 1.0f, -dz));
                // Flat ground comes out at about 0.97, slopes facing the light are brighter, and
                // those turned away bottom out at 0.55 rather than black.
                const float lit = 0.55f + 0.6f * std::max(glm::dot(n, light), 0.0f);
                // Steep ground fades to rock: none while n.y is 0.86 or more (about 31 degrees),
                // full from 0.74 down (about 42 degrees). At 0.80 the value is 0.5, so the mix
                // below is 40 percent rock.
                const float rock = glm::clamp((0.86f - n.y) / 0.12f, 0.0f, 1.0f);
                col = glm::mix(ground, linear(glm::vec3(0.5f, 0.47f, 0.44f)), rock * 0.8f) * lit;
            }
            for (int sy = 0; sy < kSupersample && y + sy < H; ++sy) {
                for (int sx = 0; sx < kSupersample && x + sx < W; ++sx) c.at(x + sx, y + sy) = col;
            }
        }
    }
    for (const TrackWater& w : t.water) {
        c.quad({w.min.x, w.min.y}, {w.max.x, w.min.y}, {w.max.x, w.max.y}, {w.min.x, w.max.y},
               linear(glm::vec3(0.14f, 0.32f, 0.48f)));
    }
    for (const TrackBlock& b : t.blocks) {
        // Walls get one light grey whatever their surface. Only the yaw is used for the box, so a
        // tilted block is drawn with its untilted size.
        glm::vec3 col = b.wall ? linear(glm::vec3(0.8f)) : linear(surfaceColour(b.surface));
        c.box({b.position.x, b.position.z}, {b.size.x, b.size.z}, b.rotation.y, col);
    }

    // Roads: shoulders, then the asphalt with its kerbs, then lines.
    const auto& samples = layout.samples();
    // The index r serves both lists: samples[r] holds the points along t.roads[r].
    for (std::size_t r = 0; r < t.roads.size(); ++r) {
        const TrackRoad& road = t.roads[r];
        const auto& s = samples[r];
        const float half = road.width * 0.5f + road.kerbWidth;
        // Fills a strip along the whole road between two sideways offsets in metres, one quad per
        // pair of neighbouring samples. Negative offsets are on the left. The i + 1 test also
        // copes with a road without samples.
        auto band = [&](float a, float b, glm::vec3 colour) {
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                auto p = [](const RoadSample& q, float across) {
                    const glm::vec3 v = roadPoint(q, across);
                    return glm::vec2(v.x, v.z);
                };
                c.quad(p(s[i], a), p(s[i + 1], a), p(s[i + 1], b), p(s[i], b), colour);
            }
        };
        if (road.shoulderWidth > 0.0f) {
            const glm::vec3 sh = linear(surfaceColour(road.shoulderSurface));
            band(-half - road.shoulderWidth, -half, sh);
            band(half, half + road.shoulderWidth, sh);
        }
        // A dark edge first, so the road reads against any ground.
        band(-half - 0.8f / c.scale() * 2.0f, half + 0.8f / c.scale() * 2.0f, linear(glm::vec3(0.10f)));
        band(-half, half, linear(surfaceColour(road.surface)));
        if (road.kerbWidth > 0.0f) {
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                // Skips the stretches whose turn is below 1/90 in size, whichever way they bend.
                if (road.kerbsInCorners && std::fabs(s[i].turn) < 1.0f / 90.0f) continue;
                // Stripes change every 3 m along the road: a segment starting at 4 m is white, one
                // at 7 m is red. The colour is picked per segment, so sample spacing limits how
                // sharp the stripes are.
                const glm::vec3 kc = (static_cast<int>(s[i].distance / 3.0f) % 2) ? linear(glm::vec3(0.9f))
                                                                                   : linear(glm::vec3(0.8f, 0.1f, 0.08f));
                for (float side : {-1.0f, 1.0f}) {
                    const float a = side * (half - road.kerbWidth), b = side * half;
                    const glm::vec3 p0 = roadPoint(s[i], a), p1 = roadPoint(s[i + 1], a);
                    const glm::vec3 p2 = roadPoint(s[i + 1], b), p3 = roadPoint(s[i], b);
                    c.quad({p0.x, p0.z}, {p1.x, p1.z}, {p2.x, p2.z}, {p3.x, p3.z}, kc);
                }
            }
        }
        if (road.lines == "centre" || road.lines == "both") {
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                // Dashes of 4.5 m with equal gaps: segments starting from 0 to 4.5 m are drawn,
                // those from 4.5 to 9 m are left out.
                if (static_cast<int>(s[i].distance / 4.5f) % 2) continue;
                c.line({s[i].centre.x, s[i].centre.z}, {s[i + 1].centre.x, s[i + 1].centre.z}, 1.0f,
                       linear(glm::vec3(0.85f)), 0.8f);
            }
        }
    }
    // Barriers as light lines.
    for (const TrackBarrier& b : t.barriers) {
        if (b.kind == BarrierKind::Invisible) continue;
        std::vector<glm::vec2> line;
        // A barrier without a road name carries its own points; the others are derived from the
        // named road's samples.
        if (b.road.empty()) {
            for (const glm::vec3& p : b.points) line.emplace_back(p.x, p.z);
            if (b.closed) line.push_back(line.front());
            for (std::size_t i = 0; i + 1 < line.size(); ++i) c.line(line[i], line[i + 1], 1.6f, linear(glm::vec3(0.85f)));
            continue;
        }
        std::size_t r = 0;
        while (t.roads[r].name != b.road) ++r;
        const auto& s = samples[r];
        const float total = s.back().distance;
        for (float sign : {-1.0f, 1.0f}) {
            if ((sign < 0 && b.side == "right") || (sign > 0 && b.side == "left")) continue;
            // Measured from the centre line: the road's outer half width plus the barrier's
            // offset, negative for the left side.
            const float across = sign * (roadOuterHalfWidth(t.roads[r]) + b.offset);
            for (std::size_t i = 0; i + 1 < s.size(); ++i) {
                const float f = s[i].distance / std::max(total, 1e-3f);
                // The range is in fractions of the road's length, judged by where each segment
                // starts. On a 400 m road, 0.25 to 0.5 keeps the segments starting from 100 to 200
                // m.
                if (f < b.from || f > b.to) continue;
                const glm::vec3 p = roadPoint(s[i], across), q = roadPoint(s[i + 1], across);
                // No wall across a junction.
                if (layout.onOtherRoad((p + q) * 0.5f, r, std::max(b.offset, 0.0f), false,
                                       0.5f * (s[i].distance + s[i + 1].distance))) {
                    continue;
                }
                c.line({p.x, p.z}, {q.x, q.z}, 1.6f, linear(glm::vec3(0.88f, 0.88f, 0.86f)));
            }
        }
    }

    // Props from above: shadows toward the bottom right, then their tops.
    const glm::vec2 shadowDir = glm::normalize(glm::vec2(0.6f, -0.4f));
    const glm::vec3 containerColours[] = {{0.70f, 0.16f, 0.12f}, {0.12f, 0.32f, 0.60f}, {0.16f, 0.46f, 0.30f},
                                          {0.85f, 0.55f, 0.12f}, {0.55f, 0.56f, 0.58f}, {0.75f, 0.30f, 0.10f}};
    // Every shadow is laid down before the first top, so a prop's shadow cannot darken the roof of
    // its neighbour.
    for (int pass = 0; pass < 2; ++pass) {
        for (const PropPlacement& pl : layout.props()) {
            const TrackProp& p = *pl.prop;
            const glm::vec2 at{pl.at.x, pl.at.z};
            // Seeded afresh for each prop in each pass, so the colours do not depend on the order
            // of props or on what others drew.
            std::mt19937 random(pl.seed);
            // Draws the shadow or the top depending on the pass. The shadow is shifted by 0.35 of
            // the height, so a 30 m building throws it 10.5 m.
            auto footprint = [&](glm::vec2 size, float tall, glm::vec3 top) {
                if (pass == 0) {
                    c.box(at + shadowDir * (tall * 0.35f), size, pl.yaw, glm::vec3(0.0f), 0.35f);
                } else {
                    c.box(at, size, pl.yaw, linear(top));
                }
            };
            const std::string& k = p.kit;
            if (k == "building") {
                // A size of zero or less counts as not given and takes the default, separately for
                // each axis.
                footprint({p.size.x > 0 ? p.size.x : 24, p.size.z > 0 ? p.size.z : 24}, p.size.y > 0 ? p.size.y : 30,
                          glm::vec3(0.52f, 0.52f, 0.55f));
            } else if (k == "warehouse" || k == "pitBuilding") {
                footprint({p.size.x > 0 ? p.size.x : 40, p.size.z > 0 ? p.size.z : 24}, p.size.y > 0 ? p.size.y : 10,
                          glm::vec3(0.62f, 0.64f, 0.62f));
            } else if (k == "grandstand") {
                const float depth = p.size.z > 0 ? p.size.z : 12;
                const float yr = glm::radians(pl.yaw);
                // The placement point is the middle of the stand's front edge, so the box is moved
                // back by half its depth: 6 m for the default 12.
                const glm::vec2 back = -glm::vec2(std::sin(yr), std::cos(yr)) * (depth * 0.5f);
                if (pass == 0) c.box(at + back + shadowDir * 3.0f, {p.size.x > 0 ? p.size.x : 60, depth}, pl.yaw, glm::vec3(0), 0.35f);
                else c.box(at + back, {p.size.x > 0 ? p.size.x : 60, depth}, pl.yaw, linear(glm::vec3(0.78f, 0.8f, 0.82f)));
            } else if (k == "containers") {
                const float length = p.size.z > 0.0f ? p.size.z : 12.2f;
                // Spacing from centre to centre. Across the rows, 2.69 m leaves 0.25 m between
                // boxes 2.44 m wide; along the columns, the default is 12.2 + 0.6 = 12.8 m.
                const float pitchZ = length + (p.spacing > 0.0f ? p.spacing : 0.6f), pitchX = 2.69f;
                const float yr = glm::radians(pl.yaw);
                const glm::vec2 fwd{std::sin(yr), std::cos(yr)}, right{std::cos(yr), -std::sin(yr)};
                for (int col = 0; col < p.columns; ++col) {
                    for (int row = 0; row < p.rows; ++row) {
                        // Centres the grid on the placement point: three rows sit at -2.69, 0 and
                        // 2.69 m, two default columns at -6.4 and 6.4 m.
                        const glm::vec2 o = at + right * ((static_cast<float>(row) - (p.rows - 1) * 0.5f) * pitchX) +
                                            fwd * ((static_cast<float>(col) - (p.columns - 1) * 0.5f) * pitchZ);
                        const glm::vec3 colour = containerColours[std::uniform_int_distribution<int>(0, 5)(random)];
                        // A stack is one box from above, so its height shows only in the shadow,
                        // moved 2 m for each level.
                        if (pass == 0) c.box(o + shadowDir * (2.0f * static_cast<float>(p.stack)), {2.44f, length}, pl.yaw, glm::vec3(0), 0.3f);
                        else c.box(o, {2.44f, length}, pl.yaw, linear(colour));
                    }
                }
            } else if (k == "crane") {
                footprint({p.size.x > 0 ? p.size.x + 2 : 20, 16}, 20, glm::vec3(0.9f, 0.7f, 0.1f));
            } else if (k == "tree" || k == "pine" || k == "palm" || k == "bush" || k == "cactus") {
                const float r = k == "bush" || k == "cactus" ? 1.2f : 3.0f;
                if (pass == 0) c.disc(at + shadowDir * 2.5f, r, glm::vec3(0.0f), 0.3f);
                else c.disc(at, r, linear(k == "pine" ? glm::vec3(0.12f, 0.30f, 0.14f) : glm::vec3(0.18f, 0.40f, 0.16f)));
            } else if (k == "rock") {
                if (pass == 1) c.disc(at, 1.6f, linear(glm::vec3(0.5f, 0.48f, 0.45f)));
            } else if (k == "lamp" && pass == 1 && t.sky.time != TimeOfDay::Day) {
                c.disc(at, 2.0f, linear(glm::vec3(1.0f, 0.85f, 0.5f)), 0.8f);
            }
        }
    }

    // The spawn: an arrow along the car's heading.
    const float yaw = glm::radians(t.spawnRotation.y);
    const glm::vec2 f{std::sin(yaw), std::cos(yaw)}, rt{f.y, -f.x};
    const glm::vec2 s{t.spawnPosition.x, t.spawnPosition.z};
    // Fixed in picture pixels, so the arrow is as easy to find on a huge course as on a small one.
    // Its tip lies this far ahead of the spawn and its back corners 0.6 of it behind.
    const float a = 7.0f / (c.scale() / kSupersample);  // 7 picture pixels long
    c.triangle(s + f * a, s - f * a * 0.6f + rt * a * 0.6f, s - f * a * 0.6f - rt * a * 0.6f,
               linear(glm::vec3(0.95f, 0.40f, 0.12f)));
    // Dusk and night pictures take on the sky's light.
    glm::vec3 tint(1.0f);
    if (t.sky.time == TimeOfDay::Dusk) tint = {1.0f, 0.86f, 0.78f};
    if (t.sky.time == TimeOfDay::Night) tint = {0.62f, 0.66f, 0.85f};
    // Runs over the finished canvas, so lamps and the arrow are tinted too, while the values are
    // still linear.
    if (tint != glm::vec3(1.0f)) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) c.at(x, y) *= tint;
        }
    }
    return c.downsample(width, height);
}

// The loader holds its own share of the track, so the data outlives the caller. Nothing is drawn
// until the asset is first loaded.
void registerTrackPicture(Engine& engine, std::shared_ptr<const TrackData> track) {
    engine.resources().registerAsset("TrackPictures/" + track->scene, [track]() -> std::shared_ptr<Asset> {
        // Drawn once per process for the same file read the same way: every
        // garage visit (and every fresh engine of a test) shows the same map.
        static std::mutex guard;
        // One map and one lock for the whole process, shared by every registered track and engine.
        static std::map<std::string, std::shared_ptr<Picture>> drawn;
        char spawn[96];
        std::snprintf(spawn, sizeof spawn, "%.3f,%.3f,%.3f", static_cast<double>(track->spawnPosition.x),
                      static_cast<double>(track->spawnPosition.y), static_cast<double>(track->spawnPosition.z));
        // Tracks alike in file, scene, spawn to three decimals and the numbers of roads, props and
        // blocks share one picture. Something else that changes the map has to be added here to
        // get a fresh drawing.
        const std::string key = track->file + "|" + track->scene + "|" + spawn + "|" + std::to_string(track->roads.size()) +
                                "|" + std::to_string(track->props.size()) + "|" + std::to_string(track->blocks.size());
        auto asset = std::make_shared<PictureAsset>();
        // Held while drawing, so two threads asking for the same map do not both draw it; a
        // request for another track waits as well.
        std::lock_guard<std::mutex> lock(guard);
        // A new key starts with a null picture, which triggers the drawing. If drawing throws, the
        // null stays and the next load tries again.
        auto& picture = drawn[key];
        if (!picture) picture = drawTrackPicture(*track);
        asset->picture = picture;
        return asset;
    });
}

// The scene must match the name registerTrackPicture() used. Returns null when the asset cannot be
// loaded. The picture is shared with other holders, so changing its pixels changes theirs.
std::shared_ptr<Picture> trackPicture(Engine& engine, const std::string& scene) {
    auto asset = engine.resources().load<PictureAsset>("TrackPictures/" + scene);
    return asset ? asset->picture : nullptr;
}

}  // namespace cs
