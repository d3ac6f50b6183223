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

// A point at radius r and angle a (radians, round the axle) at depth x.
glm::vec3 polar(float x, float r, float a) { return {x, r * std::cos(a), r * std::sin(a)}; }

// Six flat faces between eight corners: 0-3 the front (+x) face, 4-7 the
// back, in the same order round. Each face gets its own normal, pointing
// away from the middle.
void addBlock(MeshBuilder& b, const std::array<glm::vec3, 8>& c, glm::u8vec4 color) {
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : c) centre += p / 8.0f;
    const int faces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {1, 5, 6, 2}, {2, 6, 7, 3}, {3, 7, 4, 0}};
    for (const auto& f : faces) {
        glm::vec3 n = glm::cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]);
        if (glm::dot(n, n) < 1e-12f) n = glm::cross(c[f[2]] - c[f[0]], c[f[3]] - c[f[0]]);
        if (glm::dot(n, n) < 1e-12f) continue;
        n = glm::normalize(n);
        const glm::vec3 mid = 0.25f * (c[f[0]] + c[f[1]] + c[f[2]] + c[f[3]]);
        if (glm::dot(n, mid - centre) < 0.0f) n = -n;
        uint32_t v[4];
        for (int k = 0; k < 4; ++k) v[k] = b.vertex(c[f[k]], n, glm::vec2(0.0f), color);
        b.quad(v[0], v[1], v[2], v[3]);
    }
}

// One spoke from (r0, a0) at depth x0 to (r1, a1) at depth x1, w0 and w1
// wide (metres, across), `thick` deep; the front face slightly domed by
// its own normals.
void addSpoke(MeshBuilder& b, float r0, float a0, float x0, float w0, float r1, float a1, float x1, float w1,
              float thick, glm::u8vec4 color) {
    const float h0 = 0.5f * w0 / std::max(r0, 1e-3f), h1 = 0.5f * w1 / std::max(r1, 1e-3f);
    std::array<glm::vec3, 8> c = {
        polar(x0, r0, a0 - h0), polar(x1, r1, a1 - h1), polar(x1, r1, a1 + h1), polar(x0, r0, a0 + h0),
        polar(x0 - thick, r0, a0 - h0), polar(x1 - thick, r1, a1 - h1), polar(x1 - thick, r1, a1 + h1),
        polar(x0 - thick, r0, a0 + h0),
    };
    addBlock(b, c, color);
}

}  // namespace

