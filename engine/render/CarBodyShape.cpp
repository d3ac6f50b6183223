#include "engine/render/CarBodyShape.h"

#include "engine/render/MeshBuilder_internal.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace cs {

namespace {

constexpr int kProfile = 11;  // points of a half section, bottom centre to roof centre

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
    bool hatch;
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
    l.nose = l.belt - std::clamp(0.08f + 0.05f * (1.0f - m.windscreenRake / 40.0f), 0.05f, 0.2f);
    l.hatch = m.bootLength <= 0.01f;
    l.deck = l.belt + (l.hatch ? 0.0f : 0.03f);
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
    // A short car keeps a tail behind its rear window.
    const float tailEnd = l.zR + (l.hatch ? 0.04f : std::max(0.18f, m.bootLength * 0.5f));
    if (l.zRearBase < tailEnd) {
        const float shift = tailEnd - l.zRearBase;
        l.zRearBase += shift;
        l.zRoofR = std::min(l.zRoofR + shift, l.zRoofF - 0.25f);
    }
    return l;
}

float topOfProfile(const Lines& l, const CarBodyMeasures& m, float z);

// Height of the top surface (hood, windscreen, roof, rear window, deck).
float topAt(const Lines& l, const CarBodyMeasures& m, float z) {
    // The nose and the tail round over: the top drops in the last few centimetres.
    const float edge = 0.16f;
    float drop = 0.0f;
    if (z > l.zF - edge) drop = 0.09f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - std::pow((z - (l.zF - edge)) / edge, 2.0f))));
    if (z < l.zR + edge) drop = 0.06f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - std::pow(((l.zR + edge) - z) / edge, 2.0f))));
    return topOfProfile(l, m, z) - drop;
}

