// A yard of containers casts its shadow through one outline per column of
// stacks instead of a box per container: the shadow map keeps the faces
// turned away from the sun, so for every sun above the horizon a ray from
// the ground toward the sun must cross such a face of the outline exactly
// when it passes through a stack.

#include "content/TrackGeometry.h"
#include "content/TrackKits.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/MeshRenderer.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <random>

namespace cs {
namespace {

struct Stack {
    glm::vec3 centre, half;
    glm::quat rotation;
};

// Whether the ray from o along d passes through the box grown by grow
// across and by lift at its top.
bool throughBox(const Stack& s, glm::vec3 o, glm::vec3 d, float grow, float lift) {
    const glm::quat inv = glm::inverse(s.rotation);
    const glm::vec3 lo = inv * (o - s.centre), ld = inv * d;
    const glm::vec3 half = s.half + glm::vec3(grow, 0.0f, grow);
    const glm::vec3 mn{-half.x, -half.y, -half.z}, mx{half.x, half.y + lift, half.z};
    float t0 = 1e-4f, t1 = 1e9f;
    for (int k = 0; k < 3; ++k) {
        if (std::fabs(ld[k]) < 1e-9f) {
            if (lo[k] < mn[k] || lo[k] > mx[k]) return false;
            continue;
        }
        float a = (mn[k] - lo[k]) / ld[k], b = (mx[k] - lo[k]) / ld[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

// Whether the ray crosses a triangle of m whose front (as the batch winds
// it: cross(b - a, c - a)) faces along light, the way the sun's rays go.
bool throughFaceTurnedAway(const Mesh& m, glm::vec3 o, glm::vec3 d, glm::vec3 light) {
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                        c = m.vertices[m.indices[i + 2]].position;
        const glm::vec3 e1 = b - a, e2 = c - a;
        if (glm::dot(glm::cross(e1, e2), light) <= 0.0f) continue;
        const glm::vec3 p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        if (std::fabs(det) < 1e-9f) continue;
        const glm::vec3 s = o - a;
        const float u = glm::dot(s, p) / det;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(d, q) / det;
        const float t = glm::dot(e2, q) / det;
        if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && t > 1e-4f) return true;
    }
    return false;
}

TEST(TrackShadowCasterTest, ContainerOutlinesShadowTheGroundWhereTheirStacksDo) {
    Engine engine;
    StaticBatch batch;
    SceneObject& solids = engine.createObject("Solids");
    const KitLooks looks = makeKitLooks(TimeOfDay::Day);
    KitContext kit{batch, solids, looks, TimeOfDay::Day, nullptr, [](float, float) { return 0.0f; }};
    TrackProp prop;
    prop.kit = "containers";
    prop.rows = 7;
    prop.columns = 2;
    prop.stack = 4;
    const glm::vec3 at{12.0f, 0.0f, -6.0f};
    std::mt19937 random(11);
    placeKit(kit, prop, at, 30.0f, random);
    batch.build(engine.createObject("Scenery"));

    // The stacks as the kit made them solid.
    std::vector<Stack> stacks;
    for (BoxCollider* box : engine.findObjectsOfType<BoxCollider>()) {
        const Transform& t = box->transform();
        stacks.push_back({t.localPosition, box->size() * 0.5f, t.localRotation});
    }
    ASSERT_EQ(stacks.size(), 14u);
    Mesh outline;
    int casting = 0;
    for (MeshRenderer* r : engine.findObjectsOfType<MeshRenderer>()) {
        if (!r->shadowOnly) {
            casting += r->castShadows;
            continue;
        }
        const uint32_t base = static_cast<uint32_t>(outline.vertices.size());
        outline.vertices.insert(outline.vertices.end(), r->mesh->vertices.begin(), r->mesh->vertices.end());
        for (uint32_t i : r->mesh->indices) outline.indices.push_back(base + i);
    }
    EXPECT_EQ(casting, 0) << "the containers' own looks cast no shadow besides the outline";
    ASSERT_GT(outline.triangleCount(), 0);

    const glm::vec3 suns[] = {
        {0.3f, -1.0f, 0.2f},    // high
        {1.0f, -0.45f, 0.1f},   // low, across the rows
        {-0.6f, -0.4f, 0.7f},   // low, along the columns
        {0.2f, -0.3f, -1.0f},   // low from the other end
        {-1.0f, -0.7f, -0.8f},  // evening
    };
    for (const glm::vec3& sun : suns) {
        const glm::vec3 light = glm::normalize(sun), toSun = -light;
        int shadowed = 0, lit = 0, wrong = 0;
        for (float x = at.x - 45.0f; x <= at.x + 45.0f; x += 0.73f) {
            for (float z = at.z - 45.0f; z <= at.z + 45.0f; z += 0.73f) {
                const glm::vec3 p{x, 0.01f, z};
                // Points under a stack, and rays that graze a stack's edge or
                // pass through the slits between stacks, are left out.
                bool under = false, wide = false, narrow = false;
                for (const Stack& s : stacks) {
                    under = under || throughBox(s, p, {0, 1, 0}, 0.2f, 0.0f);
                    wide = wide || throughBox(s, p, toSun, 0.15f, 0.05f);
                    narrow = narrow || throughBox(s, p, toSun, -0.15f, -0.05f);
                }
                if (under || wide != narrow) continue;
                const bool cast = throughFaceTurnedAway(outline, p, toSun, light);
                (narrow ? shadowed : lit)++;
                if (cast != narrow) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "sun " << sun.x << "," << sun.y << "," << sun.z << ": " << shadowed << " shadowed, "
                            << lit << " lit";
        EXPECT_GT(shadowed, 50);
        EXPECT_GT(lit, 200);
    }
}

}  // namespace
}  // namespace cs