std::shared_ptr<Mesh> makeRimModelMesh(const RimDesign& d, float tyreRadius, float width) {
    const float R = rimRadiusFor(tyreRadius);
    const float w = width * 0.5f;
    const float face = w - 0.012f;                 // the lip's face, just inside the sidewall
    const float lipIn = R * (1.0f - std::clamp(d.lip, 0.02f, 0.4f));
    const float spokeX = face - std::max(0.0f, d.lipDepth) - 0.004f;  // the spokes' outer ends
    const float hubX = spokeX - d.concave;
    const float hubR = R * std::clamp(d.hubCap, 0.1f, 0.5f);
    const glm::u8vec4 metal(255), barrel(150, 150, 155, 255), nut(70, 70, 74, 255), cap(210, 210, 214, 255);

    MeshBuilder b;
    // Lip, the step down to the spokes (deep on a deep dish), and the barrel
    // behind, seen through the spokes.
    const MeshBuilder::ProfilePoint lip[] = {
        {face, R, 0, 1, metal},          {face, R, 1, 0, metal},      {face, lipIn, 1, 0, metal},
        {face, lipIn, 0, -1, metal},     {spokeX, lipIn, 0, -1, metal},
    };
    b.lathe(lip, 5, kLatheSegments);
    const MeshBuilder::ProfilePoint inside[] = {{spokeX, lipIn, 0, -1, barrel}, {-w + 0.012f, R * 0.98f, 0, -1, barrel}};
    b.lathe(inside, 2, kLatheSegments);

    const int n = std::max(1, d.spokes);
    const float thick = 0.022f;
    const float step = glm::two_pi<float>() / static_cast<float>(n);
    const float twist = glm::radians(d.twist);
    const float w0 = R * d.hubWidth, w1 = R * d.spokeWidth;
    const float r0 = hubR * 0.85f, r1 = lipIn + 0.006f;
    for (int k = 0; k < n; ++k) {
        const float a = step * static_cast<float>(k);
        switch (d.layout) {
            case SpokeLayout::Straight:
                addSpoke(b, r0, a, hubX, w0, r1, a + twist, spokeX, w1, thick, metal);
                break;
            case SpokeLayout::Split: {
                const float part = 0.28f * step;
                addSpoke(b, r0, a, hubX, w0 * 0.55f, r1, a - part + twist, spokeX, w1 * 0.55f, thick, metal);
                addSpoke(b, r0, a, hubX, w0 * 0.55f, r1, a + part + twist, spokeX, w1 * 0.55f, thick, metal);
                break;
            }
            case SpokeLayout::Y: {
                const float rm = r0 + 0.5f * (r1 - r0), xm = hubX + 0.5f * (spokeX - hubX);
                const float part = 0.22f * step;
                addSpoke(b, r0, a, hubX, w0, rm, a, xm, w1 * 1.1f, thick, metal);
                addSpoke(b, rm * 0.96f, a, xm, w1 * 0.8f, r1, a - part, spokeX, w1 * 0.6f, thick, metal);
                addSpoke(b, rm * 0.96f, a, xm, w1 * 0.8f, r1, a + part, spokeX, w1 * 0.6f, thick, metal);
                break;
            }
            case SpokeLayout::Mesh:
                addSpoke(b, r0, a, hubX, w0, r1, a + twist, spokeX, w1, thick, metal);
                addSpoke(b, r0, a, hubX - 0.004f, w0, r1, a - twist, spokeX - 0.004f, w1, thick, metal);
                break;
            case SpokeLayout::Dish: {
                // The face between two slots: a wide web from the hub to the lip.
                const float web = std::max(0.1f, 1.0f - d.spokeWidth) * step;
                addSpoke(b, r0, a, hubX, 2.0f * r0 * std::sin(0.5f * step) + 0.01f, lipIn * 0.72f, a, spokeX,
                         2.0f * lipIn * 0.72f * std::sin(0.5f * step) + 0.01f, thick, metal);
                addSpoke(b, lipIn * 0.7f, a, spokeX, web * lipIn * 0.7f, r1, a, spokeX, web * r1, thick, metal);
                break;
            }
            case SpokeLayout::Turbine:
                addSpoke(b, r0, a, hubX, w0, r1, a + twist, spokeX, w1, thick * 0.6f, metal);
                break;
        }
    }

    // Centre cap, and the wheel nuts round it.
    const MeshBuilder::ProfilePoint hub[] = {
        {hubX - thick, hubR, 0, 1, metal}, {hubX + 0.008f, hubR, 0, 1, metal}, {hubX + 0.008f, hubR, 1, 0, metal},
        {hubX + 0.008f, hubR * 0.45f, 1, 0, metal}, {hubX + 0.018f, hubR * 0.4f, 1, 0, cap},
        {hubX + 0.018f, 0.0f, 1, 0, cap},
    };
    b.lathe(hub, 6, 16);
    const int nuts = n % 4 == 0 ? 4 : 5;
    for (int k = 0; k < nuts; ++k) {
        const float a = glm::two_pi<float>() * (static_cast<float>(k) + 0.5f) / static_cast<float>(nuts);
        const float rn = hubR * 0.7f, s = hubR * 0.12f;
        addSpoke(b, rn - s, a, hubX + 0.02f, 2.0f * s, rn + s, a, hubX + 0.02f, 2.0f * s, 0.014f, nut);
    }
    // Bolts round the lip of a three-piece rim.
    for (int k = 0; k < d.rivets; ++k) {
        const float a = glm::two_pi<float>() * static_cast<float>(k) / static_cast<float>(d.rivets);
        const float rr = 0.5f * (R + lipIn), s = std::min(0.006f, 0.3f * (R - lipIn));
        addSpoke(b, rr - s, a, face + 0.004f, 2.0f * s, rr + s, a, face + 0.004f, 2.0f * s, 0.006f, nut);
    }
    return b.build("RimModel");
}

std::shared_ptr<Mesh> makeBrakeDiscMesh(float tyreRadius) {
    const float R = rimRadiusFor(tyreRadius);
    const float disc = R * 0.8f, hat = disc * 0.42f, half = 0.013f;
    const glm::u8vec4 steel(175, 175, 180, 255), dark(80, 80, 84, 255);
    const MeshBuilder::ProfilePoint profile[] = {
        {half, hat, 1, 0, steel},   {half, disc, 1, 0, steel},  {half, disc, 0, 1, dark},
        {-half, disc, 0, 1, dark},  {-half, disc, -1, 0, steel}, {-half, hat, -1, 0, steel},
    };
    MeshBuilder b;
    b.lathe(profile, 6, 24);
    const MeshBuilder::ProfilePoint hatProfile[] = {
        {half, hat, 0, 1, dark}, {half + 0.02f, hat, 0, 1, dark}, {half + 0.02f, hat, 1, 0, dark},
        {half + 0.02f, 0.0f, 1, 0, dark},
    };
    b.lathe(hatProfile, 4, 12);
    return b.build("BrakeDisc");
}

std::shared_ptr<Mesh> makeCaliperMesh(float tyreRadius) {
    const float R = rimRadiusFor(tyreRadius);
    const float disc = R * 0.8f;
    const float inner = disc * 0.66f, outer = disc + 0.016f, half = 0.04f;
    // Behind the axle and a little above it, where calipers usually sit.
    const float centre = glm::radians(-55.0f), span = glm::radians(44.0f);
    const glm::u8vec4 body(255);
    MeshBuilder b;
    const int pieces = 3;
    for (int k = 0; k < pieces; ++k) {
        const float a0 = centre - 0.5f * span + span * static_cast<float>(k) / pieces;
        const float a1 = centre - 0.5f * span + span * static_cast<float>(k + 1) / pieces;
        std::array<glm::vec3, 8> c = {
            polar(half, inner, a0), polar(half, outer, a0), polar(half, outer, a1), polar(half, inner, a1),
            polar(-half, inner, a0), polar(-half, outer, a0), polar(-half, outer, a1), polar(-half, inner, a1),
        };
        addBlock(b, c, body);
    }
    return b.build("Caliper");
}

}  // namespace cs
