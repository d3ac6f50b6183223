// The renderer through a headless GL context: what a frame shows, where,
// and what the quality levels and finishes change. Without GL these skip;
// the headless no-op and the mesh shapes run everywhere.

#include "render/RenderFixture.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/TextLabel.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace cs::test {
namespace {

const glm::vec4 kRed{0.85f, 0.08f, 0.06f, 1.0f};

TEST(Renderer, DrawsNothingAndKeepsComponentsWithoutAContext) {
    Engine engine;
    SceneObject& cam = engine.createObject("Camera");
    cam.addComponent<Camera>();
    SceneObject& box = engine.createObject("Box");
    auto& r = box.addComponent<MeshRenderer>();
    r.mesh = makeBoxMesh(glm::vec3(1.0f));
    for (int i = 0; i < 3; ++i) engine.frame(1.0f / 60.0f);
    Renderer& renderer = engine.system<Renderer>();
    EXPECT_FALSE(renderer.hasContext());
    EXPECT_FALSE(renderer.stats().drewScene);
    FramePixels pixels;
    EXPECT_FALSE(renderer.readFrame(pixels));
    EXPECT_EQ(renderer.mainCamera(), cam.getComponent<Camera>());
    EXPECT_NE(box.getComponent<MeshRenderer>(), nullptr);
}

// A box straight ahead fills the centre in its colour; boxes moved right and
// up land right and up on screen (the axes reach GL the right way round);
// the rest is sky, bluish and brighter toward the horizon than it is black.
TEST(Renderer, BoxesLandWhereTheCameraLooksInTheirColour) {
    GlWorld w;
    CS_REQUIRE_GL(w);
    w.camera({0, 0, -6}, {0, 0, 0});
    w.shape("Centre", makeBoxMesh(glm::vec3(1.0f)), Material::create(kRed), {0, 0, 0});
    w.shape("Right", makeBoxMesh(glm::vec3(0.5f)), Material::create({0.1f, 0.8f, 0.1f, 1}), {2.2f, 0, 0});
    w.shape("Up", makeBoxMesh(glm::vec3(0.5f)), Material::create({0.9f, 0.9f, 0.1f, 1}), {0, 1.6f, 0});
    FramePixels f = w.frame();
    w.keep("boxes");
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 240);
    EXPECT_TRUE(w.renderer().stats().drewScene);

    glm::vec3 centre = meanColor(f, 155, 115, 165, 125);
    EXPECT_GT(centre.r, 0.35f) << "centre " << centre.r << "," << centre.g << "," << centre.b;
    EXPECT_GT(centre.r, 2.5f * centre.g);
    EXPECT_GT(centre.r, 2.5f * centre.b);

    // Where each box's centre lands must be on the side it was moved to, and
    // show its colour there.
    struct Case { const char* what; glm::vec3 world; bool right, up; bool (*matches)(glm::vec3); };
    const Case cases[] = {
        {"green box, moved right", {2.2f, 0, 0}, true, false, [](glm::vec3 c) { return c.g > 2.0f * c.r && c.g > 2.0f * c.b; }},
        {"yellow box, moved up", {0, 1.6f, 0}, false, true, [](glm::vec3 c) { return c.r > 2.0f * c.b && c.g > 2.0f * c.b; }},
    };
    for (const Case& c : cases) {
        glm::vec3 s = Camera::main()->worldToScreenPoint(c.world);
        EXPECT_EQ(s.x > 170.0f, c.right) << c.what << " at x " << s.x;
        EXPECT_EQ(s.y > 130.0f, c.up) << c.what << " at y " << s.y;
        glm::vec3 got = colorAt(f, static_cast<int>(s.x), f.height - 1 - static_cast<int>(s.y));
        EXPECT_TRUE(c.matches(got)) << c.what << ": " << got.r << "," << got.g << "," << got.b;
    }
    glm::vec3 sky = meanColor(f, 0, 0, 320, 10);
    EXPECT_GT(sky.b, sky.r) << "the top of the frame is not sky";
}

