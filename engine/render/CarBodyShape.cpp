#include "engine/render/CarBodyShape.h"

#include "engine/render/MeshBuilder_internal.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace cs {

namespace {

// Points of a half section, bottom centre to roof centre. The names say
// which part of the body each one shapes.
enum ProfilePoint : int {
    kFloorCentre, kFloorEdge, kRocker, kLowerFlank, kFlank, kUpperFlank, kShoulderLine, kShoulderTop, kSill,
    kGlassFoot, kGlassMid, kGlassTop, kRoofRail, kRoofSide, kRoofCentre, kProfile
};
// Level 1 keeps these (the outline points; the in-between roundings go).
constexpr int kCoarseProfile[] = {kFloorCentre, kFloorEdge, kRocker, kFlank, kShoulderLine, kSill,
                                  kGlassFoot, kGlassTop, kRoofRail, kRoofSide, kRoofCentre};

float lerp(float a, float b, float t) { return a + (b - a) * t; }
float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }
float smooth(float t) {
    t = clamp01(t);
    return t * t * (3.0f - 2.0f * t);
}

// Where the car's lines change, along z.
struct Lines {
    float zF, zR, zc, half;  // nose, tail, middle, half length
    float zWs, zRoofF, zRoofR, zRearBase;
    float sill, nose, deck, roof, belt;
    float archR, axleF, axleR;
    float bPillar;  // between the side windows
    bool hatch, fourDoors;
};

Lines linesOf(const CarBodyMeasures& m) {
    Lines l{};
    l.zF = 0.5f * m.wheelbase + m.overhangFront;
    l.zR = -(0.5f * m.wheelbase + m.overhangRear);
    l.zc = 0.5f * (l.zF + l.zR);
    l.half = 0.5f * (l.zF - l.zR);
    l.axleF = 0.5f * m.wheelbase;
    l.axleR = -0.5f * m.wheelbase;
    l.archR = m.wheelRadius * 1.16f;
    l.sill = std::max(0.10f, m.wheelRadius * 0.55f);
    l.belt = std::max(m.beltline, l.sill + 0.25f);
    l.roof = std::max(m.height, l.belt + 0.2f);
    // The shoulder rises by the wedge from nose to tail; the hood and the
    // deck follow it.
    l.nose = l.belt - 0.5f * m.wedge -
             std::clamp(0.08f + 0.05f * (1.0f - m.windscreenRake / 40.0f), 0.05f, 0.2f);
    l.hatch = m.bootLength <= 0.01f;
    l.deck = l.belt + 0.5f * m.wedge + (l.hatch ? 0.0f : 0.03f);
    l.zWs = l.zF - m.hoodLength;
    const float rise = l.roof - (l.belt + 0.02f);
    l.zRoofF = l.zWs - rise / std::tan(glm::radians(m.windscreenRake));
    l.zRoofR = l.zRoofF - m.roofLength;
    const float fall = l.roof - l.deck;
    if (l.hatch) {
        // A hatch or a wagon: the rear window comes down to the tail; the roof reaches back to it.
        l.zRearBase = l.zR + 0.12f;
        l.zRoofR = std::min(l.zRearBase + fall / std::tan(glm::radians(m.rearRake)), l.zRoofF - 0.3f);
    } else {
        l.zRearBase = l.zRoofR - fall / std::tan(glm::radians(m.rearRake));
    }
    l.fourDoors = !l.hatch ? (m.bootLength > 0.6f && m.roofLength >= 1.3f) : m.roofLength >= 1.3f;
    // A short car keeps a tail behind its rear window.
    const float tailEnd = l.zR + (l.hatch ? 0.04f : std::max(0.18f, m.bootLength * 0.5f));
    if (l.zRearBase < tailEnd) {
        const float shift = tailEnd - l.zRearBase;
        l.zRearBase += shift;
        l.zRoofR = std::min(l.zRoofR + shift, l.zRoofF - 0.25f);
    }
    l.bPillar = lerp(l.zRoofF, l.zRoofR, l.fourDoors ? 0.5f : 0.72f);
    return l;
}

// The shoulder's height at z.
float beltAt(const Lines& l, const CarBodyMeasures& m, float z) { return l.belt + m.wedge * (l.zc - z) / (2.0f * l.half); }

float topOfProfile(const Lines& l, const CarBodyMeasures& m, float z) {
    const float screenFoot = beltAt(l, m, l.zWs) + 0.02f;
    if (z >= l.zWs) {
        const float t = (z - l.zWs) / (l.zF - l.zWs);
        return lerp(screenFoot, l.nose, smooth(t) * 0.7f + 0.3f * clamp01(t));
    }
    if (z >= l.zRoofF) {
        const float t = (l.zWs - z) / std::max(0.01f, l.zWs - l.zRoofF);
        return lerp(screenFoot, l.roof, t * (1.25f - 0.25f * t));  // eases into the roof
    }
    if (z >= l.zRoofR) {
        const float mid = 0.5f * (l.zRoofF + l.zRoofR), hl = std::max(0.01f, 0.5f * (l.zRoofF - l.zRoofR));
        const float u = (z - mid) / hl;
        return l.roof - 0.015f * u * u;
    }
    if (z >= l.zRearBase) {
        const float t = (l.zRoofR - z) / std::max(0.01f, l.zRoofR - l.zRearBase);
        return lerp(l.roof, l.deck, t * (0.75f + 0.25f * t));
    }
    float deck = l.deck;
    if (m.spoiler == CarBodyMeasures::Spoiler::Ducktail) deck += 0.06f * smooth((l.zRearBase - z) / (l.zRearBase - l.zR));
    return deck;
}

