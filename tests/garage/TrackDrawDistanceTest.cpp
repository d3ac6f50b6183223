// What a track draws at a distance: a prop's near and far looks take turns
// as the camera goes away, exactly one of them shown at every distance and
// both switching nearer at a lower quality level; long pieces that cast no
// shadow are cut into wider squares than the rest; the shapes kits stand on
// the ground lose only their undersides, and a wall's runs only the ends
// hidden inside the next run.

#include "content/TrackGeometry.h"
#include "content/TrackKits.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

TEST(TrackDrawDistanceTest, NearAndFarLooksOfAPropTakeTurnsAndSwitchNearerAtLowQuality) {
    Engine engine;
    SceneObject& eye = engine.createObject("Eye");
    eye.addComponent<Camera>().isMain = true;
    auto matte = Material::create({1, 1, 1, 1});
    StaticBatch batch;
    // A prop whose parts lie in two squares of the batch, kept in one.
    batch.setAnchor(glm::vec3(10, 0, 10));
    batch.setRange(100.0f);
    batch.box(matte, {10, 1, 10}, {2, 2, 2}, 0.0f);
    batch.box(matte, {70, 1, 10}, {2, 2, 2}, 0.0f);
    batch.setRange(500.0f, 100.0f);
    batch.box(matte, {40, 1, 10}, {62, 2, 2}, 0.0f);
    batch.setAnchor(std::nullopt);
    SceneObject& scenery = engine.createObject("Scenery");
    batch.build(scenery);

    std::vector<MeshRenderer*> near, far;
    for (MeshRenderer* r : engine.findObjectsOfType<MeshRenderer>()) {
        (r->mesh->triangleCount() == 24 ? near : far).push_back(r);
    }
    ASSERT_EQ(near.size(), 1u) << "both near boxes went to the anchor's square";
    ASSERT_EQ(far.size(), 1u);

    auto shownAt = [&](float distance, int quality) {
        engine.platform().setQualityLevel(quality);
        // Along the ground from the square's circle (square 0,0 of 64 m).
        eye.transform().localPosition = {32.0f + 64.0f * 0.7072f + distance, 30.0f, 32.0f};
        engine.frame(1.0f / 60.0f);
        return std::pair<bool, bool>{near[0]->enabled(), far[0]->enabled()};
    };
    struct Case {
        float distance;
        int quality;
        bool near, far;
    };
    const Case cases[] = {
        {0.0f, 0, true, false},   {99.0f, 0, true, false},  {101.0f, 0, false, true}, {499.0f, 0, false, true},
        {501.0f, 0, false, false}, {59.0f, 2, true, false}, {61.0f, 2, false, true},  {301.0f, 2, false, false},
        {79.0f, 1, true, false},   {81.0f, 1, false, true},
    };
    for (const Case& c : cases) {
        const auto [n, f] = shownAt(c.distance, c.quality);
        EXPECT_EQ(n, c.near) << "near look at " << c.distance << " m, quality " << c.quality;
        EXPECT_EQ(f, c.far) << "far look at " << c.distance << " m, quality " << c.quality;
    }
}

TEST(TrackDrawDistanceTest, LongRangeLooksWithoutShadowsShareWideSquares) {
    // Two pieces 90 m apart: one square of 128 m, two of 64 m.
    struct Case {
        float range, from;
        bool casts;
        std::size_t meshes;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, 1u},    // a road's surface, always drawn
        {400.0f, 0.0f, false, 1u},  // seen far off
        {0.0f, 0.0f, true, 2u},     // a caster: the shadow pass draws its whole square
        {130.0f, 0.0f, false, 2u},  // seen near by only: culled finely
        {500.0f, 100.0f, false, 2u},  // a far look keeps its near look's squares
    };
    for (const Case& c : cases) {
        Engine engine;
        auto matte = Material::create({1, 1, 1, 1});
        StaticBatch batch;
        batch.setRange(c.range, c.from);
        batch.quad(matte, {10, 0, 10}, {10, 0, 12}, {12, 0, 12}, {12, 0, 10}, {255, 255, 255, 255}, {0, 0}, {1, 1}, c.casts);
        batch.quad(matte, {100, 0, 10}, {100, 0, 12}, {102, 0, 12}, {102, 0, 10}, {255, 255, 255, 255}, {0, 0}, {1, 1},
                   c.casts);
        batch.build(engine.createObject("Scenery"));
        EXPECT_EQ(engine.findObjectsOfType<MeshRenderer>().size(), c.meshes)
            << "range " << c.range << " from " << c.from << (c.casts ? ", casting" : "");
    }
}

