// Track files: what a file builds, and bad files refused with the file and
// the field named.

#include "content/Content.h"
#include "content/TrackGeometry.h"
#include "content/TrackPicture.h"
#include "content/TrackScene.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/prefs/Preferences.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"
#include "localisation/Language.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>

namespace cs {
namespace {

class TrackFileTest : public testing::TempDataDirTest {
protected:
    std::filesystem::path write(const std::string& text) {
        std::filesystem::create_directories(dir);
        const auto file = dir / "Track.json";
        std::ofstream(file) << text;
        return file;
    }
};

// Whether nothing stands on the line between two points.
bool clearLine(PhysicsWorld& physics, glm::vec3 from, glm::vec3 to) {
    RaycastHit hit;
    return !physics.linecast(from, to, kAllLayers, hit);
}

// How far a ray meets something within 40 m, -1 when it meets nothing.
float hitDistance(PhysicsWorld& physics, glm::vec3 from, glm::vec3 direction) {
    RaycastHit hit;
    return physics.raycast(from, direction, 40.0f, kAllLayers, hit) ? hit.distance : -1.0f;
}

TEST_F(TrackFileTest, BuildsGroundConesAndLightMasts) {
    const auto file = write(R"({"scene": "Yard",
        "surfaces": {"Asphalt": {"friction": 0.9}},
        "blocks": [{"name": "Pad", "surface": "Asphalt", "position": [0, -0.5, 0], "size": [40, 1, 40]},
                   {"name": "Cone0", "position": [3, 0.3, 3], "size": [0.35, 0.6, 0.35]}],
        "lights": [{"position": [-25, 0, 0], "height": 10}, {"position": [25, 0, 0]}],
        "signs": [{"position": [0, 5, 20], "text": "DRIFT ZONE", "chinese": "漂移区"}],
        "spawn": {"position": [0, 0.5, 0]}})");
    Engine engine;
    auto prefs = makeMemoryPreferences();
    engine.setPreferences(prefs.get());
    ASSERT_EQ(registerTrack(engine, file), "Yard");
    ASSERT_TRUE(engine.scenes().loadScene("Yard"));
    engine.frame(0.02f);

    SceneObject* cone = engine.findObject("Track/Cone0");
    ASSERT_NE(cone, nullptr);
    EXPECT_NE(cone->getComponent<BoxCollider>(), nullptr) << "a cone can be hit";
    EXPECT_NE(cone->transform().find("Cone"), nullptr) << "and looks like one";

    SceneObject* low = engine.findObject("Track/Lights/Mast0");
    SceneObject* tall = engine.findObject("Track/Lights/Mast1");
    ASSERT_NE(low, nullptr);
    ASSERT_NE(tall, nullptr);
    EXPECT_NEAR(low->transform().find("Head")->position().y, 10.0f, 1e-4f);
    EXPECT_NEAR(tall->transform().find("Head")->position().y, 12.0f, 1e-4f) << "default height";
    // Both heads face the middle of the course.
    EXPECT_GT(low->transform().forward().x, 0.99f);
    EXPECT_LT(tall->transform().forward().x, -0.99f);
    EXPECT_NE(low->transform().find("Pole")->object().getComponent<BoxCollider>(), nullptr);