// Faces point outward and only their fronts are drawn: from inside a closed
// box none of it shows (a renderer culling the wrong side would show it
// here, and only the insides of boxes from outside).
TEST(Renderer, ClosedShapesAreInvisibleFromInside) {
    GlWorld w;
    CS_REQUIRE_GL(w);
    w.camera({0, 0, 0}, {0, 0, 1});
    glm::vec3 open = meanColor(w.frame(), 0, 0, 320, 240);
    w.shape("Room", makeBoxMesh(glm::vec3(10.0f)), Material::create(kRed), {0, 0, 0});
    glm::vec3 inside = meanColor(w.frame(), 0, 0, 320, 240);
    glm::vec3 d = glm::abs(open - inside);
    EXPECT_LT(d.r + d.g + d.b, 0.01f) << "the inside of the box was drawn: " << inside.r << "," << inside.g << ","
                                      << inside.b;
}

// Matte, gloss, metallic and chrome on the same grey ball, side by side:
// every pair differs visibly; chrome and metallic mirror the sky, so their
// upper halves are bluer than matte's.
TEST(Renderer, TheFourFinishesLookDifferent) {
    GlWorld w(400, 300);
    CS_REQUIRE_GL(w);
    w.camera({0, 0.4f, -4.5f}, {0, 0, 0});
    const Finish finishes[] = {Finish::Matte, Finish::Gloss, Finish::Metallic, Finish::Chrome};
    auto ball = makeRoundedBoxMesh({glm::vec3(1.4f), 0.7f, 8});
    for (int i = 0; i < 4; ++i) {
        w.shape("Ball", ball, Material::create({0.55f, 0.55f, 0.55f, 1.0f}, finishes[i]),
                {-2.4f + 1.6f * static_cast<float>(i), 0.0f, 0.0f});
    }
    FramePixels f = w.frame();
    w.keep("finishes");
    // Each ball's region: a quarter of the width around its centre column.
    glm::vec3 upper[4], whole[4];
    for (int i = 0; i < 4; ++i) {
        glm::vec3 centre = w.engine->findObjectsOfType<MeshRenderer>()[static_cast<std::size_t>(i)]->transform().position();
        glm::vec3 s = Camera::main()->worldToScreenPoint(centre);
        int cx = static_cast<int>(s.x), cy = f.height - static_cast<int>(s.y);
        whole[i] = meanColor(f, cx - 28, cy - 28, cx + 28, cy + 28);
        upper[i] = meanColor(f, cx - 22, cy - 35, cx + 22, cy - 10);
    }
    const char* names[] = {"matte", "gloss", "metallic", "chrome"};
    for (int a = 0; a < 4; ++a) {
        for (int b = a + 1; b < 4; ++b) {
            glm::vec3 d = glm::abs(whole[a] - whole[b]) + glm::abs(upper[a] - upper[b]);
            EXPECT_GT(d.r + d.g + d.b, 0.08f) << names[a] << " and " << names[b] << " look the same";
        }
    }
    auto blueness = [](glm::vec3 c) { return c.b - c.r; };
    EXPECT_GT(blueness(upper[3]), blueness(upper[0]) + 0.05f) << "chrome does not reflect the sky";
    EXPECT_GT(blueness(upper[2]), blueness(upper[0]) + 0.02f) << "metallic does not reflect the sky";
}

// A square of ground of the given size in cells x cells quads, facing up.
std::shared_ptr<Mesh> groundGrid(float size, int cells) {
    auto mesh = std::make_shared<Mesh>();
    const float step = size / static_cast<float>(cells), half = size * 0.5f;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            const glm::vec3 p(-half + step * static_cast<float>(i), 0.0f, -half + step * static_cast<float>(j));
            mesh->vertices.push_back(Vertex{p, {0, 1, 0}, {p.x, p.z}});
        }
    }
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            const auto a = static_cast<uint32_t>(j * (cells + 1) + i), d = a + 1;
            const auto b = a + static_cast<uint32_t>(cells + 1), c = b + 1;
            for (uint32_t v : {a, b, c, a, c, d}) mesh->indices.push_back(v);
        }
    }
    mesh->changed();
    return mesh;
}

