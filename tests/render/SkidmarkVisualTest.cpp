// The skid-mark look: strips of quads between the recorded sections.

#include "content/SkidmarkVisual.h"
#include "engine/core/Engine.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "vehicle/VHX_Skidmarks.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

TEST(SkidmarkVisual, OneQuadPerJoinedPairOfSections) {
    Engine engine;
    registerSkidmarkTemplate(engine, "Marks");
    auto root = engine.instantiate("Marks", glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    auto& marks = *root->getComponent<VHX_Skidmarks>();
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    int last = marks.AddSkidMark({0, 0, 0}, up, 1.0f, -1);
    last = marks.AddSkidMark({0, 0, 1}, up, 0.5f, last);
    last = marks.AddSkidMark({0, 0, 2}, up, 0.5f, last);
    marks.AddSkidMark({5, 0, 0}, up, 1.0f, -1);  // a new strip: nothing joins it yet
    engine.frame(1.0f / 60.0f);
    auto* r = root->getComponent<MeshRenderer>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mesh->vertices.size(), 8u) << "two quads";
    EXPECT_FALSE(marks.updated) << "the look took the change";
    EXPECT_EQ(r->mesh->vertices[0].color.a, 255);
    EXPECT_EQ(r->mesh->vertices[2].color.a, 127);
}

}  // namespace
}  // namespace cs
