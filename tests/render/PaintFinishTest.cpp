// The four paint finishes as a player sees them on the same red paint:
// matte has no highlight, gloss a sharp one, metallic sparkles, chrome
// mirrors the sky above and the ground below.

#include "render/RenderFixture.h"

#include "engine/render/Light.h"
#include "engine/render/MeshBuilder_internal.h"
#include "engine/render/MeshShapes.h"

#include <glm/gtc/constants.hpp>

#include <cmath>

namespace cs::test {
namespace {

std::shared_ptr<Mesh> sphere(float radius) {
    std::vector<MeshBuilder::ProfilePoint> p;
    for (int k = 0; k <= 24; ++k) {
        const float a = glm::pi<float>() * static_cast<float>(k) / 24.0f;
        p.push_back({-radius * std::cos(a), radius * std::sin(a), -std::cos(a), std::sin(a)});
    }
    MeshBuilder b;
    b.lathe(p.data(), static_cast<int>(p.size()), 48);
    return b.build("Sphere");
}

struct Look {
    float peak = 0.0f;       // brightest pixel's luminance
    float sparkle = 0.0f;    // mean difference between neighbouring pixels
    glm::vec3 top{0.0f}, bottom{0.0f};  // mean colours of the upper and lower quarter
};

Look lookOf(Finish finish, const std::string& name) {
    GlWorld w(240, 240);
    if (!w.context) return {};
    SceneObject& sun = w.engine->createObject("Sun");
    sun.transform().setEulerAngles({30.0f, 15.0f, 0.0f});  // from behind the camera, above
    sun.addComponent<Light>();
    w.shape("Ground", makePlaneMesh(60, 60), Material::create({0.45f, 0.42f, 0.38f, 1.0f}), {0, 0, 0});
    w.shape("Ball", sphere(1.0f), Material::create({0.65f, 0.04f, 0.04f, 1.0f}, finish), {0, 1.2f, 0});
    w.camera({0.0f, 1.5f, -3.2f}, {0.0f, 1.2f, 0.0f});
    w.frame();
    const FramePixels f = w.frame();
    w.keep("finish-" + name);
    Look look;
    // The ball fills the middle of the frame; sample inside its outline.
    const int cx = f.width / 2, cy = f.height / 2, r = f.height / 4;
    double diff = 0.0;
    int n = 0;
    for (int y = cy - r; y < cy + r; ++y) {
        for (int x = cx - r; x < cx + r; ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
            const glm::vec3 c = colorAt(f, x, y);
            look.peak = std::max(look.peak, 0.3f * c.r + 0.6f * c.g + 0.1f * c.b);
            diff += glm::length(c - colorAt(f, x + 1, y));
            ++n;
        }
    }
    look.sparkle = static_cast<float>(diff / n);
    look.top = meanColor(f, cx - r / 2, cy - r, cx + r / 2, cy - r / 2);
    look.bottom = meanColor(f, cx - r / 2, cy + r / 2, cx + r / 2, cy + r);
    return look;
}

TEST(PaintFinish, TheFourFinishesLookDifferentOnTheSamePaint) {
    GlWorld probe(16, 16);
    CS_REQUIRE_GL(probe);
    const Look matte = lookOf(Finish::Matte, "matte");
    const Look gloss = lookOf(Finish::Gloss, "gloss");
    const Look metallic = lookOf(Finish::Metallic, "metallic");
    const Look chrome = lookOf(Finish::Chrome, "chrome");
    // Gloss shows a near-white highlight where matte stays the paint's red.
    EXPECT_LT(matte.peak, 0.55f);
    EXPECT_GT(gloss.peak, 0.85f);
    EXPECT_GT(gloss.peak, matte.peak + 0.3f);
    // Metallic sparkles: neighbouring pixels differ far more than on gloss.
    EXPECT_GT(metallic.sparkle, 2.0f * gloss.sparkle) << metallic.sparkle << " vs " << gloss.sparkle;
    // Chrome mirrors the sky above (blue over red) and not the paint.
    EXPECT_GT(chrome.top.b, chrome.top.r) << chrome.top.r << "," << chrome.top.b;
    EXPECT_GT(matte.top.r, matte.top.b);
    EXPECT_GT(glm::length(chrome.top - chrome.bottom), glm::length(gloss.top - gloss.bottom));
}

}  // namespace
}  // namespace cs::test
