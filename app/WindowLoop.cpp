#include "app/WindowLoop.h"

#include "app/GameSession.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/platform/HeadlessGl.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace cs {

namespace {

// The session's window: open, the renderer drawing into it, and its size in
// Platform before the first scene is built.
std::unique_ptr<Window> openSessionWindow(GameSession& session, const WindowSettings& settings, std::string* error) {
    std::unique_ptr<Window> window = Window::open(settings, error);
    if (!window) return nullptr;
    session.engine().system<Renderer>().attachContext(*window);
    window->pumpEvents(session.engine());
    return window;
}

// One frame in the window: events, the session's frame, the frame shown.
// False, with no frame run, when the events ask to quit.
bool windowFrame(Window& window, GameSession& session, float dt) {
    window.pumpEvents(session.engine());
    if (session.engine().quitRequested()) return false;
    session.frame(dt);
    window.present();
    return true;
}

}  // namespace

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
    std::unique_ptr<Window> window = openSessionWindow(session, settings, &error);
    if (!window) {
        std::cerr << "countersteer: the window cannot be opened: " << error << "\n";
        return 1;
    }
    Engine& engine = session.engine();
    Renderer& renderer = engine.system<Renderer>();
    // The screenshot is read after the window showed the frame.
    renderer.keepFrame = !opts.screenshot.empty();
    engine.time().targetFrameRate = opts.targetFrameRate;
    // Sound plays in a window; without a sound card the game runs silent.
    engine.system<AudioSystem>().openDevice();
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
        auto now = Clock::now();
        // The first frame counts as one period; later ones as the real time
        // since the previous one (the engine caps long stalls).
        float dt = firstFrame ? 1.0f / static_cast<float>(std::max(1, opts.targetFrameRate))
                              : std::chrono::duration<float>(now - last).count();
        last = now;
        firstFrame = false;
        if (!windowFrame(*window, session, dt)) break;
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

MeasuredFrames::MeasuredFrames(GameSession& session, int width, int height) : session_(session) {
    if (displayAvailable()) {
        WindowSettings settings;
        settings.width = width;
        settings.height = height;
        settings.vsync = false;  // measured as fast as they go, not at the display's rate
        window_ = openSessionWindow(session, settings, &error_);
        if (!window_) error_ = "a display is present but the window cannot be opened: " + error_;
        return;
    }
    Platform& platform = session.engine().platform();
    platform.screenWidth = width;
    platform.screenHeight = height;
    offscreen_ = std::make_unique<OffscreenFrames>(session);
    if (!offscreen_->ok()) {
        error_ = "no display, and no off-screen GL either: " + offscreen_->error();
        offscreen_.reset();
    }
}

MeasuredFrames::~MeasuredFrames() {
    // The off-screen frames detach themselves; the window goes after this.
    if (window_) session_.engine().system<Renderer>().detachContext();
}

bool MeasuredFrames::ok() const { return window_ || offscreen_; }

std::string MeasuredFrames::where() const {
    if (window_) return "window (" + window_->driverName() + ")";
    return offscreen_ ? "off-screen (EGL)" : "nowhere";
}

GlContext* MeasuredFrames::context() const {
    if (window_) return window_.get();
    return offscreen_ ? offscreen_->context() : nullptr;
}

std::string MeasuredFrames::rendererName() const {
    GlContext* c = context();
    return c && c->makeCurrent() ? c->rendererName() : "";
}

bool MeasuredFrames::frame(float realDeltaSeconds) {
    if (window_) {
        if (!windowFrame(*window_, session_, realDeltaSeconds)) return false;
    } else {
        if (session_.engine().quitRequested()) return false;
        session_.frame(realDeltaSeconds);
    }
    finish();
    return true;
}

void MeasuredFrames::show() {
    if (window_) window_->present();
    finish();
}

void MeasuredFrames::finish() {
    GlContext* c = context();
    if (c && c->makeCurrent()) c->finish();
}

}  // namespace cs
