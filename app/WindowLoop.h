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

private:
    GameSession& session_;
    std::unique_ptr<GlContext> context_;
    std::string error_;
};

}  // namespace cs