TEST(TrackDrawDistanceTest, ShapesStandingOnTheGroundLoseOnlyTheirUndersides) {
    auto facing = [](const Mesh& m, float y) {
        int n = 0;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            const glm::vec3 normal = glm::normalize(m.vertices[m.indices[i]].normal + m.vertices[m.indices[i + 1]].normal +
                                                    m.vertices[m.indices[i + 2]].normal);
            if (normal.y * y > 0.99f) ++n;
        }
        return n;
    };
    EXPECT_EQ(facing(unitBox(), -1.0f), 2) << "the full box has an underside";
    EXPECT_EQ(facing(unitBoxNoBottom(), -1.0f), 0);
    EXPECT_EQ(facing(unitBoxNoBottom(), 1.0f), 2) << "the top stays";
    EXPECT_EQ(unitBoxNoBottom().triangleCount(), 10);
    EXPECT_EQ(unitBoxSides().triangleCount(), 8);
    EXPECT_EQ(facing(unitBoxSides(), 1.0f), 0);
    const Mesh& post = unitCylinderNoBottom(6);
    EXPECT_EQ(facing(post, -1.0f), 0);
    EXPECT_GT(facing(post, 1.0f), 0) << "the post keeps its cap";
    EXPECT_LT(post.triangleCount(), unitCylinder(6).triangleCount());
}

TEST(TrackDrawDistanceTest, AWallShowsItsEndsAndCornersButNotTheJointsOfAStraightRun) {
    // Two runs of 50 m (a wall and its cap each): straight on, their ends
    // meet inside each other; round a right-angled corner both show.
    struct Case {
        const char* name;
        std::vector<glm::vec3> line;
        int facingAlongZ;  // triangles facing +z or -z
    };
    const Case cases[] = {
        {"straight", {{0, 0, 0}, {0, 0, 50}, {0, 0, 100}}, 2 * 2 * 2},       // the two line ends of both pieces
        {"corner", {{0, 0, 0}, {0, 0, 50}, {50, 0, 50}}, 2 * 2 * 2 + 2 * 2 * 2},  // and the second run's sides
    };
    for (const Case& c : cases) {
        Engine engine;
        StaticBatch batch;
        SceneObject& solids = engine.createObject("Solids");
        SceneObject& zones = engine.createObject("Zones");
        const KitLooks looks = makeKitLooks(TimeOfDay::Day);
        KitContext kit{batch, solids, looks, TimeOfDay::Day, nullptr, [](float, float) { return 0.0f; }};
        buildBarrier(kit, BarrierKind::Wall, c.line, 0.0f, false, zones);
        batch.build(engine.createObject("Scenery"));
        int along = 0, total = 0;
        for (MeshRenderer* r : engine.findObjectsOfType<MeshRenderer>()) {
            const Mesh& m = *r->mesh;
            for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                                d = m.vertices[m.indices[i + 2]].position;
                const glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));
                if (std::fabs(n.z) > 0.99f) ++along;
                ++total;
            }
        }
        EXPECT_EQ(along, c.facingAlongZ) << c.name;
        EXPECT_GT(total, along) << c.name;
    }
}

}  // namespace
}  // namespace cs