    SceneObject* banner = engine.findObject("Track/Signs/Sign0/Text");
    SceneObject* back = engine.findObject("Track/Signs/Sign0/TextBack");
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(banner->getComponent<TextMesh>()->text(), "DRIFT ZONE");
    // Lettered on the back too, facing the other way.
    EXPECT_LT(glm::dot(banner->transform().forward(), back->transform().forward()), -0.99f);
    // The track's language manager switches the banner with the labels.
    auto managers = engine.findObjectsOfType<LanguageManager>();
    ASSERT_EQ(managers.size(), 1u);
    const Language before = LanguageManager::mLanguage;
    LanguageManager::mLanguage = Language::Chinese;
    managers[0]->ChangLanguge();
    LanguageManager::mLanguage = before;
    EXPECT_EQ(banner->getComponent<TextMesh>()->text(), "漂移区");
    EXPECT_EQ(back->getComponent<TextMesh>()->text(), "漂移区");
}

TEST_F(TrackFileTest, BadFilesNameTheFileAndTheField) {
    const std::string head =
        R"({"scene": "Yard", "surfaces": {"Asphalt": {"friction": 0.9}}, "spawn": {"position": [0, 0.5, 0]}, )";
    const struct { const char* body; const char* field; } cases[] = {
        {R"("lights": [{"position": [1, 2]}]})", "lights[0].position"},
        {R"("lights": [{"position": [1, 0, 2], "height": 0.5}]})", "lights[0].height"},
        {R"("blocks": [{"surface": "Ice", "position": [0, 0, 0], "size": [1, 1, 1]}]})", "unknown surface 'Ice'"},
        {R"("blocks": [{"position": [0, 0, 0], "size": [1, 0, 1]}]})", "blocks[0].size"},
        {R"("signs": [{"position": [0, 5, 0]}]})", "signs[0].text"},
        {R"("signs": [{"position": [0, 5, 0], "text": "A", "board": [3, -1]}]})", "signs[0].board"},
        {R"("roads": [{"surface": "Asphalt", "points": []}]})", "roads[0].points"},
        {R"("roads": [{"surface": "Asphalt"}]})", "roads[0].points"},
        {R"("roads": [{"surface": "Asphalt", "width": "wide", "points": [[0,0,0],[0,0,50]]}]})", "roads[0].width"},
        {R"("roads": [{"surface": "Asphalt", "points": [[0,0,0],[0,"up",50]]}]})", "roads[0].points[1]"},
        {R"("roads": [{"surface": "Asphalt", "points": [[0,0,0],[0,1e999,50]]}]})", "not valid JSON"},
        {R"("roads": [{"surface": "Tar", "points": [[0,0,0],[0,0,50]]}]})", "roads[0].surface"},
        {R"("roads": "none"})", "roads must be an array"},
        {R"("barriers": [{"kind": "wall", "road": "Nowhere"}]})", "barriers[0].road"},
        {R"("barriers": [{"kind": "hedge", "points": [[0,0,0],[9,0,0]]}]})", "barriers[0].kind"},
        {R"("props": [{"kit": "castle", "position": [0,0,0]}]})", "props[0].kit"},
        {R"("props": [{"kit": "lamp"}]})", "props[0].position"},
        {R"("terrain": {"surface": "Asphalt", "min": [0, 0], "max": [-10, 10]}})", "terrain.max"},
        {R"("terrain": {"min": [0, 0], "max": [10, 10]}})", "terrain.surface"},
        {R"("sky": {"time": "noon"}})", "sky.time"},
        {R"("bounds": [5, 5, 10, 10]})", "spawn.position"},
        {R"("cameras": ["north"]})", "cameras[0] must be an object"},
        {R"("cameras": [{"position": [0, 5]}]})", "cameras[0].position"},
        {R"("cameras": [{"position": [0, 5, 0], "follow": "tree"}]})", "cameras[0].follow"},
        {R"("cameras": [{"position": [0, 5, 0], "follow": "none"}]})", "cameras[0].target"},
        {R"("cameras": [{"position": [0, 5, 0], "range": 0}]})", "cameras[0].range"},
        {R"("cameras": [{"position": [0, 5, 0], "target": [0, 0, 1e30]}]})", "cameras[0].target"},
    };
    for (const auto& c : cases) {
        const auto file = write(head + c.body);
        Engine engine;
        try {
            registerTrack(engine, file);
            ADD_FAILURE() << c.field << " was accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.field), std::string::npos) << what;
        }
    }
}

// Two streets crossing with railings along both: the junction is open both
// ways, its four corners are closed, and the walls stand at the real edges.
TEST_F(TrackFileTest, CrossingRoadsJoinWithoutWallsAcrossTheJunction) {
    const auto file = write(R"({"scene": "Cross",
        "surfaces": {"Asphalt": {"friction": 0.9}, "Concrete": {"friction": 0.7}},
        "roads": [{"name": "A", "surface": "Asphalt", "width": 12, "points": [[-60, 0, 0], [60, 0, 0]],
                   "shoulder": {"width": 3, "surface": "Concrete"}},
                  {"name": "B", "surface": "Asphalt", "width": 10, "points": [[0, 0, -60], [0, 0, 60]]}],
        "barriers": [{"kind": "railing", "road": "A", "offset": 0.5}, {"kind": "railing", "road": "B", "offset": 0.5}],
        "spawn": {"position": [-50, 0.5, 0]}})");
    Engine engine;
    auto prefs = makeMemoryPreferences();
    engine.setPreferences(prefs.get());
    registerTrack(engine, file);
    ASSERT_TRUE(engine.loadSceneNow("Cross"));
    engine.frame(0.02f);
    PhysicsWorld& physics = engine.system<PhysicsWorld>();
    const float y = 0.6f;
    EXPECT_TRUE(clearLine(physics, {-58, y, 0}, {58, y, 0})) << "along A through the junction";
    EXPECT_TRUE(clearLine(physics, {0, y, -58}, {0, y, 58})) << "along B through the junction";
    // Railings 0.5 m beyond A's shoulder (6 + 3) and B's edge (5).
    EXPECT_NEAR(hitDistance(physics, {-30, y, 0}, {0, 0, 1}), 9.5f, 0.4f);
    EXPECT_NEAR(hitDistance(physics, {30, y, 0}, {0, 0, -1}), 9.5f, 0.4f);
    EXPECT_NEAR(hitDistance(physics, {0, y, 30}, {1, 0, 0}), 5.5f, 0.4f);
    EXPECT_NEAR(hitDistance(physics, {0, y, -30}, {-1, 0, 0}), 5.5f, 0.4f);
    // Each corner is closed where the two railings meet.
    for (const glm::vec3 corner : {glm::vec3(5.5f, 0, 9.5f), glm::vec3(-5.5f, 0, 9.5f), glm::vec3(5.5f, 0, -9.5f),
                                   glm::vec3(-5.5f, 0, -9.5f)}) {
        const float d = hitDistance(physics, {0, y, 0}, glm::normalize(corner));
        EXPECT_NEAR(d, glm::length(corner), 0.6f) << "corner at " << corner.x << ", " << corner.z;
    }
    // A's sidewalk stops at B's carriageway: from below, the first surface
    // there is B's asphalt; away from B it is the sidewalk.
    auto surfaceAbove = [&](glm::vec3 at) {
        RaycastHit hit;
        if (!physics.raycast(at - glm::vec3(0, 1, 0), {0, 1, 0}, 2.0f, kAllLayers, hit) || !hit.material) return std::string();
        return hit.material->name;
    };
    EXPECT_EQ(surfaceAbove({0, 0, 7.5f}), "Asphalt");
    EXPECT_EQ(surfaceAbove({20, 0, 7.5f}), "Concrete");
}

