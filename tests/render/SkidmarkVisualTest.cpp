// The skid-mark look: one quad per section joined to the one before it, kept
// in fixed slots that a new section rewrites in place; nothing is built while
// no renderer draws.

#include "content/SkidmarkVisual.h"
#include "engine/core/Engine.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "render/RenderFixture.h"
#include "vehicle/VHX_Skidmarks.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

const glm::vec3 kUp{0.0f, 1.0f, 0.0f};

VHX_Skidmarks& makeMarks(Engine& engine) {
    registerSkidmarkTemplate(engine, "Marks");
    auto root = engine.instantiate("Marks", glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    return *root->getComponent<VHX_Skidmarks>();
}

Mesh& meshOf(const VHX_Skidmarks& marks) { return *marks.object().getComponent<MeshRenderer>()->mesh; }

// Slots that draw a quad (any vertex not fully transparent).
int drawnQuads(const Mesh& mesh) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < mesh.vertices.size(); i += 4) {
        bool seen = false;
        for (std::size_t k = 0; k < 4; ++k) seen = seen || mesh.vertices[i + k].color.a > 0;
        n += seen ? 1 : 0;
    }
    return n;
}

// Every slot of the mesh against the sections as they stand: a joined
// section's slot spans from its predecessor's edges to its own, any other
// slot draws nothing.
void expectMeshMatchesSections(const VHX_Skidmarks& marks, const Mesh& mesh, const std::string& when) {
    ASSERT_GE(mesh.vertices.size(), static_cast<std::size_t>(marks.sectionCount()) * 4) << when;
    for (int i = 0; i < marks.sectionCount(); ++i) {
        const VHX_Skidmarks::Section& s = marks.section(i);
        const Vertex* v = &mesh.vertices[static_cast<std::size_t>(i) * 4];
        if (s.lastIndex < 0) {
            for (int k = 0; k < 4; ++k) ASSERT_EQ(v[k].color.a, 0) << when << ": section " << i << " starts a strip";
            continue;
        }
        const VHX_Skidmarks::Section& p = marks.section(s.lastIndex);
        ASSERT_EQ(v[0].position, p.positionLeft) << when << ": section " << i;
        ASSERT_EQ(v[1].position, p.positionRight) << when << ": section " << i;
        ASSERT_EQ(v[2].position, s.positionLeft) << when << ": section " << i;
        ASSERT_EQ(v[3].position, s.positionRight) << when << ": section " << i;
        ASSERT_GT(v[3].color.a, 0) << when << ": section " << i;
    }
}

TEST(SkidmarkVisual, OneQuadPerJoinedPairOfSections) {
    test::GlWorld world;
    CS_REQUIRE_GL(world);
    VHX_Skidmarks& marks = makeMarks(*world.engine);
    int last = marks.AddSkidMark({0, 0, 0}, kUp, 1.0f, -1);
    last = marks.AddSkidMark({0, 0, 1}, kUp, 0.5f, last);
    last = marks.AddSkidMark({0, 0, 2}, kUp, 0.5f, last);
    marks.AddSkidMark({5, 0, 0}, kUp, 1.0f, -1);  // a new strip: nothing joins it yet
    world.engine->frame(1.0f / 60.0f);
    const Mesh& mesh = meshOf(marks);
    EXPECT_EQ(drawnQuads(mesh), 2);
    EXPECT_FALSE(marks.updated) << "the look took the change";
    // Section 1's slot: from section 0 (full) to section 1 (half).
    EXPECT_EQ(mesh.vertices[4].color.a, 255);
    EXPECT_EQ(mesh.vertices[6].color.a, 127);
    expectMeshMatchesSections(marks, mesh, "first frame");
}

TEST(SkidmarkVisual, BuildsNothingWithoutARendererThatDraws) {
    Engine engine;  // no GL context: headless
    VHX_Skidmarks& marks = makeMarks(engine);
    int last = marks.AddSkidMark({0, 0, 0}, kUp, 1.0f, -1);
    marks.AddSkidMark({0, 0, 1}, kUp, 1.0f, last);
    engine.frame(1.0f / 60.0f);
    EXPECT_TRUE(meshOf(marks).vertices.empty());
    EXPECT_TRUE(marks.updated) << "the changes wait for a renderer";
    EXPECT_EQ(marks.sectionCount(), 2) << "the marks themselves are kept";
}

// Four wheels' strips laid side by side for more than a whole ring, a frame
// every few sections: after every frame the incremental slots equal the
// sections, strips cut by the wrap draw nothing from their lost start, and a
// frame after the ring is full uploads only a few slots.
TEST(SkidmarkVisual, AWrappingRingKeepsItsSectionsAfterEachIncrementalUpdate) {
    test::GlWorld world;
    CS_REQUIRE_GL(world);
    SceneObject& cam = world.engine->createObject("Camera");
    cam.transform().localPosition = {0.0f, 40.0f, -10.0f};
    cam.transform().lookAt({0.0f, 0.0f, 30.0f});
    cam.addComponent<Camera>();
    VHX_Skidmarks& marks = makeMarks(*world.engine);
    int last[4] = {-1, -1, -1, -1};
    int step = 0;
    const int total = VHX_Skidmarks::kMaxMarks + 700;
    while (marks.totalAdded() < total) {
        for (int w = 0; w < 4; ++w) {
            // Each wheel breaks its strip now and then, so strips start anew.
            const bool lift = (step + 37 * w) % 97 == 0;
            const glm::vec3 at{static_cast<float>(w), 0.0f, 0.25f * static_cast<float>(step % 400)};
            last[w] = lift || step % 400 == 0 ? -1 : last[w];
            last[w] = marks.AddSkidMark(at, kUp, 0.3f + 0.1f * static_cast<float>(w), last[w]);
        }
        ++step;
        if (step % 3 == 0) {
            world.engine->frame(1.0f / 60.0f);
            expectMeshMatchesSections(marks, meshOf(marks), "after " + std::to_string(marks.totalAdded()) + " sections");
            if (HasFatalFailure()) return;
        }
    }
    ASSERT_EQ(marks.sectionCount(), VHX_Skidmarks::kMaxMarks);

    // One more section in a full ring: its slot (and the strip it cut) go
    // up, not the whole mesh.
    world.engine->frame(1.0f / 60.0f);
    last[0] = marks.AddSkidMark({0.0f, 0.0f, 0.25f * static_cast<float>(step % 400)}, kUp, 0.5f, last[0]);
    world.engine->frame(1.0f / 60.0f);
    expectMeshMatchesSections(marks, meshOf(marks), "one more");
    ASSERT_TRUE(world.renderer().stats().drewScene);
    EXPECT_GT(world.renderer().stats().meshUploadBytes, 0);
    EXPECT_LE(world.renderer().stats().meshUploadBytes, static_cast<int64_t>(8 * 4 * sizeof(Vertex)));
}

}  // namespace
}  // namespace cs
