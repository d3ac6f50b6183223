// 3D text: glyphs drawn in the world, read the right way round from the
// side the camera looks at, Chinese as well as Latin, hidden by what stands
// in front of them.

#include "engine/core/Engine.h"
#include "engine/render/MeshShapes.h"
#include "engine/render/TextMesh.h"
#include "render/RenderFixture.h"

#include <gtest/gtest.h>

namespace cs {
namespace {

using test::GlWorld;

// Pixels brighter than the blue background in red, in a rectangle (x, y from the top-left).
int ink(const FramePixels& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) n += f.at(x, y).r > 150;
    }
    return n;
}

TextMesh& sign(GlWorld& w, const char* text, float size) {
    SceneObject& o = w.engine->createObject("Sign");
    TextMesh& t = o.addComponent<TextMesh>();
    t.setText(text);
    t.characterSize = size;
    return t;
}

TEST(TextMesh, DrawsReadableLatinAndChineseText) {
    GlWorld w;  // 320 x 240
    CS_REQUIRE_GL(w);
    w.camera({0, 0, -6}, {0, 0, 0}).clear = CameraClear::SolidColor;
    const FramePixels empty = w.frame();
    EXPECT_EQ(ink(empty, 0, 0, 320, 240), 0);

    // An "L" centred on the origin: its upright on the left, its foot at the bottom.
    TextMesh& l = sign(w, "L", 3.0f);
    FramePixels f = w.frame();
    w.keep("textmesh_L");
    const int upperLeft = ink(f, 100, 60, 160, 110), upperRight = ink(f, 160, 60, 220, 110);
    EXPECT_GT(upperLeft, 100) << "the upright is on the left";
    EXPECT_LT(upperRight, upperLeft / 10) << "not mirrored";
    EXPECT_GT(ink(f, 160, 130, 220, 180), 100) << "the foot reaches right at the bottom";

    // Chinese glyphs, not boxes: a box outline would leave the inside empty.
    l.setText("漂移");
    f = w.frame();
    w.keep("textmesh_chinese");
    EXPECT_GT(ink(f, 40, 60, 160, 180), 300);
    EXPECT_GT(ink(f, 160, 60, 280, 180), 300);

    // A wall between the camera and the sign hides it.
    w.shape("Wall", makeBoxMesh({6, 6, 0.2f}), Material::create({0, 0, 0.3f, 1}), {0, 0, -2});
    f = w.frame();
    EXPECT_EQ(ink(f, 40, 60, 280, 180), 0);
}

}  // namespace
}  // namespace cs
