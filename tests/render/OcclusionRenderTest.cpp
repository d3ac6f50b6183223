// Occlusion culling on the shipped tracks: from the spawn, looking four
// ways, the frame drawn without the meshes hidden behind buildings and
// container stacks is the frame drawn with them, pixel for pixel.

#include "render/RenderFixture.h"

#include "content/Content.h"
#include "engine/prefs/Preferences.h"

#include <glm/trigonometric.hpp>

namespace cs::test {
namespace {

// Draws each view twice with the same renderer, occlusion culling on and then off, and compares
// the two frames read back. No engine frame runs between the two draws, so only the switch
// differs. The draw counters are checked as well, to show that culling really left meshes out.
int differingPixels(const FramePixels& a, const FramePixels& b) {
    // Frames of unequal size give -1, which fails the caller's check for 0.
    if (a.rgba.size() != b.rgba.size()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        if (a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2]) ++n;
    }
    return n;
}

TEST(OcclusionCulling, TracksLookTheSameWithoutWhatTheirBuildingsHide) {
    for (const char* track : {"City", "Docks_containers"}) {
        SCOPED_TRACE(track);
        auto prefs = makeMemoryPreferences();
        GlWorld w(480, 270);
        CS_REQUIRE_GL(w);
        Engine& engine = *w.engine;
        engine.setPreferences(prefs.get());
        engine.log().consoleEnabled = false;
        registerContent(engine, defaultDataRoot());
        ASSERT_TRUE(engine.loadSceneNow(track));
        for (int i = 0; i < 10; ++i) engine.frame(1.0f / 60.0f);
        Renderer& renderer = w.renderer();
        Camera* camera = renderer.mainCamera();
        ASSERT_NE(camera, nullptr);
        const glm::vec3 eye = camera->transform().position();
        int occluded = 0;
        for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
            camera->transform().setPosition(eye);
            camera->transform().setEulerAngles({4.0f, yaw, 0.0f});
            FramePixels with, without;
            // Must be set for each yaw, because the previous pass leaves culling off.
            renderer.occlusionCulling = true;
            renderer.render();
            ASSERT_TRUE(renderer.readFrame(with));
            // Copied now because the second render replaces these counters.
            const int left = renderer.stats().occludedDraws, drawn = renderer.stats().drawCalls;
            occluded += left;
            renderer.occlusionCulling = false;
            renderer.render();
            ASSERT_TRUE(renderer.readFrame(without));
            EXPECT_EQ(renderer.stats().occludedDraws, 0);
            // Each hidden mesh accounts for one draw: 80 drawn and 20 left out must become 100.
            EXPECT_EQ(renderer.stats().drawCalls, drawn + left) << "looking " << yaw;
            EXPECT_EQ(differingPixels(with, without), 0) << "looking " << yaw << ", " << left << " meshes left out";
        }
        // Summed over the four yaws, so a single view may hide nothing, but a track where culling
        // never acts fails.
        EXPECT_GT(occluded, 0) << "the buildings hide something from somewhere";
    }
}

}  // namespace
}  // namespace cs::test