// A road's surface and painted lines on a straight run are drawn as a few
// long quads, on a bend in its pieces; either way they cover the road as
// before, with no gap or overlap.
TEST_F(TrackFileTest, StraightRoadsAreDrawnInLongQuadsAndBendsInPieces) {
    struct Case {
        const char* name;
        const char* points;
        float length;  // m along the centre line
        int mostTriangles, fewestTriangles;
    };
    const Case cases[] = {
        {"straight", "[[0, 0, 0], [0, 0, 120]]", 120.0f, 8, 2},
        {"bend", "[[0, 0, 0], [40, 0, 30], [60, 0, 80]]", 0.0f, 100000, 40},
    };
    for (const Case& c : cases) {
        const auto file = write(std::string(R"({"scene": "Strip",
            "surfaces": {"Asphalt": {"friction": 0.9}},
            "roads": [{"name": "A", "surface": "Asphalt", "width": 10, "lines": "edges", "points": )") +
                                c.points + R"(}],
            "spawn": {"position": [0, 0.5, 0]}})");
        Engine engine;
        auto prefs = makeMemoryPreferences();
        engine.setPreferences(prefs.get());
        registerTrack(engine, file);
        ASSERT_TRUE(engine.loadSceneNow("Strip")) << c.name;
        TrackData track = readTrackFile(file);
        const TrackLayout layout(track);
        const float length = c.length > 0.0f ? c.length : layout.samples()[0].back().distance;
        int triangles = 0;
        float road = 0.0f, lines = 0.0f;
        for (MeshRenderer* r : engine.findObjectsOfType<MeshRenderer>()) {
            if (!r->material || r->object().name != "Batch") continue;
            const bool asphalt = r->material->texture == SurfaceTexture::Asphalt;
            const Mesh& m = *r->mesh;
            for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                                d = m.vertices[m.indices[i + 2]].position;
                const glm::vec3 n = glm::cross(b - a, d - a);
                EXPECT_GT(n.y, 0.0f) << c.name << ": faces up";
                (asphalt ? road : lines) += 0.5f * glm::length(n);
                if (asphalt) ++triangles;
            }
        }
        EXPECT_LE(triangles, c.mostTriangles) << c.name;
        EXPECT_GE(triangles, c.fewestTriangles) << c.name;
        EXPECT_NEAR(road, length * 10.0f, length * 10.0f * 0.01f) << c.name << ": the road's area";
        EXPECT_NEAR(lines, 2.0f * length * 0.15f, 2.0f * length * 0.15f * 0.02f) << c.name << ": two edge lines";
    }
}

