#include "app/WindowLoop.h"

#include "app/GameSession.h"
#include "engine/core/Engine.h"
#include "engine/platform/HeadlessGl.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace cs {

bool displayAvailable() { return Window::displayAvailable(); }

OffscreenFrames::OffscreenFrames(GameSession& session) : session_(session) {
    context_ = createHeadlessGlContext(&error_);
    if (context_) session_.engine().system<Renderer>().attachContext(*context_);
}

OffscreenFrames::~OffscreenFrames() {
    if (context_) session_.engine().system<Renderer>().detachContext();
}

bool OffscreenFrames::saveScreenshot(const std::filesystem::path& png) {
    return context_ && session_.engine().system<Renderer>().saveScreenshot(png);
}

int runWindowLoop(GameSession& session, const WindowOptions& opts) {
    using Clock = std::chrono::steady_clock;
    WindowSettings settings;
    settings.title = opts.title;
    settings.width = opts.width;
    settings.height = opts.height;
    settings.fullscreen = opts.fullscreen;
    std::string error;
    std::unique_ptr<Window> window = Window::open(settings, &error);
    if (!window) {
        std::cerr << "countersteer: the window cannot be opened: " << error << "\n";
        return 1;
    }
    Engine& engine = session.engine();
    Renderer& renderer = engine.system<Renderer>();
    renderer.attachContext(*window);
    engine.time().targetFrameRate = opts.targetFrameRate;
    window->pumpEvents(engine);  // the window's size is in Platform before the first scene is built
    if (opts.startSession) session.start();

    // Without vsync (Xvfb), frames are held to the target rate by sleeping.
    const auto framePeriod = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / std::max(1, opts.targetFrameRate)));
    const double endTime = opts.seconds ? engine.time().unscaledTime + *opts.seconds : 0.0;
    auto last = Clock::now();
    auto next = last + framePeriod;
    bool firstFrame = true;
    while (!engine.quitRequested()) {
        if (opts.seconds && engine.time().unscaledTime + 1e-9 >= endTime) break;
        window->pumpEvents(engine);
        if (engine.quitRequested()) break;
        auto now = Clock::now();
        // The first frame counts as one period; later ones as the real time
        // since the previous one (the engine caps long stalls).
        float dt = firstFrame ? 1.0f / static_cast<float>(std::max(1, opts.targetFrameRate))
                              : std::chrono::duration<float>(now - last).count();
        last = now;
        firstFrame = false;
        session.frame(dt);
        window->present();
        if (!window->vsync()) {
            std::this_thread::sleep_until(next);
            next += framePeriod;
            // After a slow frame, start the schedule again instead of racing.
            if (Clock::now() > next) next = Clock::now() + framePeriod;
        }
    }

    int code = 0;
    if (!opts.screenshot.empty() && !renderer.saveScreenshot(opts.screenshot)) {
        std::cerr << "countersteer: the screenshot " << opts.screenshot << " was not written\n";
        code = 1;
    }
    renderer.detachContext();
    return code;
}

}  // namespace cs