// Height of the top surface (hood, windscreen, roof, rear window, deck).
float topAt(const Lines& l, const CarBodyMeasures& m, float z) {
    // The nose and the tail round over: the top drops in the last few centimetres.
    const float edge = 0.16f;
    float drop = 0.0f;
    if (z > l.zF - edge) drop = 0.09f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - std::pow((z - (l.zF - edge)) / edge, 2.0f))));
    if (z < l.zR + edge) drop = 0.06f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - std::pow(((l.zR + edge) - z) / edge, 2.0f))));
    return topOfProfile(l, m, z) - drop;
}

float bottomAt(const Lines& l, float z, float wheelRadius) {
    float y = l.sill;
    // Bumpers sit a little higher than the sills and curve under at the ends.
    if (z > l.axleF + l.archR || z < l.axleR - l.archR) y += 0.04f;
    const float edge = 0.14f;
    if (z > l.zF - edge) y += 0.07f * smooth((z - (l.zF - edge)) / edge);
    if (z < l.zR + edge) y += 0.06f * smooth(((l.zR + edge) - z) / edge);
    for (float axle : {l.axleF, l.axleR}) {
        const float dz = z - axle;
        if (std::abs(dz) < l.archR) y = std::max(y, wheelRadius + std::sqrt(l.archR * l.archR - dz * dz));
    }
    return y;
}

float halfWidthAt(const Lines& l, const CarBodyMeasures& m, float z) {
    // A rounded rectangle in plan: full width in the middle, closing at the
    // ends, the nose a little rounder than the tail.
    const float t = std::min(1.0f, std::abs(z - l.zc) / l.half);
    const float p = z > l.zc ? 4.5f : 5.0f;
    float w = 0.5f * m.width * std::pow(std::max(0.0f, 1.0f - std::pow(t, p)), 1.0f / p);
    // The doors sit a little inboard of the fenders.
    const float doors = smooth((std::min(l.axleF - z, z - l.axleR) - l.archR) / (0.35f * m.wheelbase));
    w -= 0.012f * doors;
    for (float axle : {l.axleF, l.axleR}) {
        const float d = std::abs(z - axle) / (l.archR * 1.5f);
        if (d < 1.0f) w += m.flares * 0.5f * (1.0f + std::cos(glm::pi<float>() * d)) * (w / (0.5f * m.width));
    }
    return std::max(0.0f, w);
}

struct Station {
    float z, top, bottom, w, belt, green;
    std::array<glm::vec2, kProfile> p;  // (x, y), x >= 0, y never falling from the floor edge up
};

Station stationAt(const Lines& l, const CarBodyMeasures& m, float z) {
    Station s{};
    s.z = z;
    s.w = halfWidthAt(l, m, z);
    s.top = topAt(l, m, z);
    s.bottom = std::min(bottomAt(l, z, m.wheelRadius), s.top - 0.08f);
    s.belt = std::max(std::min(beltAt(l, m, z), s.top - 0.01f), s.bottom + 0.04f);
    const float W = s.w, b = s.bottom;
    const float L = s.belt - b;
    s.green = std::max(0.0f, s.top - s.belt - 0.02f);
    // The roof's half width; the side glass leans in to it (the tumblehome).
    const float roofW = 0.5f * m.width * m.cabinWidth * std::min(1.0f, W / (0.5f * m.width) + 0.05f);
    const float g = clamp01(s.green / 0.3f);  // 0 over the hood and the deck, 1 in the cabin
    const float glassTop = lerp(0.80f * W, 1.02f * roofW, g);
    const float crown = 0.012f + 0.02f * clamp01(1.0f - s.green / 0.2f);
    const float sh = std::min(m.shoulder, 0.03f);
    const float glassFoot = s.belt + 0.012f;
    const float glassH = s.green;
    // Glass with a slight outward bow between its foot and its top.
    const float glassMidX = lerp(0.90f * W, glassTop, 0.5f) + 0.012f * g;
    s.p = {{
        {0.0f, b},
        {0.80f * W, b},
        {0.925f * W, b + 0.05f * L},
        {0.978f * W, b + 0.22f * L},
        {W, b + 0.50f * L},
        {0.985f * W, b + 0.72f * L},
        {std::min(W, 0.975f * W + sh), b + 0.86f * L},  // the shoulder line stands out of the flank
        {0.955f * W, b + 0.95f * L},
        {0.915f * W, s.belt},
        {0.90f * W, glassFoot},
        {glassMidX, glassFoot + 0.5f * glassH},
        {glassTop, glassFoot + 0.88f * glassH},
        {lerp(0.66f * W, 0.93f * roofW, g), lerp(glassFoot + 0.004f, s.top + 0.35f * crown, g)},
        {lerp(0.36f * W, 0.52f * roofW, g), s.top + 0.75f * crown},
        {0.0f, s.top + crown},
    }};
    for (int i = kFloorEdge + 1; i < kProfile; ++i) {
        s.p[static_cast<std::size_t>(i)].y = std::max(s.p[static_cast<std::size_t>(i)].y, s.p[static_cast<std::size_t>(i - 1)].y);
    }
    // A low nose or tail still covers its tyres: the fenders rise over the
    // wheels in a hump that falls away toward the middle of the hood.
    for (float axle : {l.axleF, l.axleR}) {
        const float dz = z - axle, reach = l.archR * 1.35f;
        if (std::abs(dz) >= reach) continue;
        const float over = m.wheelRadius + l.archR * std::sqrt(1.0f - (dz / reach) * (dz / reach)) + 0.05f;
        for (int i = kUpperFlank; i < kProfile; ++i) {
            glm::vec2& q = s.p[static_cast<std::size_t>(i)];
            const float share = smooth((q.x / std::max(0.01f, W) - 0.5f) / 0.4f);
            q.y = std::max(q.y, lerp(q.y, over, share));
        }
    }
    return s;
}