// A closed road that loops back across itself, as a figure eight: where its
// two stretches cross they meet in a junction as two roads do, open both
// ways with the railings closing the corners, its kerbs stopping at the
// other stretch's carriageway and nothing set along it standing there.
TEST_F(TrackFileTest, ARoadThatCrossesItselfMeetsItselfInAJunction) {
    const auto file = write(R"({"scene": "Eight",
        "surfaces": {"Asphalt": {"friction": 0.9}, "Kerb": {"friction": 0.8}},
        "roads": [{"name": "Loop", "surface": "Asphalt", "width": 12, "closed": true, "lines": "both",
                   "kerbs": {"width": 1, "surface": "Kerb", "cornersOnly": false},
                   "points": [[-70, 0, 0], [-45, 0, 0], [-20, 0, 0], [20, 0, 0], [45, 0, 0], [70, 0, 0],
                              [100, 0, 30], [80, 0, 80], [30, 0, 100], [0, 0, 70], [0, 0, 45], [0, 0, 20],
                              [0, 0, -20], [0, 0, -45], [0, 0, -70], [-30, 0, -100], [-80, 0, -80],
                              [-100, 0, -30]]}],
        "barriers": [{"kind": "railing", "road": "Loop", "offset": 0.5}],
        "props": [{"kit": "lamp", "along": {"road": "Loop", "side": "both", "offset": 1, "every": 4}}],
        "spawn": {"position": [-50, 0.5, 0], "rotation": [0, 90, 0]}})");
    const TrackData track = readTrackFile(file);
    const TrackLayout layout(track);
    EXPECT_TRUE(layout.crossesItself(0));
    for (const PropPlacement& p : layout.props()) {
        const float x = std::fabs(p.at.x), z = std::fabs(p.at.z);
        EXPECT_FALSE((x < 7.0f && z < 9.0f) || (z < 7.0f && x < 9.0f))
            << "a lamp stands in the junction at " << p.at.x << ", " << p.at.z;
    }

    Engine engine;
    auto prefs = makeMemoryPreferences();
    engine.setPreferences(prefs.get());
    registerTrack(engine, file);
    ASSERT_TRUE(engine.loadSceneNow("Eight"));
    engine.frame(0.02f);
    PhysicsWorld& physics = engine.system<PhysicsWorld>();
    const float y = 0.6f;
    EXPECT_TRUE(clearLine(physics, {-30, y, 0}, {30, y, 0})) << "along the first stretch through the junction";
    EXPECT_TRUE(clearLine(physics, {0, y, 30}, {0, y, -30})) << "along the second stretch through the junction";
    // Railings stand 0.5 m beyond the kerbs (6 + 1) on both stretches, and
    // the four corners are closed where they meet.
    EXPECT_NEAR(hitDistance(physics, {-30, y, 0}, {0, 0, 1}), 7.5f, 0.4f);
    EXPECT_NEAR(hitDistance(physics, {0, y, 30}, {1, 0, 0}), 7.5f, 0.4f);
    for (const glm::vec3 corner : {glm::vec3(7.5f, 0, 7.5f), glm::vec3(-7.5f, 0, 7.5f), glm::vec3(7.5f, 0, -7.5f),
                                   glm::vec3(-7.5f, 0, -7.5f)}) {
        EXPECT_NEAR(hitDistance(physics, {0, y, 0}, glm::normalize(corner)), glm::length(corner), 0.6f)
            << "corner at " << corner.x << ", " << corner.z;
    }
    // The kerb of one stretch gives way to the other's carriageway: a wheel
    // there stands on asphalt.
    auto surfaceUnder = [&](glm::vec3 at) {
        RaycastHit hit;
        if (!physics.raycast(at + glm::vec3(0, 1, 0), {0, -1, 0}, 2.0f, kAllLayers, hit) || !hit.material) return std::string();
        return hit.material->name;
    };
    EXPECT_EQ(surfaceUnder({0, 0, 6.5f}), "Asphalt");
    EXPECT_EQ(surfaceUnder({-6.5f, 0, 0}), "Asphalt");
    EXPECT_EQ(surfaceUnder({30, 0, 6.5f}), "Kerb");
    EXPECT_EQ(surfaceUnder({6.5f, 0, -30}), "Kerb");
}

