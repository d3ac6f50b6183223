#include "engine/render/RimShapes.h"

#include "engine/render/MeshBuilder_internal.h"
#include "engine/render/MeshShapes.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace cs {

namespace {

constexpr int kLatheSegments = 28;
// The disc and the caliper's half widths about the wheel's plane: the rim's
// spokes and hub stay in front of them.
constexpr float kDiscHalf = 0.011f;
constexpr float kCaliperHalf = 0.03f;
// How deep a spoke is, front face to back, and how far its top's middle
// line stands proud of its edges.
constexpr float kSpokeDepth = 0.026f;
constexpr float kSpokeRidge = 0.006f;

const glm::u8vec4 kMetal(255), kSpokeSide(200, 200, 204, 255), kCap(225, 225, 228, 255);
const glm::u8vec4 kShade(255), kNut(150, 150, 155, 255);

// A point at radius r and angle a (radians, round the axle) at depth x.
glm::vec3 polar(float x, float r, float a) { return {x, r * std::cos(a), r * std::sin(a)}; }

// One flat face of four corners, its normal pointing away from `centre`.
void addFace(MeshBuilder& b, glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec3 centre,
             glm::u8vec4 color) {
    glm::vec3 n = glm::cross(p1 - p0, p2 - p0);
    if (glm::dot(n, n) < 1e-12f) n = glm::cross(p2 - p0, p3 - p0);
    if (glm::dot(n, n) < 1e-12f) return;
    n = glm::normalize(n);
    if (glm::dot(n, 0.25f * (p0 + p1 + p2 + p3) - centre) < 0.0f) n = -n;
    b.quad(b.vertex(p0, n, glm::vec2(0.0f), color), b.vertex(p1, n, glm::vec2(0.0f), color),
           b.vertex(p2, n, glm::vec2(0.0f), color), b.vertex(p3, n, glm::vec2(0.0f), color));
}

// Six flat faces between eight corners: 0-3 the front (+x) face, 4-7 the
// back, in the same order round. Each face gets its own normal, pointing
// away from the middle; the front face takes `front`, the others `side`.
// A ridge raises the front face's middle line (from between corners 0 and 3
// to between 1 and 2) by that much: two faces that catch the light and the
// sky each their own way, as a spoke's chamfered top does.
void addBlock(MeshBuilder& b, const std::array<glm::vec3, 8>& c, glm::u8vec4 front, glm::u8vec4 side,
              float ridge = 0.0f) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : c) centre += p / 8.0f;
    if (ridge > 0.0f) {
        const glm::vec3 up(ridge, 0.0f, 0.0f);
        const glm::vec3 m0 = 0.5f * (c[0] + c[3]) + up, m1 = 0.5f * (c[1] + c[2]) + up;
        addFace(b, c[0], c[1], m1, m0, centre, front);
        addFace(b, m0, m1, c[2], c[3], centre, front);
    } else {
        addFace(b, c[0], c[1], c[2], c[3], centre, front);
    }
    const int faces[5][4] = {{7, 6, 5, 4}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    for (const auto& q : faces) addFace(b, c[q[0]], c[q[1]], c[q[2]], c[q[3]], centre, side);
}

// One spoke from (r0, a0) at depth x0 to (r1, a1) at depth x1, w0 and w1
// wide (metres, across), `thick` deep.
void addSpoke(MeshBuilder& b, float r0, float a0, float x0, float w0, float r1, float a1, float x1, float w1,
              float thick, glm::u8vec4 front = kMetal, glm::u8vec4 side = kSpokeSide) {
    const float h0 = 0.5f * w0 / std::max(r0, 1e-3f), h1 = 0.5f * w1 / std::max(r1, 1e-3f);
    std::array<glm::vec3, 8> c = {
        polar(x0, r0, a0 - h0), polar(x1, r1, a1 - h1), polar(x1, r1, a1 + h1), polar(x0, r0, a0 + h0),
        polar(x0 - thick, r0, a0 - h0), polar(x1 - thick, r1, a1 - h1), polar(x1 - thick, r1, a1 + h1),
        polar(x0 - thick, r0, a0 + h0),
    };
    addBlock(b, c, front, side, kSpokeRidge);
}