// The light of a matte surface is the same whether its face is one large
// quad or many small ones: what changes across a face (the grazing sheen,
// the highlight, the fog) is worked out per pixel, not interpolated from
// its corners, which would lighten dark asphalt near the camera. Seen low
// over a dark ground with a low sun ahead and thick fog, where all three
// are strongest.
TEST(Renderer, AMatteGroundLooksTheSameDrawnAsOneQuadOrAFineGrid) {
    FramePixels frames[2];
    const int cells[2] = {1, 50};
    for (int k = 0; k < 2; ++k) {
        GlWorld w;
        CS_REQUIRE_GL(w);
        w.camera({0, 1.5f, -20}, {0, 0, 0});
        w.renderer().sky.fogDensity = 0.01f;
        SceneObject& sun = w.engine->createObject("Sun");
        sun.transform().setEulerAngles({12.0f, 180.0f, 0.0f});  // low, shining towards the camera
        sun.addComponent<Light>();
        w.shape("Ground", groundGrid(200.0f, cells[k]), Material::create({0.12f, 0.12f, 0.13f, 1.0f}), {0, 0, 0});
        frames[k] = w.frame();
        w.keep("matte-ground-" + std::to_string(cells[k]));
    }
    // The ground fills the frame below the horizon (the middle row).
    const FramePixels& a = frames[0];
    const FramePixels& b = frames[1];
    double sum = 0.0;
    int worst = 0, n = 0;
    for (int y = a.height / 2 + 4; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const glm::u8vec4 p = a.at(x, y), q = b.at(x, y);
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c]));
                worst = std::max(worst, d);
                sum += d;
                ++n;
            }
        }
    }
    EXPECT_LT(sum / n, 0.5) << "mean difference, of 255";
    EXPECT_LE(worst, 3) << "largest difference, of 255";
}

