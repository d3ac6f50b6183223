// The kits' see-through and glowing pieces face the way they are seen from:
// a building's and a warehouse's window panes out of their walls, a lamp's
// pool of light up from the ground. The renderer culls back faces, so a pane
// or a pool wound the other way is not drawn at all (every window on every
// track and every pool of lamplight were missing so).

#include "content/TrackGeometry.h"
#include "content/TrackKits.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"

#include <gtest/gtest.h>

#include <random>

namespace cs {
namespace {

// The front of a triangle as StaticBatch winds it: cross(b - a, c - a).
glm::vec3 front(const Mesh& m, std::size_t i) {
    const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                    c = m.vertices[m.indices[i + 2]].position;
    return glm::normalize(glm::cross(b - a, c - a));
}
glm::vec3 centroid(const Mesh& m, std::size_t i) {
    return (m.vertices[m.indices[i]].position + m.vertices[m.indices[i + 1]].position +
            m.vertices[m.indices[i + 2]].position) /
           3.0f;
}

TEST(TrackKitFacingTest, WindowPanesFaceOutOfTheirWallsAndLampPoolsFaceUp) {
    // The same winding as the box every kit builds its walls from.
    const Mesh& box = unitBox();
    for (std::size_t i = 0; i + 2 < box.indices.size(); i += 3) {
        ASSERT_GT(glm::dot(front(box, i), centroid(box, i)), 0.0f) << "the unit box's triangle " << i / 3;
    }

    struct Case {
        const char* kit;
        float yaw;
    };
    const Case cases[] = {{"building", 0.0f}, {"building", 35.0f}, {"warehouse", 90.0f}, {"lamp", 20.0f}};
    for (const Case& c : cases) {
        Engine engine;
        StaticBatch batch;
        SceneObject& solids = engine.createObject("Solids");
        const KitLooks looks = makeKitLooks(TimeOfDay::Night);
        KitContext kit{batch, solids, looks, TimeOfDay::Night, nullptr, [](float, float) { return 0.0f; }};
        TrackProp prop;
        prop.kit = c.kit;
        const glm::vec3 at{30.0f, 0.0f, -20.0f};
        std::mt19937 random(7);
        placeKit(kit, prop, at, c.yaw, random);
        batch.build(engine.createObject("Scenery"));

        int panes = 0, pools = 0, inward = 0, down = 0;
        for (MeshRenderer* r : engine.findObjectsOfType<MeshRenderer>()) {
            const Mesh& m = *r->mesh;
            const bool pane = r->material == looks.glass || (r->material == looks.glow && std::string(c.kit) != "lamp");
            const bool pool = r->material == looks.pool;
            if (!pane && !pool) continue;
            for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                const glm::vec3 n = front(m, i);
                if (pool) {
                    ++pools;
                    if (n.y < 0.99f) ++down;
                    continue;
                }
                // Out of the wall: level, away from the building's middle.
                glm::vec3 out = centroid(m, i) - at;
                out.y = 0.0f;
                ++panes;
                if (glm::dot(n, glm::normalize(out)) < 0.5f || std::fabs(n.y) > 0.01f) ++inward;
            }
        }
        EXPECT_EQ(inward, 0) << c.kit << " at " << c.yaw << " degrees: panes facing into the building, of " << panes;
        EXPECT_EQ(down, 0) << c.kit << ": pool triangles facing down, of " << pools;
        if (std::string(c.kit) == "lamp") {
            EXPECT_GT(pools, 0) << "a lamp lights the ground at night";
        } else {
            EXPECT_GT(panes, 0) << c.kit << " has windows";
        }
    }
}

}  // namespace
}  // namespace cs