// A closed band of the face from (r0, x0) to (r1, x1) over the angles a0..a1,
// in pieces short enough that the chords follow the circle.
void addBand(MeshBuilder& b, float r0, float x0, float r1, float x1, float a0, float a1, float thick) {
    const int pieces = std::max(1, static_cast<int>(std::ceil((a1 - a0) / glm::radians(18.0f))));
    const float step = (a1 - a0) / static_cast<float>(pieces);
    for (int k = 0; k < pieces; ++k) {
        const float lo = a0 + step * static_cast<float>(k), hi = lo + step * 1.02f;
        std::array<glm::vec3, 8> c = {
            polar(x0, r0, lo), polar(x1, r1, lo), polar(x1, r1, hi), polar(x0, r0, hi),
            polar(x0 - thick, r0, lo), polar(x1 - thick, r1, lo), polar(x1 - thick, r1, hi), polar(x0 - thick, r0, hi),
        };
        addBlock(b, c, kMetal, kSpokeSide);
    }
}

// Where a rim's parts sit, from its design and its tyre.
struct RimFrame {
    float R = 0, w = 0;
    float face = 0;    // the lip's face, just inside the sidewall
    float lipIn = 0;   // the lip's inner edge
    float spokeX = 0;  // the spokes' outer ends
    float hubX = 0;    // the hub's face
    float hubR = 0;
};

RimFrame frameOf(const RimDesign& d, float tyreRadius, float width) {
    RimFrame f;
    f.R = rimRadiusFor(tyreRadius);
    f.w = width * 0.5f;
    f.face = f.w - 0.012f;
    f.lipIn = f.R * (1.0f - std::clamp(d.lip, 0.02f, 0.4f));
    // However deep the dish, the spokes' backs stay in front of the caliper
    // and the hub's back in front of the disc's hat.
    const float deepest = std::max(0.0f, f.face - 0.004f - kSpokeDepth - kCaliperHalf - 0.006f);
    f.spokeX = f.face - std::clamp(d.lipDepth, 0.0f, deepest) - 0.004f;
    const float hubBack = kDiscHalf + 0.024f;
    f.hubX = std::clamp(f.spokeX - d.concave, hubBack + kSpokeDepth, f.face + 0.01f);
    f.hubR = f.R * std::clamp(d.hubCap, 0.1f, 0.5f);
    return f;
}

}  // namespace