// High quality casts the sun's shadow of a floating box onto the ground;
// medium and low have none and draw the stand-in shadows instead (a car's
// contact shadow), which high leaves out; low draws the scene at a lower
// resolution.
TEST(Renderer, QualityLevelsTurnShadowsAndResolutionScale) {
    GlWorld w;
    CS_REQUIRE_GL(w);
    w.camera({0, 6, -8}, {0, 0, 0});
    SceneObject& sun = w.engine->createObject("Sun");
    sun.transform().setEulerAngles({90.0f, 0.0f, 0.0f});  // straight down
    sun.addComponent<Light>();
    auto ground = Material::create({0.8f, 0.8f, 0.8f, 1.0f});
    w.shape("Ground", makePlaneMesh(40, 40), ground, {0, 0, 0});
    w.shape("Box", makeBoxMesh({2, 0.5f, 2}), Material::create(kRed), {0, 2, 0});
    // The box hides the ground straight below it from this camera; look a
    // little in front of it, still inside the shadow.
    glm::vec3 edge = Camera::main()->worldToScreenPoint({0, 0, -0.8f});
    const int x = static_cast<int>(edge.x), y = 240 - static_cast<int>(edge.y);

    // A dark spot on the ground to the left, drawn only without a shadow map.
    auto spotLook = Material::create({0.0f, 0.0f, 0.0f, 0.9f});
    spotLook->unlit = true;
    MeshRenderer& spot = w.shape("Spot", makePlaneMesh(3, 3), spotLook, {-5.0f, 0.05f, 0.0f});
    spot.castShadows = false;
    spot.withoutShadowMap = true;
    glm::vec3 spotScreen = Camera::main()->worldToScreenPoint({-5.0f, 0.05f, 0.0f});
    const int sx = static_cast<int>(spotScreen.x), sy = 240 - static_cast<int>(spotScreen.y);

    w.engine->platform().setQualityLevel(0);
    FramePixels high = w.frame();
    w.keep("shadow-high");
    EXPECT_GT(w.renderer().stats().shadowDrawCalls, 0);
    w.engine->platform().setQualityLevel(1);
    FramePixels medium = w.frame();
    w.keep("shadow-medium");
    const RenderStats& mediumStats = w.renderer().stats();
    EXPECT_EQ(mediumStats.sceneWidth, mediumStats.width);
    EXPECT_EQ(mediumStats.shadowDrawCalls, 0);
    w.engine->platform().setQualityLevel(2);
    FramePixels low = w.frame();
    w.keep("shadow-low");
    const RenderStats& lowStats = w.renderer().stats();
    // Low draws a smaller scene on a graphics card; a software renderer
    // draws it at full size (scaling it up would cost it more).
    if (w.renderer().softwareRenderer()) {
        EXPECT_EQ(lowStats.sceneWidth, lowStats.width);
    } else {
        EXPECT_LT(lowStats.sceneWidth, lowStats.width);
    }
    EXPECT_EQ(lowStats.shadowDrawCalls, 0);

    const float spotHigh = meanColor(high, sx - 3, sy - 3, sx + 3, sy + 3).g;
    EXPECT_LT(meanColor(medium, sx - 3, sy - 3, sx + 3, sy + 3).g, spotHigh * 0.5f) << "no stand-in shadow at medium";
    EXPECT_LT(meanColor(low, sx - 3, sy - 3, sx + 3, sy + 3).g, spotHigh * 0.5f) << "no stand-in shadow at low";
    EXPECT_GT(spotHigh, 0.3f) << "the stand-in shadow shows beside the sun's";

    float shadowed = meanColor(high, x - 3, y - 3, x + 3, y + 3).g;
    float unshadowed = meanColor(low, x - 3, y - 3, x + 3, y + 3).g;
    float open = meanColor(high, 10, 200, 30, 220).g;  // ground far from the box
    EXPECT_LT(shadowed, unshadowed * 0.8f) << "no shadow under the box at high quality";
    EXPECT_LT(shadowed, open * 0.8f);
    EXPECT_GT(meanColor(medium, x - 3, y - 3, x + 3, y + 3).g, shadowed * 1.2f) << "the sun's shadow at medium";
}

// A mesh with a shadow distance casts while the camera is within it and
// not beyond it; a mesh without one casts at any distance.
TEST(Renderer, SmallThingsCastShadowsOnlyNearTheCamera) {
    GlWorld w;
    CS_REQUIRE_GL(w);
    Camera& camera = w.camera({0, 6, -8}, {0, 0, 0});
    SceneObject& sun = w.engine->createObject("Sun");
    sun.transform().setEulerAngles({60.0f, 0.0f, 0.0f});
    sun.addComponent<Light>();
    w.engine->platform().setQualityLevel(0);
    w.shape("Ground", makePlaneMesh(400, 400), Material::create({0.8f, 0.8f, 0.8f, 1.0f}), {0, 0, 0}).castShadows =
        false;
    MeshRenderer& post = w.shape("Post", makeBoxMesh({0.2f, 1.0f, 0.2f}), Material::create(kRed), {0, 0.5f, 0});
    post.shadowCastDistance = 20.0f;
    w.shape("Mast", makeBoxMesh({0.3f, 6.0f, 0.3f}), Material::create(kRed), {2, 3.0f, 0});
    w.frame();
    EXPECT_EQ(w.renderer().stats().shadowDrawCalls, 2) << "both cast 10 m from the camera";
    // Back along the view to 30 m from the post: it still shows, casts no more.
    camera.transform().setPosition(glm::normalize(glm::vec3(0, 6, -8)) * 30.0f);
    w.frame();
    EXPECT_EQ(w.renderer().stats().shadowDrawCalls, 1) << "only the mast casts 30 m off";
}

