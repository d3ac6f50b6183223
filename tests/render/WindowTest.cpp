// The desktop window: opens with a GL 3.3 core context, reports its size
// into Platform, shows the renderer's frames and maps keys. Skipped without a
// display (run under xvfb-run to include it).

#include "render/RenderFixture.h"

#include "engine/platform/Window.h"

namespace cs::test {
namespace {

TEST(Window, ShowsFramesAndReportsItsSize) {
    if (!Window::displayAvailable()) GTEST_SKIP() << "No display (DISPLAY / WAYLAND_DISPLAY), the window is not tested";
    std::string error;
    WindowSettings settings;
    settings.width = 400;
    settings.height = 300;
    std::unique_ptr<Window> window = Window::open(settings, &error);
    ASSERT_NE(window, nullptr) << error;
    {
        Engine engine;
        window->pumpEvents(engine);
        EXPECT_EQ(engine.platform().screenWidth, window->drawableWidth());
        EXPECT_EQ(engine.platform().screenHeight, window->drawableHeight());
        EXPECT_GT(engine.platform().screenWidth, 0);

        Renderer& renderer = engine.system<Renderer>();
        renderer.attachContext(*window);
        SceneObject& cam = engine.createObject("Camera");
        cam.transform().localPosition = {0, 1, -5};
        cam.addComponent<Camera>();
        // Frames go straight into the window: the last one is read before it is shown.
        FramePixels f;
        for (int i = 0; i < 3; ++i) {
            window->pumpEvents(engine);
            engine.frame(1.0f / 60.0f);
            if (i == 2) {
                ASSERT_TRUE(renderer.readFrame(f));
            }
            window->present();
        }
        EXPECT_EQ(f.width, engine.platform().screenWidth);
        glm::vec3 top = meanColor(f, 0, 0, f.width, 10);
        EXPECT_GT(top.b, top.r) << "the sky is not drawn in the window";
        EXPECT_FALSE(engine.quitRequested());
        renderer.detachContext();
    }
}

}  // namespace
}  // namespace cs::test