// A built track's trackside cameras stand clear above the ground with
// nothing close beside them, each sees the road it covers, and together they
// film nine tenths of the roads.
void checkTracksideCameras(Engine& engine, const TrackData& track) {
    ASSERT_GE(track.cameras.size(), 4u) << "trackside cameras";
    engine.frame(0.02f);
    PhysicsWorld& physics = engine.system<PhysicsWorld>();
    const TrackLayout layout(track);
    const glm::vec3 up{0, 1, 0};
    for (std::size_t i = 0; i < track.cameras.size(); ++i) {
        const TrackCamera& c = track.cameras[i];
        SCOPED_TRACE("cameras[" + std::to_string(i) + "]");
        EXPECT_GT(c.position.y, layout.groundAt(c.position.x, c.position.z) + 1.5f) << "above the ground";
        EXPECT_TRUE(clearLine(physics, c.position + up * 100.0f, c.position)) << "not inside or under anything";
        // Nothing stands up close beside the lens, where it would fill the
        // picture: rays out and down from it all round meet nothing.
        for (int k = 0; k < 16; ++k) {
            const float a = glm::radians(22.5f * static_cast<float>(k));
            const glm::vec3 out = glm::vec3(std::cos(a), 0.0f, std::sin(a)) * 3.5f - up * 2.5f;
            EXPECT_TRUE(clearLine(physics, c.position, c.position + out)) << "something stands close beside it";
        }
        EXPECT_TRUE(clearLine(physics, c.position, c.target + up)) << "sees the road it covers";
    }
    if (track.roads.empty()) return;
    int points = 0, filmed = 0;
    for (const auto& road : layout.samples()) {
        for (const RoadSample& s : road) {
            const glm::vec3 car = s.centre + up * 0.6f;
            ++points;
            for (const TrackCamera& c : track.cameras) {
                if (glm::distance(car, c.target) <= c.range && clearLine(physics, c.position, car)) {
                    ++filmed;
                    break;
                }
            }
        }
    }
    EXPECT_GE(filmed, points * 9 / 10) << filmed << " of " << points << " road points filmed";
}