// A shadow-only mesh darkens the ground where its shadow falls and is not
// seen itself; without a shadow map (medium) it draws nothing.
TEST(Renderer, ShadowOnlyMeshCastsItsShadowUnseen) {
    GlWorld w;
    CS_REQUIRE_GL(w);
    w.camera({0, 8, -6}, {0, 0, 0});
    SceneObject& sun = w.engine->createObject("Sun");
    sun.transform().setEulerAngles({90.0f, 0.0f, 0.0f});  // straight down
    sun.addComponent<Light>();
    w.shape("Ground", makePlaneMesh(40, 40), Material::create({0.8f, 0.8f, 0.8f, 1.0f}), {0, 0, 0}).castShadows =
        false;
    MeshRenderer& box = w.shape("Box", makeBoxMesh({2, 0.5f, 2}), Material::create(kRed), {0, 2, 0});
    box.shadowOnly = true;
    // The ground under the box shows past its near edge from here.
    glm::vec3 below = Camera::main()->worldToScreenPoint({0, 0, 0});
    const int x = static_cast<int>(below.x), y = 240 - static_cast<int>(below.y);
    glm::vec3 centre = Camera::main()->worldToScreenPoint({0, 2, 0});
    const int bx = static_cast<int>(centre.x), by = 240 - static_cast<int>(centre.y);

    w.engine->platform().setQualityLevel(0);
    FramePixels high = w.frame();
    w.keep("shadow-only-high");
    EXPECT_EQ(w.renderer().stats().shadowDrawCalls, 1);
    w.engine->platform().setQualityLevel(1);
    FramePixels medium = w.frame();
    EXPECT_EQ(w.renderer().stats().shadowDrawCalls, 0);

    const glm::vec3 shadowed = meanColor(high, x - 3, y - 3, x + 3, y + 3);
    const glm::vec3 open = meanColor(high, 10, 200, 30, 220);
    EXPECT_LT(shadowed.g, open.g * 0.8f) << "no shadow under the shadow-only box";
    for (const FramePixels* f : {&high, &medium}) {
        const glm::vec3 seen = meanColor(*f, bx - 3, by - 3, bx + 3, by + 3);
        EXPECT_LT(seen.r, seen.g * 1.3f) << "the box itself is drawn (red) at quality " << (f == &high ? 0 : 1);
    }
    EXPECT_GT(meanColor(medium, x - 3, y - 3, x + 3, y + 3).g, shadowed.g * 1.2f) << "a shadow without a shadow map";
}