std::shared_ptr<Mesh> makeRimModelMesh(const RimDesign& d, float tyreRadius, float width) {
    const RimFrame f = frameOf(d, tyreRadius, width);
    const float R = f.R, face = f.face, lipIn = f.lipIn, spokeX = f.spokeX, hubX = f.hubX, hubR = f.hubR;

    MeshBuilder b;
    // The lip (unless it is polished) and the step down to the spokes, deep
    // on a deep dish.
    if (!d.polishedLip) {
        const MeshBuilder::ProfilePoint lip[] = {
            {face - 0.02f, R, 0, 1, kMetal}, {face, R, 0, 1, kMetal},     {face, R, 1, 0, kMetal},
            {face, lipIn, 1, 0, kMetal},     {face, lipIn, 0, -1, kMetal}, {spokeX, lipIn, 0, -1, kMetal},
        };
        b.lathe(lip, 6, kLatheSegments);
    } else {
        const MeshBuilder::ProfilePoint step[] = {{face, lipIn, 0, -1, kMetal}, {spokeX, lipIn, 0, -1, kMetal}};
        b.lathe(step, 2, kLatheSegments);
    }

    const int n = std::max(1, d.spokes);
    const float thick = kSpokeDepth;
    const float step = glm::two_pi<float>() / static_cast<float>(n);
    const float twist = glm::radians(d.twist);
    const float w0 = R * d.hubWidth, w1 = R * d.spokeWidth;
    const float r0 = hubR * 0.85f, r1 = lipIn + 0.006f;
    // Depth along a spoke: the hub's face at r0, the spokes' ends at r1.
    auto depthAt = [&](float r) { return hubX + (spokeX - hubX) * std::clamp((r - r0) / (r1 - r0), 0.0f, 1.0f); };
    for (int k = 0; k < n; ++k) {
        const float a = step * static_cast<float>(k);
        switch (d.layout) {
            case SpokeLayout::Straight:
                addSpoke(b, r0, a, hubX, w0, r1, a + twist, spokeX, w1, thick);
                break;
            case SpokeLayout::Split: {
                const float part = 0.3f * step;
                addSpoke(b, r0, a, hubX, w0 * 0.55f, r1, a - part + twist, spokeX, w1 * 0.55f, thick);
                addSpoke(b, r0, a, hubX, w0 * 0.55f, r1, a + part + twist, spokeX, w1 * 0.55f, thick);
                break;
            }
            case SpokeLayout::Y: {
                const float rm = r0 + 0.45f * (r1 - r0), xm = depthAt(rm);
                const float part = 0.25f * step;
                addSpoke(b, r0, a, hubX, w0, rm, a, xm, w1 * 1.2f, thick);
                addSpoke(b, rm * 0.96f, a, xm, w1 * 0.8f, r1, a - part, spokeX, w1 * 0.6f, thick);
                addSpoke(b, rm * 0.96f, a, xm, w1 * 0.8f, r1, a + part, spokeX, w1 * 0.6f, thick);
                break;
            }
            case SpokeLayout::Mesh:
                addSpoke(b, r0, a, hubX, w0, r1, a + twist, spokeX, w1, thick);
                addSpoke(b, r0, a, hubX - 0.004f, w0, r1, a - twist, spokeX - 0.004f, w1, thick);
                break;
            case SpokeLayout::Dish: {
                // A closed face out to the slots, and a web between each two.
                const float rs = r0 + 0.62f * (r1 - r0), xs = depthAt(rs);
                addBand(b, r0, hubX, rs + 0.004f, xs, a, a + step, thick);
                const float web = std::clamp(1.0f - d.spokeWidth, 0.1f, 0.9f) * step;
                addBand(b, rs, xs, r1, spokeX, a - 0.5f * web, a + 0.5f * web, thick);
                break;
            }
            case SpokeLayout::Turbine:
                addSpoke(b, r0, a, hubX, w0, r1, a + twist, spokeX, w1, thick * 0.6f);
                break;
            case SpokeLayout::Holes: {
                // Closed inner and outer bands, the windows between them
                // parted by the spokes.
                const float ra = r0 + 0.32f * (r1 - r0), rb = r0 + 0.8f * (r1 - r0);
                const float xa = depthAt(ra), xb = depthAt(rb);
                addBand(b, r0, hubX, ra + 0.004f, xa, a, a + step, thick);
                addBand(b, rb - 0.004f, xb, r1, spokeX, a, a + step, thick);
                addSpoke(b, ra, a + 0.5f * step, xa, w1, rb, a + 0.5f * step, xb, w1, thick);
                break;
            }
        }
    }

    // The centre cap.
    const MeshBuilder::ProfilePoint hub[] = {
        {hubX - thick, hubR, 0, 1, kMetal},       {hubX + 0.008f, hubR, 0, 1, kMetal},
        {hubX + 0.008f, hubR, 1, 0, kMetal},      {hubX + 0.008f, hubR * 0.45f, 1, 0, kMetal},
        {hubX + 0.018f, hubR * 0.4f, 1, 0, kCap}, {hubX + 0.018f, 0.0f, 1, 0, kCap},
    };
    b.lathe(hub, 6, 16);
    return b.build("RimModel");
}