// Nothing stands on a road's carriageway: every metre along it and 0.6 m
// across, looking down from high above, the first thing met is the road's
// own surface (not the terrain over it, a prop or a block standing on it),
// unless it is overhead with room for a car under it (a crane's beam).
void checkRoadsOpen(Engine& engine, const TrackData& track) {
    PhysicsWorld& physics = engine.system<PhysicsWorld>();
    const TrackLayout layout(track);
    const glm::vec3 up{0, 1, 0};
    auto isRoad = [](const RaycastHit& hit) {
        const std::string& n = hit.collider->object().name;
        return n == "Road" || n == "Kerb" || n == "Shoulder";
    };
    int points = 0, blocked = 0;
    std::string first;
    for (std::size_t r = 0; r < layout.samples().size(); ++r) {
        const auto& s = layout.samples()[r];
        const float half = track.roads[r].width * 0.5f;
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            const float step = 1.0f / std::max(s[i + 1].distance - s[i].distance, 1.0f);
            for (float t = 0.5f * step; t < 1.0f; t += step) {
                const RoadSample q = between(s[i], s[i + 1], t);
                for (float u = -half + 0.3f; u < half; u += 0.6f) {
                    const glm::vec3 p = roadPoint(q, u);
                    ++points;
                    RaycastHit hit;
                    if (physics.raycast(p + up * 60.0f, -up, 60.5f, kAllLayers, hit) && isRoad(hit)) continue;
                    // Something over the road: fine when its underside is
                    // over a car's roof and only the road lies under it. A
                    // ray that starts inside a solid does not meet it, so
                    // a box standing on the road has no underside here.
                    RaycastHit under;
                    const bool overhead = physics.raycast(p + up * 0.5f, up, 60.0f, kAllLayers, under) &&
                                          under.point.y > p.y + 2.5f &&
                                          physics.raycast(under.point - up * 0.01f, -up, under.point.y - p.y + 0.5f,
                                                          kAllLayers, hit) &&
                                          isRoad(hit);
                    if (overhead) continue;
                    if (++blocked == 1) {
                        char at[160];
                        std::snprintf(at, sizeof at, "%s at %.0f m, %.1f m across (%.1f, %.1f, %.1f): %s",
                                      track.roads[r].name.c_str(), q.distance, u, p.x, p.y, p.z,
                                      hit.collider ? hit.collider->object().name.c_str() : "nothing");
                        first = at;
                    }
                }
            }
        }
    }
    EXPECT_EQ(blocked, 0) << blocked << " of " << points << " road points covered; the first is " << first;
}

// A barrier close beside a road stands where a car leaving the road meets
// it: a ray from the road's outer edge, 0.4 m over it, straight out to the
// barrier's side, meets something within the barrier's distance (a guard
// rail that followed the ground down a drop stood under the road).
void checkRoadsideBarriers(Engine& engine, const TrackData& track) {
    PhysicsWorld& physics = engine.system<PhysicsWorld>();
    const TrackLayout layout(track);
    const glm::vec3 up{0, 1, 0};
    int rays = 0, missed = 0;
    std::string first;
    for (const TrackBarrier& b : track.barriers) {
        // Those set back further stand on the ground a car crosses first.
        if (b.road.empty() || b.offset > 2.0f) continue;
        std::size_t r = 0;
        while (track.roads[r].name != b.road) ++r;
        const auto& s = layout.samples()[r];
        const float outer = roadOuterHalfWidth(track.roads[r]), total = s.back().distance;
        for (const RoadSample& q : s) {
            // Clear of the barrier's ends and of junctions, where it stops.
            if (q.distance < total * b.from + 10.0f || q.distance > total * b.to - 10.0f) continue;
            for (float sign : {-1.0f, 1.0f}) {
                if ((sign < 0.0f && b.side == "right") || (sign > 0.0f && b.side == "left")) continue;
                const glm::vec3 at = roadPoint(q, sign * (outer + b.offset));
                if (layout.onOtherRoad(at, r, b.offset + 15.0f, false, q.distance)) continue;
                // From half a metre inside the edge: where the road bends, a
                // barrier's straight pieces may cut over the edge a little.
                const glm::vec3 from = roadPoint(q, sign * (outer - 0.5f)) + up * 0.4f;
                RaycastHit hit;
                ++rays;
                if (physics.raycast(from, q.right * sign, b.offset + 2.0f, kAllLayers, hit)) continue;
                if (++missed == 1) {
                    char where[160];
                    std::snprintf(where, sizeof where, "%s at %.0f m on the %s (%.1f, %.1f, %.1f)", b.road.c_str(),
                                  q.distance, sign < 0.0f ? "left" : "right", from.x, from.y, from.z);
                    first = where;
                }
            }
        }
    }
    EXPECT_EQ(missed, 0) << missed << " of " << rays << " rays from the road's edge met no barrier; the first "
                         << first;
}