// Chinese and Latin labels draw glyphs: ink inside their rects, none
// outside, and different characters make different pictures (missing glyphs
// would all be the same box).
TEST(Renderer, UiTextDrawsChineseAndLatinGlyphs) {
    GlWorld w(683, 384);  // half the reference size: the canvas scales by 0.5
    CS_REQUIRE_GL(w);
    SceneObject& canvas = w.engine->createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto label = [&](const char* name, const char* text, float x, float y) -> TextLabel& {
        SceneObject& o = w.engine->createObject(name, &canvas.transform());
        TextLabel& t = o.addComponent<TextLabel>();
        t.anchorMin = t.anchorMax = t.pivot = {0, 0};
        t.anchoredPosition = {x, y};
        t.sizeDelta = {400, 80};
        t.fontSize = 56;
        t.color = {1, 1, 1, 1};
        t.alignment = TextAlignment::MiddleLeft;
        t.setText(text);
        return t;
    };
    SceneObject& back = w.engine->createObject("Back", &canvas.transform());
    Image& panel = back.addComponent<Image>();
    panel.anchorMin = panel.anchorMax = panel.pivot = {0, 0};
    panel.anchoredPosition = {900, 600};
    panel.sizeDelta = {200, 100};
    panel.color = {0.1f, 0.4f, 0.9f, 1.0f};
    label("Drift", "漂移大师", 40, 600);
    label("Garage", "车库升级", 40, 400);
    label("Latin", "Garage 100%", 40, 200);
    FramePixels f = w.frame();
    w.keep("text");

    // Canvas units to frame pixels (scale 0.5, rows from the top).
    auto ink = [&](float cx, float cy, std::vector<bool>* mask) {
        int x0 = static_cast<int>(cx * 0.5f), y1 = f.height - static_cast<int>(cy * 0.5f);
        int count = 0;
        for (int y = y1 - 40; y < y1; ++y) {
            for (int x = x0; x < x0 + 200; ++x) {
                bool on = f.at(x, y).r > 128;
                count += on;
                if (mask) mask->push_back(on);
            }
        }
        return count;
    };
    std::vector<bool> drift, garage;
    int driftInk = ink(40, 600, &drift), garageInk = ink(40, 400, &garage), latinInk = ink(40, 200, nullptr);
    EXPECT_GT(driftInk, 400) << "the Chinese label drew no glyphs";
    EXPECT_GT(garageInk, 400);
    EXPECT_GT(latinInk, 300) << "the Latin label drew no glyphs";
    EXPECT_EQ(ink(40, 100, nullptr), 0) << "ink where no label is";
    int differing = 0;
    for (std::size_t i = 0; i < drift.size(); ++i) differing += drift[i] != garage[i];
    EXPECT_GT(differing, 400) << "different Chinese characters drew the same shapes (missing-glyph boxes?)";

    glm::vec3 image = colorAt(f, 500, f.height - 325);  // the panel's centre
    EXPECT_NEAR(image.b, 0.9f, 0.02f);
    EXPECT_NEAR(image.r, 0.1f, 0.02f);
}

// A RectMask cuts its subtree to its window: an image and a label running out
// of the window are drawn only inside it, while a sibling of the window
// outside it is still drawn.
TEST(Renderer, UiRectMaskClipsItsSubtreeToTheWindow) {
    GlWorld w(683, 384);  // canvas scale 0.5
    CS_REQUIRE_GL(w);
    SceneObject& canvas = w.engine->createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto image = [&](SceneObject& parent, const char* name, UiRect r, UiColor c) -> Image& {
        SceneObject& o = w.engine->createObject(name, &parent.transform());
        Image& i = o.addComponent<Image>();
        i.anchorMin = i.anchorMax = i.pivot = {0, 0};
        i.anchoredPosition = {r.x, r.y};
        i.sizeDelta = {r.width, r.height};
        i.color = c;
        return i;
    };
    image(canvas, "Back", {0, 0, 1366, 768}, {0.0f, 0.0f, 0.0f, 1.0f});
    SceneObject& window = image(canvas, "Window", {400, 200, 400, 400}, {0.1f, 0.1f, 0.4f, 1.0f}).object();
    window.addComponent<RectMask>();
    image(window, "Strip", {-300, 100, 1000, 100}, {0.9f, 0.1f, 0.1f, 1.0f});  // canvas x 100..1100
    SceneObject& labelObject = w.engine->createObject("Label", &window.transform());
    TextLabel& label = labelObject.addComponent<TextLabel>();
    label.anchorMin = label.anchorMax = label.pivot = {0, 0};
    label.anchoredPosition = {-300, 250};  // canvas x 100..1100, y 450..550
    label.sizeDelta = {1000, 100};
    label.fontSize = 60;
    label.color = {1, 1, 1, 1};
    label.setText("MMMMMMMMMMMMMMMMMM");  // centred, about 900 units wide
    image(canvas, "Outside", {1000, 50, 200, 100}, {0.1f, 0.8f, 0.1f, 1.0f});
    FramePixels f = w.frame();
    w.keep("rect-mask");

    // Canvas units to frame pixels: half, rows from the top.
    auto at = [&](float cx, float cy) {
        return colorAt(f, static_cast<int>(cx * 0.5f), f.height - 1 - static_cast<int>(cy * 0.5f));
    };
    auto ink = [&](float x0, float x1) {
        int n = 0;
        for (int y = f.height - 275; y < f.height - 225; ++y) {
            for (int x = static_cast<int>(x0 * 0.5f); x < static_cast<int>(x1 * 0.5f); ++x) n += f.at(x, y).g > 128;
        }
        return n;
    };
    EXPECT_GT(at(600, 350).r, 0.8f) << "the strip inside the window";
    EXPECT_LT(at(300, 350).r, 0.05f) << "the strip left of the window";
    EXPECT_LT(at(1000, 350).r, 0.05f) << "the strip right of the window";
    EXPECT_GT(at(404, 350).r, 0.8f) << "the strip up to the window's left edge";
    EXPECT_GT(ink(420, 780), 500) << "the label inside the window";
    EXPECT_EQ(ink(100, 398), 0) << "glyphs left of the window";
    EXPECT_EQ(ink(802, 1100), 0) << "glyphs right of the window";
    EXPECT_GT(at(1100, 100).g, 0.7f) << "a sibling of the window outside it";
}