// Half width of a section at height y (its outermost point there), or -1
// above or below it.
float halfWidthAtHeight(const Station& s, float y) {
    float x = -1.0f;
    for (int i = kFloorEdge; i + 1 < kProfile; ++i) {
        const glm::vec2 a = s.p[static_cast<std::size_t>(i)], b = s.p[static_cast<std::size_t>(i + 1)];
        if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
        x = std::max(x, std::abs(b.y - a.y) > 1e-6f ? lerp(a.x, b.x, (y - a.y) / (b.y - a.y)) : std::max(a.x, b.x));
    }
    return x;
}

// Height of a section's upper surface (hood, roof, deck, fenders) at |x|.
float heightAtX(const Station& s, float x) {
    x = std::abs(x);
    float y = s.p[kSill].y;
    for (int i = kSill; i + 1 < kProfile; ++i) {
        const glm::vec2 a = s.p[static_cast<std::size_t>(i)], b = s.p[static_cast<std::size_t>(i + 1)];
        if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
        y = std::max(y, std::abs(a.x - b.x) > 1e-6f ? lerp(a.y, b.y, (x - a.x) / (b.x - a.x)) : std::max(a.y, b.y));
    }
    return y;
}

std::vector<float> stationsZ(const Lines& l, int detail) {
    std::vector<float> z;
    const int base = detail > 0 ? 12 : 24;
    for (int i = 0; i <= base; ++i) {
        const float u = -1.0f + 2.0f * static_cast<float>(i) / base;
        z.push_back(l.zc + l.half * std::sin(u * glm::half_pi<float>()));
    }
    const int arch = detail > 0 ? 2 : 4;
    for (float axle : {l.axleF, l.axleR}) {
        for (int k = -arch; k <= arch; ++k) z.push_back(axle + l.archR * 1.02f * static_cast<float>(k) / arch);
    }
    for (float c : {l.zWs, l.zRoofF, l.zRoofR, l.zRearBase, l.bPillar - 0.045f, l.bPillar + 0.045f}) {
        if (c > l.zR && c < l.zF) z.push_back(c);
    }
    // Close to the nose and the tail the outline turns fastest: both levels
    // keep the same sections there, so the ends round alike.
    for (float d : {0.012f, 0.04f}) {
        z.push_back(l.zF - d);
        z.push_back(l.zR + d);
    }
    std::sort(z.begin(), z.end());
    std::vector<float> out;
    const float gap = detail > 0 ? 0.05f : 0.03f;
    for (float v : z) {
        const bool nearEnd = v > l.zF - 0.05f || v < l.zR + 0.05f;
        if (out.empty() || v - out.back() > (nearEnd ? 0.008f : gap)) out.push_back(v);
    }
    out.front() = l.zR;
    out.back() = l.zF;
    return out;
}

// The body's outer surface, for laying trim on it.
class Surface {
public:
    Surface(const Lines& l, const CarBodyMeasures& m) : l_(l), m_(m) {
        // Sections every 4 mm over the last 0.7 m at each end.
        for (int i = 0; i < 175; ++i) {
            front_.push_back(stationAt(l, m, l.zF - 0.004f * static_cast<float>(i)));
            rear_.push_back(stationAt(l, m, l.zR + 0.004f * static_cast<float>(i)));
        }
    }

    // The nose (front) or the tail seen from ahead or behind: the first
    // point of the body at (x, y) along z.
    glm::vec3 end(bool front, float x, float y) const {
        const std::vector<Station>& v = front ? front_ : rear_;
        float before = 0.0f;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const float w = halfWidthAtHeight(v[i], y);
            if (w >= std::abs(x)) {
                if (i == 0) return {x, y, v[0].z};
                const float t = clamp01((std::abs(x) - before) / std::max(1e-5f, w - before));
                return {x, y, lerp(v[i - 1].z, v[i].z, t)};
            }
            before = std::max(0.0f, w);
        }
        return {x, y, v.back().z};
    }
    // The right (side +1) or left flank at (z, y).
    glm::vec3 flank(float side, float z, float y) const {
        const Station s = stationAt(l_, m_, z);
        return {side * std::max(0.0f, halfWidthAtHeight(s, y)), y, z};
    }
    // The upper surface (hood, roof, deck) at (x, z).
    glm::vec3 top(float x, float z) const { return {x, heightAtX(stationAt(l_, m_, z), x), z}; }

private:
    const Lines& l_;
    const CarBodyMeasures& m_;
    std::vector<Station> front_, rear_;
};

// A surface given by two parameters, with the way out of the body.
struct Sheet {
    std::function<glm::vec3(float, float)> at;
    glm::vec3 outward;
};

struct Frame {
    glm::vec3 p, n;
};

Frame frameAt(const Sheet& s, float a, float b) {
    const float e = 0.006f;
    const glm::vec3 p = s.at(a, b);
    glm::vec3 n = glm::cross(s.at(a + e, b) - s.at(a - e, b), s.at(a, b + e) - s.at(a, b - e));
    if (glm::dot(n, n) < 1e-12f) n = s.outward;
    n = glm::normalize(n);
    if (glm::dot(n, s.outward) < 0.0f) n = -n;
    return {p, n};
}

// The outline of a patch in a sheet's parameters: a superellipse (2 round,
// higher squarer), its outer end raised by `slant` per metre, taller there by
// `taper`, and narrower at its top by `flare`.
struct Outline {
    glm::vec2 centre, half;
    float exponent = 4.0f;
    float slant = 0.0f, taper = 0.0f, flare = 0.0f;
    float outwardSign = 1.0f;  // which way along the first parameter is "outer"
};

