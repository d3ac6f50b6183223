#pragma once
// The game in a window: opens it, runs the session's frames at the display's
// rate with the real frame time, and shows each frame, until the player
// closes the window, the game asks to quit, or the options' seconds of game
// time pass; then writes the screenshot if one was asked for.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace cs {

class GameSession;
class GlContext;
class Window;

struct WindowOptions {
    bool fullscreen = false;          // --fullscreen (borderless at the desktop's size)
    int width = 1366, height = 768;   // --size WxH, window points
    std::optional<double> seconds;    // stop after this much game time (unscaled)
    std::filesystem::path screenshot; // PNG of the last frame, written at the end
    std::string title = "Countersteer";
    int targetFrameRate = 60;         // when the display does not pace the frames
    bool startSession = true;         // call session.start() once the window is open
};

// Returns the process exit code: 0, or 1 when the window cannot be opened or
// the screenshot cannot be written (the reason is printed).
int runWindowLoop(GameSession& session, const WindowOptions& opts);

// DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts.
bool displayAvailable();

// For a headless run that should still leave a picture (--screenshot
// without a window): while alive, the session's frames are also drawn into
// an off-screen GL context (EGL, no display). Without GL, ok() is false and
// the run goes on undrawn.
class OffscreenFrames {
public:
    explicit OffscreenFrames(GameSession& session);
    ~OffscreenFrames();
    OffscreenFrames(const OffscreenFrames&) = delete;
    OffscreenFrames& operator=(const OffscreenFrames&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    // The last frame as a PNG; false when none was drawn or it cannot be written.
    bool saveScreenshot(const std::filesystem::path& png);
    GlContext* context() const { return context_.get(); }

private:
    GameSession& session_;
    std::unique_ptr<GlContext> context_;
    std::string error_;
};

// Frames drawn as fast as they go, for benchmarks: in a window when a display
// is present (the frames runWindowLoop draws, without vsync or pacing),
// otherwise off-screen. Every frame ends with a wait until the GPU has
// finished it, so that timing frame() times all of the frame's work.
class MeasuredFrames {
public:
    // Opens the window or the off-screen context at this size and attaches
    // the session's renderer; call before session.start(). Without GL (or
    // when the display's window cannot be opened) ok() is false.
    MeasuredFrames(GameSession& session, int width, int height);
    ~MeasuredFrames();
    MeasuredFrames(const MeasuredFrames&) = delete;
    MeasuredFrames& operator=(const MeasuredFrames&) = delete;

    bool ok() const;
    const std::string& error() const { return error_; }
    bool windowed() const { return window_ != nullptr; }
    // "window (x11)" or "off-screen (EGL)", and the GL renderer's name.
    std::string where() const;
    std::string rendererName() const;

    // Events, the session's frame, then show(); false once the game asks to
    // quit (nothing is run then).
    bool frame(float realDeltaSeconds);
    // Shows the frame drawn last (window) and waits for the GPU.
    void show();

private:
    GlContext* context() const;
    void finish();

    GameSession& session_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<OffscreenFrames> offscreen_;
    std::string error_;
};

}  // namespace cs