TEST(Renderer, ScreenshotWritesAPngOfTheLastFrame) {
    GlWorld w;
    CS_REQUIRE_GL(w);
    std::filesystem::path file = std::filesystem::temp_directory_path() / "cs-render-test-shot.png";
    std::filesystem::remove(file);
    EXPECT_FALSE(w.renderer().saveScreenshot(file)) << "a screenshot before any frame";
    w.camera({0, 1, -5}, {0, 0, 0});
    w.frame();
    ASSERT_TRUE(w.renderer().saveScreenshot(file));
    std::ifstream in(file, std::ios::binary);
    char signature[8] = {};
    in.read(signature, 8);
    EXPECT_EQ(std::string(signature + 1, 3), "PNG");
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
    std::filesystem::remove(file);
}

// Closed shapes enclose their volume with outward faces: the signed volume
// (divergence theorem over the triangles) is positive and close to the
// shape's own. Inverted or missing faces change it.
TEST(MeshShapes, ClosedShapesEncloseTheirVolumeWithOutwardFaces) {
    auto volume = [](const Mesh& m) {
        double v = 0.0;
        for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
            glm::dvec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                       c = m.vertices[m.indices[i + 2]].position;
            v += glm::dot(a, glm::cross(b, c)) / 6.0;
        }
        return v;
    };
    const double pi = glm::pi<double>();
    const double r = 0.3, h = 0.2;
    // Rounded box: the box less the twelve edges' and eight corners' lost parts.
    const double s = 1.0, rb = 0.2;
    const double roundedBox = s * s * s - 3.0 * 4.0 * (s - 2 * rb) * rb * rb * (1 - pi / 4) -
                              8.0 * rb * rb * rb * (1 - pi / 6);
    struct Case { const char* name; std::shared_ptr<Mesh> mesh; double expected, tolerance; };
    const Case cases[] = {
        {"box", makeBoxMesh({1, 2, 3}), 6.0, 1e-6},
        {"rounded box", makeRoundedBoxMesh({glm::vec3(1.0f), 0.2f, 6}), roundedBox, 0.01},
        {"tapered box", makeRoundedBoxMesh({glm::vec3(1.0f), 0.0f, 1, {0.5f, 0.5f}}), (1 + 0.5 * 0.5 + 0.5) / 3.0, 0.01},
        {"cylinder", makeCylinderMesh(0.5f, 2.0f, 48), pi * 0.25 * 2.0, 0.01},
        {"cone", makeConeMesh(0.5f, 1.5f, 48), pi * 0.25 * 1.5 / 3.0, 0.01},
    };
    for (const Case& c : cases) {
        double v = volume(*c.mesh);
        EXPECT_NEAR(v, c.expected, c.expected * c.tolerance) << c.name;
    }
    // The tyre is open at its rim, but closing the ring with the rim's disc
    // makes it a solid torus-like ring: its volume is positive on its own.
    EXPECT_GT(volume(*makeTyreMesh(float(r), float(h))), 0.0) << "tyre faces point inward";
}

}  // namespace
}  // namespace cs::test