// A lamp, a grille or a plate: a patch of the sheet inside the outline,
// `proud` off the surface so it never fights it, in one colour.
void patch(MeshBuilder& b, const Sheet& s, const Outline& o, glm::u8vec4 color, float proud, int segments, bool ring) {
    auto at = [&](float r, float ang) {
        const float c = std::cos(ang), sn = std::sin(ang);
        const float u = std::copysign(std::pow(std::abs(c), 2.0f / o.exponent), c);
        const float v = std::copysign(std::pow(std::abs(sn), 2.0f / o.exponent), sn);
        const float outer = u * o.outwardSign;
        const float du = r * u * o.half.x * (1.0f - o.flare * v);
        const float dv = r * v * o.half.y * (1.0f + o.taper * outer);
        const Frame f = frameAt(s, o.centre.x + du, o.centre.y + dv + o.slant * r * outer * o.half.x);
        return b.vertex(f.p + proud * f.n, f.n, glm::vec2(0.0f), color);
    };
    const uint32_t mid = at(0.0f, 0.0f);
    std::vector<uint32_t> inner, outer;
    for (int k = 0; k < segments; ++k) {
        const float ang = glm::two_pi<float>() * static_cast<float>(k) / static_cast<float>(segments);
        if (ring) inner.push_back(at(0.55f, ang));
        outer.push_back(at(1.0f, ang));
    }
    for (int k = 0; k < segments; ++k) {
        const auto next = static_cast<std::size_t>((k + 1) % segments), at_ = static_cast<std::size_t>(k);
        if (ring) {
            b.triangle(mid, inner[at_], inner[next]);
            b.quad(inner[at_], outer[at_], outer[next], inner[next]);
        } else {
            b.triangle(mid, outer[at_], outer[next]);
        }
    }
}

// A thin line on a sheet from (a, b0) to (a, b1): a door's shut line, a pillar.
void strip(MeshBuilder& b, const Sheet& s, float a, float b0, float b1, float halfWidth, glm::u8vec4 color, float proud,
           int samples) {
    uint32_t prev[2] = {0, 0};
    for (int i = 0; i <= samples; ++i) {
        const float bb = lerp(b0, b1, static_cast<float>(i) / static_cast<float>(samples));
        uint32_t cur[2];
        for (int k = 0; k < 2; ++k) {
            const Frame f = frameAt(s, a + (k ? halfWidth : -halfWidth), bb);
            cur[k] = b.vertex(f.p + proud * f.n, f.n, glm::vec2(0.0f), color);
        }
        if (i > 0) b.quad(prev[0], prev[1], cur[1], cur[0]);
        prev[0] = cur[0];
        prev[1] = cur[1];
    }
}

// A box into a builder, turned by `turn` about y, in one colour; each face
// with its own normal (struts, end plates, the hidden tub).
void trimBox(MeshBuilder& b, glm::vec3 centre, glm::vec3 size, glm::u8vec4 color, float turn = 0.0f) {
    const glm::vec3 h = 0.5f * size;
    const glm::mat4 t = glm::rotate(glm::translate(glm::mat4(1.0f), centre), turn, glm::vec3(0, 1, 0));
    glm::vec3 c[8];
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 local((k & 1) ? h.x : -h.x, (k & 2) ? h.y : -h.y, (k & 4) ? h.z : -h.z);
        c[k] = glm::vec3(t * glm::vec4(local, 1.0f));
    }
    const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        const glm::vec3 n = glm::normalize(glm::vec3(t * glm::vec4(normals[f], 0.0f)));
        uint32_t v[4];
        for (int k = 0; k < 4; ++k) v[k] = b.vertex(c[faces[f][k]], n, glm::vec2(0.0f), color);
        b.quad(v[0], v[1], v[2], v[3]);
    }
}

// A wing's blade, a lip or a roof spoiler: an airfoil section (chord along
// z, `thick` high at its thickest) swept across x from -span to span, its
// trailing edge tilted up by `tilt` degrees; smooth round the section, flat
// ends.
void airfoil(MeshBuilder& b, glm::vec3 leading, float span, float chord, float thick, float tilt, int points,
             glm::u8vec4 color) {
    std::vector<glm::vec2> sec;  // (z, y), round from the trailing edge over the top and back under
    for (int i = 0; i < points; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(points);
        const float u = 0.5f * (1.0f - std::cos(a));  // 0 at the trailing edge, 1 at the leading edge
        const float x = 1.0f - u;                     // along the chord from the leading edge
        // A four-digit section's thickness, closed at the trailing edge; flatter underneath.
        const float t = 5.0f * thick *
                        (0.2969f * std::sqrt(x) - 0.1260f * x - 0.3516f * x * x + 0.2843f * x * x * x - 0.1036f * x * x * x * x);
        const float y = std::sin(a) > 0.0f ? t : -0.45f * t;
        sec.push_back({leading.z - x * chord, leading.y + y + std::tan(glm::radians(tilt)) * x * chord});
    }
    const int n = static_cast<int>(sec.size());
    std::vector<glm::vec2> nor(sec.size());
    for (int i = 0; i < n; ++i) {
        const glm::vec2 d = sec[static_cast<std::size_t>((i + 1) % n)] - sec[static_cast<std::size_t>((i + n - 1) % n)];
        glm::vec2 nn(-d.y, d.x);  // points out of a section going round counter-clockwise in (z, y)
        const glm::vec2 c(leading.z - 0.5f * chord, leading.y);
        if (glm::dot(nn, sec[static_cast<std::size_t>(i)] - c) < 0.0f) nn = -nn;
        nor[static_cast<std::size_t>(i)] = glm::length(nn) > 1e-6f ? glm::normalize(nn) : glm::vec2(0, 1);
    }
    std::vector<uint32_t> left, right;
    for (int i = 0; i < n; ++i) {
        const glm::vec2 p = sec[static_cast<std::size_t>(i)], q = nor[static_cast<std::size_t>(i)];
        left.push_back(b.vertex({leading.x - span, p.y, p.x}, {0.0f, q.y, q.x}, glm::vec2(0.0f), color));
        right.push_back(b.vertex({leading.x + span, p.y, p.x}, {0.0f, q.y, q.x}, glm::vec2(0.0f), color));
    }
    for (int i = 0; i < n; ++i) {
        const auto j = static_cast<std::size_t>((i + 1) % n), k = static_cast<std::size_t>(i);
        b.quad(left[k], left[j], right[j], right[k]);
    }
    for (float side : {-1.0f, 1.0f}) {
        std::vector<uint32_t> cap;
        for (const glm::vec2& p : sec) cap.push_back(b.vertex({leading.x + side * span, p.y, p.x}, {side, 0, 0}, glm::vec2(0.0f), color));
        for (int i = 1; i + 1 < n; ++i) b.triangle(cap[0], cap[static_cast<std::size_t>(i)], cap[static_cast<std::size_t>(i + 1)]);
    }
}