float topOfProfile(const Lines& l, const CarBodyMeasures& m, float z) {
    if (z >= l.zWs) return lerp(l.belt + 0.02f, l.nose, smooth((z - l.zWs) / (l.zF - l.zWs)) * 0.7f +
                                                           0.3f * clamp01((z - l.zWs) / (l.zF - l.zWs)));
    if (z >= l.zRoofF) {
        const float t = (l.zWs - z) / std::max(0.01f, l.zWs - l.zRoofF);
        return lerp(l.belt + 0.02f, l.roof, t * (1.25f - 0.25f * t));  // eases into the roof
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
    // A rounded rectangle in plan: full width in the middle, closing at the ends.
    const float t = std::min(1.0f, std::abs(z - l.zc) / l.half);
    const float p = 5.0f;
    float w = 0.5f * m.width * std::pow(std::max(0.0f, 1.0f - std::pow(t, p)), 1.0f / p);
    for (float axle : {l.axleF, l.axleR}) {
        const float d = std::abs(z - axle) / (l.archR * 1.5f);
        if (d < 1.0f) w += m.flares * 0.5f * (1.0f + std::cos(glm::pi<float>() * d)) * (w / (0.5f * m.width));
    }
    return w;
}

struct Station {
    float z, top, bottom, w, belt, green;
    std::array<glm::vec2, kProfile> p;  // (x, y), x >= 0
};

Station stationAt(const Lines& l, const CarBodyMeasures& m, float z) {
    Station s{};
    s.z = z;
    s.w = halfWidthAt(l, m, z);
    s.top = topAt(l, m, z);
    s.bottom = std::min(bottomAt(l, z, m.wheelRadius), s.top - 0.08f);
    const float belt = std::min(l.belt + 0.015f * clamp01((l.zc - z) / l.half), s.top - 0.01f);
    s.belt = std::max(belt, s.bottom + 0.04f);
    const float W = s.w;
    const float lower = s.belt - s.bottom;
    s.green = std::max(0.0f, s.top - s.belt - 0.02f);
    const float roofW = 0.5f * m.width * m.cabinWidth * std::min(1.0f, W / (0.5f * m.width) + 0.05f);
    const float glassW = lerp(0.90f * W, roofW, clamp01(s.green / 0.3f));
    const float crown = 0.012f + 0.02f * clamp01(1.0f - s.green / 0.2f);
    s.p = {{
        {0.0f, s.bottom},
        {0.86f * W, s.bottom},
        {0.98f * W, s.bottom + 0.12f * lower},
        {W, s.bottom + 0.45f * lower},
        {0.985f * W, s.belt - 0.3f * std::min(0.1f, lower)},
        {0.945f * W, s.belt},
        {0.91f * W, s.belt + 0.02f},
        {glassW, s.belt + 0.02f + 0.80f * s.green},
        {0.93f * glassW, s.belt + 0.02f + 0.96f * s.green},
        {0.5f * glassW, s.top + 0.7f * crown},
        {0.0f, s.top + crown},
    }};
    return s;
}

std::vector<float> stationsZ(const Lines& l) {
    std::vector<float> z;
    const int base = 24;
    for (int i = 0; i <= base; ++i) {
        const float u = -1.0f + 2.0f * static_cast<float>(i) / base;
        z.push_back(l.zc + l.half * std::sin(u * glm::half_pi<float>()));
    }
    for (float axle : {l.axleF, l.axleR}) {
        for (int k = -4; k <= 4; ++k) z.push_back(axle + l.archR * 1.02f * static_cast<float>(k) / 4.0f);
    }
    for (float c : {l.zWs, l.zRoofF, l.zRoofR, l.zRearBase}) {
        if (c > l.zR && c < l.zF) z.push_back(c);
    }
    std::sort(z.begin(), z.end());
    std::vector<float> out;
    for (float v : z) {
        if (out.empty() || v - out.back() > 0.03f) out.push_back(v);
    }
    out.front() = l.zR;
    out.back() = l.zF;
    return out;
}

// A box into a builder, turned by `turn` about y, in one colour; each face
// with its own normal.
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

// A flat disc facing along `normal` (round lamps).
void trimDisc(MeshBuilder& b, glm::vec3 centre, glm::vec3 normal, float radius, glm::u8vec4 color) {
    const glm::vec3 a = glm::normalize(glm::cross(normal, glm::vec3(0, 1, 0)));
    const glm::vec3 c = glm::cross(a, normal);
    const uint32_t mid = b.vertex(centre, normal, glm::vec2(0.0f), color);
    const int n = 10;
    std::vector<uint32_t> ring;
    for (int k = 0; k <= n; ++k) {
        const float ang = glm::two_pi<float>() * static_cast<float>(k) / n;
        ring.push_back(b.vertex(centre + radius * (std::cos(ang) * a + std::sin(ang) * c), normal, glm::vec2(0.0f), color));
    }
    for (int k = 0; k < n; ++k) b.triangle(mid, ring[k], ring[k + 1]);
}

}  // namespace