// Lamps and trees set along a road or scattered keep out of a still shot's
// picture (5 m either side of its line of sight) and from in front of a
// turning station's lens (3 m either side of its line to its road, over the
// first 15 m), and a prop placed by name stays where it was put.
TEST_F(TrackFileTest, RoadsidePropsKeepOutOfStillShots) {
    const auto file = write(R"({"scene": "Corner",
        "surfaces": {"Asphalt": {"friction": 0.9}},
        "roads": [{"name": "Street", "surface": "Asphalt", "width": 10, "points": [[0, 0, -100], [0, 0, 0], [0, 0, 100]]}],
        "props": [{"kit": "lamp", "along": {"road": "Street", "side": "both", "offset": 1, "every": 3}},
                  {"kit": "tree", "scatter": {"min": [-60, -100], "max": [60, 100], "count": 200, "clearance": 2}},
                  {"kit": "tree", "position": [20, 0, 20]}],
        "cameras": [{"position": [30, 12, 30], "target": [0, 0, 0], "follow": "none", "range": 40},
                    {"position": [-12, 3, -60], "target": [10, 0, -60]}],
        "spawn": {"position": [0, 0.5, -90], "rotation": [0, 0, 0]}})");
    const TrackData track = readTrackFile(file);
    const TrackLayout layout(track);
    int lamps = 0, trees = 0, named = 0, besideTurning = 0;
    for (const PropPlacement& p : layout.props()) {
        const glm::vec2 q{p.at.x, p.at.z};
        if (p.prop->kit == "tree" && !p.prop->scatter) {
            ++named;
            continue;
        }
        (p.prop->kit == "lamp" ? lamps : trees)++;
        // Along the ground from the line (30, 30) - (0, 0).
        const float u = std::clamp(glm::dot(q, glm::vec2(30, 30)) / 1800.0f, 0.0f, 1.0f);
        EXPECT_GE(glm::length(q - glm::vec2(30, 30) * u), 5.0f) << p.prop->kit << " in the still shot at " << q.x << ", " << q.y;
        // The turning station's view line (-12, -60) - (10, -60), across
        // the street: kept clear only near the lens.
        if (q.x > -12.0f && q.x < 3.0f) {
            EXPECT_GE(std::fabs(q.y + 60.0f), 3.0f) << p.prop->kit << " in front of the turning lens at " << q.x;
        }
        if (std::fabs(q.y + 60.0f) < 3.0f && q.x > 3.0f) ++besideTurning;
    }
    EXPECT_EQ(named, 1) << "a prop placed by name stays";
    EXPECT_GT(lamps, 100);
    EXPECT_GT(trees, 100);
    EXPECT_GT(besideTurning, 0) << "a turning station's view is cleared only near its lens";
}

// Every shipped track file reads and builds; its card picture is a map of
// the track, not one flat colour; its trackside cameras film its roads;
// nothing stands on its roads; its roadside barriers stand where cars meet
// them.
TEST_F(TrackFileTest, ShippedTracksBuildAndDrawTheirPictures) {
    int tracks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(defaultDataRoot() / "tracks")) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++tracks;
        const TrackData track = readTrackFile(entry.path());
        Engine engine;
        auto prefs = makeMemoryPreferences();
        engine.setPreferences(prefs.get());
        engine.log().consoleEnabled = false;
        LogCapture log(engine.log());
        ASSERT_EQ(registerTrack(engine, entry.path()), track.scene);
        ASSERT_TRUE(engine.loadSceneNow(track.scene));
        EXPECT_NE(engine.findObject("SpawnPoint"), nullptr);
        EXPECT_FALSE(log.contains("", LogLevel::Error)) << "building logged no error";

        auto picture = trackPicture(engine, track.scene);
        ASSERT_NE(picture, nullptr);
        std::set<uint32_t> colours;
        for (int y = 0; y < picture->height(); ++y) {
            for (int x = 0; x < picture->width(); ++x) {
                const UiColor c = picture->pixel(x, y);
                colours.insert(static_cast<uint32_t>(c.r * 31) << 10 | static_cast<uint32_t>(c.g * 31) << 5 |
                               static_cast<uint32_t>(c.b * 31));
            }
        }
        if (!track.roads.empty()) {
            EXPECT_GT(colours.size(), 40u) << "a map, not a flat colour";
        }
        checkTracksideCameras(engine, track);
        checkRoadsOpen(engine, track);
        checkRoadsideBarriers(engine, track);
    }
    EXPECT_GE(tracks, 10);
}

}  // namespace
}  // namespace cs