// A mirror's housing: a squashed sphere, radii along x, y, z, flat at its back.
void mirrorHousing(MeshBuilder& b, glm::vec3 centre, glm::vec3 radii, int around, int rings, glm::u8vec4 color) {
    std::vector<uint32_t> grid;
    for (int r = 0; r <= rings; ++r) {
        const float lat = glm::pi<float>() * (static_cast<float>(r) / static_cast<float>(rings) - 0.5f);
        for (int k = 0; k <= around; ++k) {
            const float lon = glm::two_pi<float>() * static_cast<float>(k) / static_cast<float>(around);
            const glm::vec3 unit(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
            // The back half pressed nearly flat, like a mirror's glass side.
            const glm::vec3 size = unit.z < 0.0f ? glm::vec3(radii.x, radii.y, 0.3f * radii.z) : radii;
            grid.push_back(b.vertex(centre + unit * size, glm::normalize(unit / size), glm::vec2(0.0f), color));
        }
    }
    for (int r = 0; r < rings; ++r) {
        for (int k = 0; k < around; ++k) {
            auto at = [&](int rr, int kk) { return grid[static_cast<std::size_t>(rr * (around + 1) + kk)]; };
            b.quad(at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1));
        }
    }
}

// An exhaust tip: a metal tube along z ending at `tip`, dark inside.
void exhaustTip(MeshBuilder& b, glm::vec3 tip, float radius, int segments) {
    const glm::u8vec4 metal(185, 185, 190, 255), soot(14, 14, 16, 255);
    const MeshBuilder::ProfilePoint profile[] = {
        {-0.10f, radius, 0.0f, 1.0f, metal}, {0.0f, radius, 0.0f, 1.0f, metal},
        {0.0f, radius, 1.0f, 0.0f, metal},   {0.0f, radius * 0.78f, 1.0f, 0.0f, metal},
        {0.0f, radius * 0.78f, 0.0f, -1.0f, soot}, {-0.06f, radius * 0.78f, 0.0f, -1.0f, soot},
    };
    MeshBuilder tube;
    tube.lathe(profile, 6, segments);
    // The lathe turns about x; turned a quarter about y the tube reaches
    // forward under the bumper from its tip.
    b.append(tube, glm::rotate(glm::translate(glm::mat4(1.0f), tip), glm::half_pi<float>(), glm::vec3(0, 1, 0)));
}

}  // namespace

int CarBodyMeshes::triangles() const {
    int n = 0;
    for (const auto* mesh : {paint.get(), glass.get(), trim.get()}) n += mesh ? mesh->triangleCount() : 0;
    return n;
}