std::shared_ptr<Mesh> makeRimBarrelMesh(const RimDesign& d, float tyreRadius, float width) {
    const RimFrame f = frameOf(d, tyreRadius, width);
    MeshBuilder b;
    // The barrel from behind the spokes to the inner bead, and the plate
    // behind the disc that closes the wheel.
    const float plateX = -kCaliperHalf - 0.004f;
    const MeshBuilder::ProfilePoint barrel[] = {
        {f.spokeX - 0.002f, f.lipIn * 0.99f, 0, -1, kShade}, {-f.w + 0.012f, f.R * 0.97f, 0, -1, kShade},
    };
    b.lathe(barrel, 2, kLatheSegments);
    const MeshBuilder::ProfilePoint plate[] = {{plateX, f.R * 0.97f, 1, 0, kShade}, {plateX, 0.0f, 1, 0, kShade}};
    b.lathe(plate, 2, kLatheSegments);
    // The wheel nuts round the cap, dark against any paint.
    const int nuts = std::max(1, d.spokes) % 4 == 0 ? 4 : 5;
    for (int k = 0; k < nuts; ++k) {
        const float a = glm::two_pi<float>() * (static_cast<float>(k) + 0.5f) / static_cast<float>(nuts);
        const float rn = f.hubR * 0.7f, s = f.hubR * 0.13f;
        addSpoke(b, rn - s, a, f.hubX + 0.022f, 2.0f * s, rn + s, a, f.hubX + 0.022f, 2.0f * s, 0.016f, kNut, kNut);
    }
    // Bolts round the lip of a three-piece rim.
    for (int k = 0; k < d.rivets; ++k) {
        const float a = glm::two_pi<float>() * static_cast<float>(k) / static_cast<float>(d.rivets);
        const float rr = 0.5f * (f.R + f.lipIn), s = std::min(0.007f, 0.3f * (f.R - f.lipIn));
        addSpoke(b, rr - s, a, f.face + 0.005f, 2.0f * s, rr + s, a, f.face + 0.005f, 2.0f * s, 0.008f, kNut, kNut);
    }
    return b.build("RimBarrel");
}

std::shared_ptr<Mesh> makeRimLipMesh(const RimDesign& d, float tyreRadius, float width) {
    if (!d.polishedLip) return nullptr;
    const RimFrame f = frameOf(d, tyreRadius, width);
    const MeshBuilder::ProfilePoint lip[] = {
        {f.face - 0.02f, f.R, 0, 1, kMetal}, {f.face, f.R, 0, 1, kMetal},
        {f.face, f.R, 1, 0, kMetal},         {f.face, f.lipIn, 1, 0, kMetal},
    };
    MeshBuilder b;
    b.lathe(lip, 4, kLatheSegments);
    return b.build("RimLip");
}

std::shared_ptr<Mesh> makeBrakeDiscMesh(float tyreRadius) {
    const float R = rimRadiusFor(tyreRadius);
    const float disc = R * 0.84f, hat = disc * 0.4f, half = kDiscHalf;
    // A bright braking band on a dark hat and vanes, so the disc shows
    // between dark spokes and frames light ones.
    const glm::u8vec4 band(215, 215, 220, 255), dark(70, 70, 74, 255);
    const MeshBuilder::ProfilePoint profile[] = {
        {half, hat, 1, 0, band},    {half, disc, 1, 0, band},   {half, disc, 0, 1, dark},
        {-half, disc, 0, 1, dark},  {-half, disc, -1, 0, band}, {-half, hat, -1, 0, band},
    };
    MeshBuilder b;
    b.lathe(profile, 6, 28);
    const MeshBuilder::ProfilePoint hatProfile[] = {
        {half, hat, 0, 1, dark}, {half + 0.02f, hat, 0, 1, dark}, {half + 0.02f, hat, 1, 0, dark},
        {half + 0.02f, 0.0f, 1, 0, dark},
    };
    b.lathe(hatProfile, 4, 12);
    return b.build("BrakeDisc");
}

std::shared_ptr<Mesh> makeCaliperMesh(float tyreRadius) {
    const float R = rimRadiusFor(tyreRadius);
    const float disc = R * 0.84f;
    const float inner = disc * 0.6f, outer = disc + 0.018f, half = kCaliperHalf;
    // Behind the axle and a little above it, where calipers usually sit;
    // big enough to show through any spokes.
    const float centre = glm::radians(-52.0f), span = glm::radians(62.0f);
    const glm::u8vec4 body(255);
    MeshBuilder b;
    const int pieces = 5;
    for (int k = 0; k < pieces; ++k) {
        const float a0 = centre - 0.5f * span + span * static_cast<float>(k) / pieces;
        const float a1 = centre - 0.5f * span + span * static_cast<float>(k + 1) / pieces;
        std::array<glm::vec3, 8> c = {
            polar(half, inner, a0), polar(half, outer, a0), polar(half, outer, a1), polar(half, inner, a1),
            polar(-half, inner, a0), polar(-half, outer, a0), polar(-half, outer, a1), polar(-half, inner, a1),
        };
        addBlock(b, c, body, body);
    }
    return b.build("Caliper");
}

}  // namespace cs