CarBodyMeshes makeCarBodyMeshes(const CarBodyMeasures& m) {
    const Lines l = linesOf(m);
    std::vector<Station> st;
    for (float z : stationsZ(l)) st.push_back(stationAt(l, m, z));
    const int n = static_cast<int>(st.size());
    const int ring = 2 * kProfile - 1;  // both halves, the centre points shared

    // Positions of the full grid: side -1 from the roof centre down, then +1 up.
    auto position = [&](int i, int k) {
        const Station& s = st[static_cast<std::size_t>(i)];
        // k: 0..ring-1 going round from the bottom centre on the left, over the roof, to the right.
        int idx;
        float side;
        if (k < kProfile) {
            idx = k;
            side = -1.0f;
        } else {
            idx = 2 * (kProfile - 1) - k;
            side = 1.0f;
        }
        const glm::vec2 p = s.p[static_cast<std::size_t>(idx)];
        return glm::vec3(side * p.x, p.y, s.z);
    };
    std::vector<glm::vec3> pos(static_cast<std::size_t>(n * ring)), nor(static_cast<std::size_t>(n * ring));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < ring; ++k) pos[static_cast<std::size_t>(i * ring + k)] = position(i, k);
    }
    // Smooth normals from the neighbours along and around.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < ring; ++k) {
            const glm::vec3 along = pos[static_cast<std::size_t>(std::min(n - 1, i + 1) * ring + k)] -
                                    pos[static_cast<std::size_t>(std::max(0, i - 1) * ring + k)];
            const glm::vec3 around = pos[static_cast<std::size_t>(i * ring + std::min(ring - 1, k + 1))] -
                                     pos[static_cast<std::size_t>(i * ring + std::max(0, k - 1))];
            glm::vec3 nn = glm::cross(around, along);
            const glm::vec3 p = pos[static_cast<std::size_t>(i * ring + k)];
            // Outward: away from the car's middle line at that height.
            const glm::vec3 out = p - glm::vec3(0.0f, 0.5f * (l.sill + l.roof) * 0.8f, std::clamp(p.z, l.zR + 0.5f, l.zF - 0.5f));
            if (glm::dot(nn, nn) < 1e-10f) nn = out;
            if (glm::dot(nn, out) < 0.0f) nn = -nn;
            nor[static_cast<std::size_t>(i * ring + k)] = glm::normalize(nn);
        }
    }

    MeshBuilder paint, glass, trim;
    auto put = [&](MeshBuilder& b, int i, int k) {
        const std::size_t at = static_cast<std::size_t>(i * ring + k);
        return b.vertex(pos[at], nor[at]);
    };
    const float bPillar = lerp(l.zRoofF, l.zRoofR, m.bootLength > 0.01f && m.roofLength > 1.2f ? 0.55f : 0.7f);
    for (int i = 0; i + 1 < n; ++i) {
        const Station &a = st[static_cast<std::size_t>(i)], &b = st[static_cast<std::size_t>(i + 1)];
        const float slope = std::abs(a.top - b.top) / std::max(0.01f, b.z - a.z);
        const float zMid = 0.5f * (a.z + b.z);
        const bool cabin = zMid < l.zWs && zMid > l.zRearBase - (l.hatch ? 0.0f : 0.02f);
        for (int k = 0; k + 1 < ring; ++k) {
            const int idx = k < kProfile - 1 ? k : 2 * (kProfile - 1) - k - 1;  // the half-profile band
            bool isGlass = false;
            if (cabin && idx == 6 && a.green > 0.1f && b.green > 0.1f) isGlass = std::abs(zMid - bPillar) > 0.05f;
            if (cabin && (idx == 8 || idx == 9) && slope > 0.35f) isGlass = true;
            MeshBuilder& to = isGlass ? glass : paint;
            to.quad(put(to, i, k), put(to, i + 1, k), put(to, i + 1, k + 1), put(to, i, k + 1));
        }
    }

    // Trim. The lamps sit on the nose and the tail, a little proud of them.
    const glm::u8vec4 lamp(250, 248, 236, 255), tail(225, 20, 16, 255), dark(20, 20, 23, 255), metal(170, 170, 175, 255),
        amber(240, 140, 20, 255);
    const float W0 = 0.5f * m.width;
    auto surfaceZ = [&](float x, bool front) {
        // The z at which the plan outline reaches |x|.
        float z = front ? l.zF : l.zR;
        const float step = 0.01f * (front ? -1.0f : 1.0f);
        for (int k = 0; k < 200 && halfWidthAt(l, m, z) < std::abs(x); ++k) z += step;
        return z;
    };
    const float lampY = l.nose - 0.15f, lampX = 0.62f * W0;
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * lampX;
        const float zf = surfaceZ(x, true) + 0.005f;
        const float turn = -side * 0.45f * (1.0f - halfWidthAt(l, m, zf - 0.1f) / W0) * 3.0f;
        switch (m.lamps) {
            case CarBodyMeasures::Lamps::Slim:
                trimBox(trim, {x, lampY + 0.02f, zf - 0.02f}, {0.36f, 0.06f, 0.05f}, lamp, turn);
                break;
            case CarBodyMeasures::Lamps::Square:
                trimBox(trim, {x, lampY, zf - 0.02f}, {0.30f, 0.12f, 0.05f}, lamp, turn);
                break;
            case CarBodyMeasures::Lamps::Round:
                trimDisc(trim, {x, lampY, zf + 0.004f}, {0, 0, 1}, 0.075f, lamp);
                trimDisc(trim, {side * (lampX - 0.18f), lampY, surfaceZ(side * (lampX - 0.18f), true) + 0.004f}, {0, 0, 1}, 0.06f, lamp);
                break;
            case CarBodyMeasures::Lamps::Popup:
                // Closed lamp lids (their seams on the hood) and indicators in the bumper.
                for (float dz : {0.2f, 0.42f}) {
                    trimBox(trim, {x, topAt(l, m, zf - dz) + 0.004f, zf - dz}, {0.34f, 0.008f, 0.012f}, dark);
                }
                trimBox(trim, {x, lampY - 0.06f, surfaceZ(x, true) - 0.015f}, {0.26f, 0.05f, 0.04f}, amber, turn);
                break;
        }
        // Tail lamps, and the exhaust.
        const float zr = surfaceZ(x, false) - 0.005f;
        trimBox(trim, {x, l.deck - 0.1f, zr + 0.02f}, {m.lamps == CarBodyMeasures::Lamps::Slim ? 0.5f : 0.34f, 0.09f, 0.05f},
                tail, side * 0.2f);
    }
    // Grille and lower intake across the nose.
    trimBox(trim, {0.0f, lampY, surfaceZ(0.3f * W0, true) - 0.015f}, {0.55f * W0, 0.09f, 0.04f}, dark);
    trimBox(trim, {0.0f, l.sill + 0.13f, surfaceZ(0.45f * W0, true) - 0.01f}, {0.9f * W0, 0.08f, 0.05f}, dark);
    trimBox(trim, {0.35f * W0, l.sill + 0.06f, l.zR + 0.06f}, {0.09f, 0.07f, 0.16f}, metal);
    // The dark tub behind the arches, inboard of the tyres.
    const float inner = std::max(0.2f, 0.5f * m.track - 0.5f * 0.7f * m.wheelRadius - 0.04f);
    trimBox(trim, {0.0f, 0.5f * (l.sill + l.belt), 0.5f * (l.zF + l.zR)},
            {2.0f * inner, l.belt - l.sill - 0.04f, (l.zF - l.zR) - 0.5f}, dark);
    // A black pillar between the side windows.
    if (l.zRoofF - l.zRoofR > 0.4f) {
        for (float side : {-1.0f, 1.0f}) {
            const Station s = stationAt(l, m, bPillar);
            const glm::vec2 p0 = s.p[6], p1 = s.p[7];
            const glm::vec3 c(side * 0.5f * (p0.x + p1.x) + side * 0.004f, 0.5f * (p0.y + p1.y), bPillar);
            trimBox(trim, c, {0.02f, glm::distance(p0, p1), 0.09f}, dark);
        }
    }

    // Mirrors on the doors, in the paint.
    for (float side : {-1.0f, 1.0f}) {
        const Station s = stationAt(l, m, l.zWs - 0.12f);
        trimBox(paint, {side * (0.93f * s.w + 0.05f), s.belt + 0.07f, l.zWs - 0.14f}, {0.1f, 0.08f, 0.12f}, glm::u8vec4(255),
                side * 0.2f);
    }
    // Spoilers.
    const float tailTop = topAt(l, m, l.zR + 0.1f);
    switch (m.spoiler) {
        case CarBodyMeasures::Spoiler::Lip:
            trimBox(paint, {0.0f, tailTop + 0.02f, l.zR + 0.14f}, {1.3f * W0, 0.035f, 0.12f}, glm::u8vec4(255));
            break;
        case CarBodyMeasures::Spoiler::Wing: {
            const float y = tailTop + 0.24f, z = l.zR + 0.2f;
            trimBox(paint, {0.0f, y, z}, {1.8f * W0, 0.04f, 0.28f}, glm::u8vec4(255));
            for (float side : {-1.0f, 1.0f}) {
                trimBox(paint, {side * 0.65f * W0, 0.5f * (y + tailTop), z + 0.02f}, {0.04f, y - tailTop, 0.12f}, glm::u8vec4(255));
                trimBox(paint, {side * 0.9f * W0, y + 0.05f, z}, {0.02f, 0.14f, 0.3f}, glm::u8vec4(255));
            }
            break;
        }
        case CarBodyMeasures::Spoiler::Roof:
            trimBox(paint, {0.0f, l.roof - 0.02f, l.zRoofR - 0.08f}, {1.4f * m.cabinWidth * W0, 0.04f, 0.22f}, glm::u8vec4(255));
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