CarBodyMeshes makeCarBodyMeshes(const CarBodyMeasures& m, int detail) {
    const Lines l = linesOf(m);
    const bool fine = detail <= 0;
    std::vector<Station> st;
    for (float z : stationsZ(l, detail)) st.push_back(stationAt(l, m, z));
    const int n = static_cast<int>(st.size());
    std::vector<int> profile;
    if (fine) {
        for (int i = 0; i < kProfile; ++i) profile.push_back(i);
    } else {
        profile.assign(std::begin(kCoarseProfile), std::end(kCoarseProfile));
    }
    const int half = static_cast<int>(profile.size());
    const int ring = 2 * half - 1;  // both halves, the centre points shared

    // k: 0..ring-1 going round from the bottom centre on the left, over the
    // roof, down the right side to the bottom centre again.
    auto pointOf = [&](int k) { return profile[static_cast<std::size_t>(k < half ? k : 2 * (half - 1) - k)]; };
    auto position = [&](int i, int k) {
        const glm::vec2 p = st[static_cast<std::size_t>(i)].p[static_cast<std::size_t>(pointOf(k))];
        return glm::vec3(k < half ? -p.x : p.x, p.y, st[static_cast<std::size_t>(i)].z);
    };
    std::vector<glm::vec3> pos(static_cast<std::size_t>(n * ring)), nor(static_cast<std::size_t>(n * ring));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < ring; ++k) pos[static_cast<std::size_t>(i * ring + k)] = position(i, k);
    }
    // Smooth normals from the neighbours along and around. The grid runs
    // the same way everywhere, so one sign turns every normal outward: the
    // one that points the roof's centre up (a fender hump's inner slope
    // faces the middle of the car, so no test against the middle would do).
    auto rawNormal = [&](int i, int k) {
        const glm::vec3 along = pos[static_cast<std::size_t>(std::min(n - 1, i + 1) * ring + k)] -
                                pos[static_cast<std::size_t>(std::max(0, i - 1) * ring + k)];
        const glm::vec3 around = pos[static_cast<std::size_t>(i * ring + std::min(ring - 1, k + 1))] -
                                 pos[static_cast<std::size_t>(i * ring + std::max(0, k - 1))];
        return glm::cross(around, along);
    };
    const float sign = rawNormal(n / 2, half - 1).y < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < ring; ++k) {
            glm::vec3 nn = sign * rawNormal(i, k);
            const glm::vec3 p = pos[static_cast<std::size_t>(i * ring + k)];
            // The nose's and the tail's last sections close to a line: they face along the car.
            if (i == 0 || i == n - 1 || glm::dot(nn, nn) < 1e-10f) {
                nn = glm::vec3(0.0f, 0.0f, i == 0 ? -1.0f : 1.0f);
                if (i != 0 && i != n - 1) nn = p - glm::vec3(0.0f, 0.5f * (l.sill + l.roof), p.z);
            }
            nor[static_cast<std::size_t>(i * ring + k)] = glm::normalize(nn);
        }
    }

    MeshBuilder paint, glass, trim;
    auto put = [&](MeshBuilder& b, int i, int k) {
        const std::size_t at = static_cast<std::size_t>(i * ring + k);
        return b.vertex(pos[at], nor[at]);
    };
    const bool fourDoors = l.fourDoors;
    const float bPillar = l.bPillar;
    // The side windows end before the rear pillar on a car with a boot.
    const float sideGlassEnd = l.hatch ? l.zRearBase + 0.1f : l.zRoofR - 0.06f;
    for (int i = 0; i + 1 < n; ++i) {
        const Station &a = st[static_cast<std::size_t>(i)], &b = st[static_cast<std::size_t>(i + 1)];
        const float slope = std::abs(a.top - b.top) / std::max(0.01f, b.z - a.z);
        const float zMid = 0.5f * (a.z + b.z);
        const bool cabin = zMid < l.zWs && zMid > l.zRearBase - (l.hatch ? 0.0f : 0.02f);
        for (int k = 0; k + 1 < ring; ++k) {
            const int lo = std::min(pointOf(k), pointOf(k + 1)), hi = std::max(pointOf(k), pointOf(k + 1));
            bool isGlass = false;
            if (cabin && lo >= kGlassFoot && hi <= kGlassTop && a.green > 0.1f && b.green > 0.1f && zMid > sideGlassEnd) {
                isGlass = std::abs(zMid - bPillar) > 0.045f;
            }
            if (cabin && lo >= kRoofRail && slope > 0.35f) isGlass = true;
            MeshBuilder& to = isGlass ? glass : paint;
            to.quad(put(to, i, k), put(to, i + 1, k), put(to, i + 1, k + 1), put(to, i, k + 1));
        }
    }

    // Trim, laid on the surface.
    const Surface surface(l, m);
    const Sheet nose{[&](float x, float y) { return surface.end(true, x, y); }, {0, 0, 1}};
    const Sheet tail{[&](float x, float y) { return surface.end(false, x, y); }, {0, 0, -1}};
    const glm::u8vec4 lens(236, 238, 240, 255), bright(255, 253, 246, 255), red(205, 14, 12, 255),
        dark(20, 20, 23, 255), bezel(34, 34, 38, 255), metal(170, 170, 176, 255), amber(242, 138, 18, 255),
        plate(222, 222, 212, 255), seam(26, 26, 30, 255);
    const int seg = fine ? 14 : 8, small = fine ? 10 : 6;
    const float W0 = 0.5f * m.width;
    const float lampY = l.nose - 0.10f;
    // Past this the nose turns into the flanks: patches laid along z would
    // stretch there.
    const float faceEdge = 0.86f * W0;

    // A lamp lens on a sheet of the body, with a bezel round it on the near body.
    auto bezelledLens = [&](const Sheet& sheet, const Outline& o, float bezelGrow, glm::u8vec4 color) {
        if (fine) {
            Outline rim = o;
            rim.half += glm::vec2(bezelGrow);
            patch(trim, sheet, rim, bezel, 0.003f, seg, false);
        }
        patch(trim, sheet, o, color, 0.006f, seg, fine);
    };

    // Head lamps.
    float lampInner = 0.5f * W0;  // inner edge of the lamps, where the grille may reach
    float indicatorY = lampY - 0.07f;
    for (float side : {-1.0f, 1.0f}) {
        auto lamp = [&](float cx, float cy, float hx, float hy, float exponent, float slant, float taper) {
            bezelledLens(nose, {{side * cx, cy}, {hx, hy}, exponent, slant, taper, 0.0f, side}, 0.012f, lens);
            lampInner = std::min(lampInner, cx - hx);
        };
        switch (m.lamps) {
            case CarBodyMeasures::Lamps::Slim: {
                const float hx = std::min(0.18f, 0.24f * W0), cx = faceEdge - hx;
                lamp(cx, lampY, hx, 0.036f, 3.2f, 0.14f, 0.35f);
                if (fine) patch(trim, nose, {{side * (cx + 0.35f * hx), lampY + 0.01f}, {0.03f, 0.02f}, 2.0f}, bright, 0.009f, small, false);
                indicatorY = lampY - 0.065f;
                break;
            }
            case CarBodyMeasures::Lamps::Square: {
                const float hx = std::min(0.15f, 0.2f * W0), cx = faceEdge - hx;
                lamp(cx, lampY - 0.01f, hx, 0.058f, 7.0f, 0.0f, 0.0f);
                if (fine) {
                    for (float dx : {-0.45f, 0.4f}) {
                        patch(trim, nose, {{side * (cx + dx * hx), lampY - 0.01f}, {0.036f, 0.036f}, 2.0f}, bright, 0.009f, small, false);
                    }
                }
                indicatorY = lampY - 0.09f;
                break;
            }
            case CarBodyMeasures::Lamps::Round: {
                const float outer = faceEdge - 0.072f;
                lamp(outer, lampY, 0.072f, 0.072f, 2.0f, 0.0f, 0.0f);
                lamp(outer - 0.165f, lampY, 0.06f, 0.06f, 2.0f, 0.0f, 0.0f);
                if (fine) {
                    patch(trim, nose, {{side * outer, lampY}, {0.028f, 0.028f}, 2.0f}, bright, 0.009f, small, false);
                    patch(trim, nose, {{side * (outer - 0.165f), lampY}, {0.024f, 0.024f}, 2.0f}, bright, 0.009f, small, false);
                }
                indicatorY = lampY - 0.095f;
                break;
            }
            case CarBodyMeasures::Lamps::Popup: {
                // Lamp lids shut on the hood (a seam round each), and clear
                // lamps low in the bumper.
                const float hx = 0.15f, hz = 0.1f, zLid = l.zF - 0.36f;
                const float cx = std::min(faceEdge - hx, 0.84f * halfWidthAt(l, m, zLid + hz) - hx);
                const Sheet along{[&](float x, float z) { return surface.top(x, z); }, {0, 1, 0}};
                const Sheet across{[&](float z, float x) { return surface.top(x, z); }, {0, 1, 0}};
                for (float dx : {-hx, hx}) strip(trim, along, side * cx + dx, zLid - hz, zLid + hz, 0.003f, seam, 0.003f, 4);
                for (float dz : {-hz, hz}) strip(trim, across, zLid + dz, side * cx - hx, side * cx + hx, 0.003f, seam, 0.003f, 4);
                lamp(faceEdge - 0.12f, lampY - 0.06f, 0.12f, 0.022f, 6.0f, 0.0f, 0.0f);
                indicatorY = lampY - 0.06f;
                break;
            }
        }
        // Indicators round the nose's corner and on the front fender behind
        // the arch; red markers round the tail's corners.
        const Sheet flank{[&, side](float z, float y) { return surface.flank(side, z, y); }, {side, 0, 0}};
        patch(trim, flank, {{l.zF - 0.17f, indicatorY}, {0.055f, 0.017f}, 4.0f}, amber, 0.005f, small, false);
        patch(trim, flank, {{l.zR + 0.17f, l.deck - 0.1f}, {0.045f, 0.014f}, 4.0f}, red, 0.005f, small, false);
        const float repeaterZ = l.axleF - l.archR - 0.055f;
        patch(trim, flank, {{repeaterZ, beltAt(l, m, repeaterZ) - 0.13f}, {0.035f, 0.011f}, 3.0f}, amber, 0.004f, small, false);
    }

    // Grille, and the intake low in the bumper.
    const float grilleHalf = std::clamp(lampInner - 0.05f, 0.08f, 0.34f);
    switch (m.grille) {
        case CarBodyMeasures::Grille::Wide:
            patch(trim, nose, {{0.0f, lampY - 0.005f}, {grilleHalf, 0.042f}, 5.0f, 0.0f, 0.0f, 0.12f}, dark, 0.004f, seg, fine);
            if (fine) {
                for (float dy : {-0.014f, 0.014f}) {
                    patch(trim, nose, {{0.0f, lampY - 0.005f + dy}, {0.92f * grilleHalf, 0.0045f}, 10.0f}, metal, 0.007f, small, false);
                }
            }
            break;
        case CarBodyMeasures::Grille::Twin:
            for (float side : {-1.0f, 1.0f}) {
                const Outline kidney{{side * 0.078f, lampY - 0.01f}, {0.06f, 0.06f}, 3.0f, 0.0f, 0.0f, 0.15f};
                Outline surround = kidney;
                surround.half += glm::vec2(0.012f);
                patch(trim, nose, surround, metal, 0.003f, seg, false);
                patch(trim, nose, kidney, dark, 0.006f, seg, fine);
            }
            break;
        case CarBodyMeasures::Grille::Slot:
            patch(trim, nose, {{0.0f, lampY + 0.005f}, {std::min(grilleHalf, 0.28f), 0.014f}, 6.0f}, dark, 0.004f, seg, false);
            break;
        case CarBodyMeasures::Grille::Mouth:
            break;  // the intake below is the mouth
    }
    const bool mouth = m.grille == CarBodyMeasures::Grille::Mouth;
    const float intakeY = l.sill + (mouth ? 0.17f : 0.14f);
    patch(trim, nose, {{0.0f, intakeY}, {(mouth ? 0.62f : 0.44f) * W0, mouth ? 0.075f : 0.042f}, 4.0f, 0.0f, 0.0f, -0.14f}, dark,
          0.004f, seg, fine);

    // Tail lamps, the plate, the exhaust.
    const float tailY = l.deck - 0.095f;
    for (float side : {-1.0f, 1.0f}) {
        auto tailLamp = [&](float cx, float cy, float hx, float hy, float exponent, float slant, float taper, glm::u8vec4 color) {
            bezelledLens(tail, {{side * cx, cy}, {hx, hy}, exponent, slant, taper, 0.0f, side}, 0.01f, color);
        };
        switch (m.tailLamps) {
            case CarBodyMeasures::TailLamps::Wrap: {
                const float hx = std::min(0.17f, 0.22f * W0), cx = 0.88f * W0 - hx;
                tailLamp(cx, tailY, hx, 0.04f, 3.0f, 0.1f, 0.35f, red);
                if (fine) patch(trim, tail, {{side * (cx - 0.55f * hx), tailY - 0.006f}, {0.035f, 0.016f}, 4.0f}, lens, 0.009f, small, false);
                break;
            }
            case CarBodyMeasures::TailLamps::Bar:
                if (side > 0.0f) patch(trim, tail, {{0.0f, tailY + 0.01f}, {0.8f * W0, 0.018f}, 10.0f}, red, 0.006f, seg, false);
                tailLamp(0.87f * W0 - 0.11f, tailY + 0.01f, 0.11f, 0.034f, 6.0f, 0.0f, 0.0f, red);
                break;
            case CarBodyMeasures::TailLamps::Round:
                tailLamp(0.87f * W0 - 0.055f, tailY, 0.055f, 0.055f, 2.0f, 0.0f, 0.0f, red);
                tailLamp(0.87f * W0 - 0.2f, tailY, 0.055f, 0.055f, 2.0f, 0.0f, 0.0f, red);
                if (fine) patch(trim, tail, {{side * (0.87f * W0 - 0.2f), tailY}, {0.02f, 0.02f}, 2.0f}, lens, 0.009f, small, false);
                break;
            case CarBodyMeasures::TailLamps::Square: {
                const float hx = std::min(0.14f, 0.18f * W0), cx = 0.87f * W0 - hx;
                tailLamp(cx, tailY - 0.01f, hx, 0.062f, 7.0f, 0.0f, 0.0f, red);
                if (fine) patch(trim, tail, {{side * cx, tailY + 0.036f}, {0.9f * hx, 0.014f}, 8.0f}, amber, 0.009f, small, false);
                break;
            }
        }
    }
    const float plateY = std::max(l.sill + 0.2f, tailY - 0.15f);
    if (fine) patch(trim, tail, {{0.0f, plateY}, {0.2f, 0.062f}, 10.0f}, dark, 0.003f, small, false);
    patch(trim, tail, {{0.0f, plateY}, {0.18f, 0.05f}, 10.0f}, plate, 0.006f, small, false);
    const bool twinExhaust = m.flares > 0.015f || m.width >= 1.85f;
    for (float side : twinExhaust ? std::vector<float>{-1.0f, 1.0f} : std::vector<float>{1.0f}) {
        const float x = side * 0.36f * W0, y = l.sill + 0.075f;
        exhaustTip(trim, surface.end(false, x, y + 0.07f) + glm::vec3(0.0f, -0.07f, -0.03f), 0.036f, fine ? 12 : 6);
    }

    // The dark tub behind the arches, inboard of the tyres.
    const float inner = std::max(0.2f, 0.5f * m.track - 0.5f * 0.7f * m.wheelRadius - 0.04f);
    const float tubTop = std::min(l.belt - 0.02f, l.nose - 0.06f);
    trimBox(trim, {0.0f, 0.5f * (l.sill + tubTop), 0.5f * (l.zF + l.zR)}, {2.0f * inner, tubTop - l.sill, (l.zF - l.zR) - 0.5f},
            dark);

    for (float side : {-1.0f, 1.0f}) {
        const Sheet flank{[&, side](float z, float y) { return surface.flank(side, z, y); }, {side, 0, 0}};
        // A black pillar between the side windows.
        if (l.zRoofF - l.zRoofR > 0.4f) {
            const Station s = stationAt(l, m, bPillar);
            strip(trim, flank, bPillar, s.p[kGlassFoot].y, s.p[kGlassTop].y, 0.05f, dark, 0.004f, fine ? 4 : 2);
        }
        // Door shut lines and handles.
        if (fine) {
            const float front = std::min(l.zWs - 0.03f, l.axleF - l.archR - 0.12f);
            std::vector<float> edges{front};
            const float rearLimit = l.axleR + l.archR + 0.06f;
            if (fourDoors) {
                edges.push_back(bPillar + 0.02f);
                edges.push_back(std::max(rearLimit, l.zRoofR - 0.02f));
            } else {
                edges.push_back(std::max(rearLimit, bPillar + 0.06f));
            }
            for (std::size_t d = 0; d < edges.size(); ++d) {
                const float z = edges[d];
                const Station s = stationAt(l, m, z);
                strip(trim, flank, z, s.bottom + 0.05f, s.belt - 0.01f, 0.0025f, seam, 0.003f, 6);
                if (d > 0) {
                    patch(trim, flank, {{z + 0.13f, s.belt - 0.075f}, {0.05f, 0.011f}, 6.0f}, seam, 0.004f, 8, false);
                }
            }
        }
        // Mirrors on the doors, in the paint.
        const float zm = l.zWs - 0.14f;
        const Station s = stationAt(l, m, zm);
        const float y = s.belt + 0.07f, x = side * (halfWidthAtHeight(s, s.belt + 0.02f) + 0.06f);
        mirrorHousing(paint, {x, y, zm}, {0.085f, 0.05f, 0.06f}, fine ? 10 : 6, fine ? 5 : 3, glm::u8vec4(255));
    }

    // Spoilers.
    const float tailTop = topAt(l, m, l.zR + 0.1f);
    const int foil = fine ? 14 : 8;
    switch (m.spoiler) {
        case CarBodyMeasures::Spoiler::Lip:
            airfoil(paint, {0.0f, tailTop + 0.012f, l.zR + 0.2f}, 0.65f * W0, 0.14f, 0.022f, 12.0f, foil, glm::u8vec4(255));
            break;
        case CarBodyMeasures::Spoiler::Wing: {
            const float y = tailTop + 0.24f, z = l.zR + 0.34f;
            airfoil(paint, {0.0f, y, z}, 0.9f * W0, 0.28f, 0.035f, 8.0f, foil, glm::u8vec4(255));
            for (float side : {-1.0f, 1.0f}) {
                trimBox(paint, {side * 0.62f * W0, 0.5f * (y + tailTop), z - 0.12f}, {0.03f, y - tailTop, 0.1f}, glm::u8vec4(255));
                trimBox(paint, {side * 0.9f * W0, y + 0.02f, z - 0.14f}, {0.015f, 0.13f, 0.32f}, glm::u8vec4(255));
            }
            break;
        }
        case CarBodyMeasures::Spoiler::Roof:
            airfoil(paint, {0.0f, l.roof - 0.005f, l.zRoofR - 0.02f}, 0.7f * m.cabinWidth * W0, 0.2f, 0.025f, -6.0f, foil,
                    glm::u8vec4(255));
            break;
        case CarBodyMeasures::Spoiler::Ducktail:
        case CarBodyMeasures::Spoiler::None:
            break;
    }

    CarBodyMeshes out;
    out.paint = paint.build("CarBody");
    out.glass = glass.build("CarGlass");
    out.trim = trim.build("CarTrim");
    return out;
}

}  // namespace cs
