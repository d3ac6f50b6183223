#pragma once
// The game's desktop window: an SDL2 window with an OpenGL 3.3 core context
// (functions loaded by libepoxy), and the event pump that feeds the engine:
// keys, mouse (origin bottom-left, in drawable pixels), wheel, touches, game
// controllers (hot-plugged; sticks and triggers feed the "Horizontal" and
// "Vertical" axes, buttons feed keys), typed text for the focused text field,
// window size into Platform, and a close into Engine::requestClose (the game
// may ask before it quits). The window cannot be made smaller than
// kMinimumWidth × kMinimumHeight.

#include "engine/platform/GlContext.h"

#include <memory>
#include <string>

namespace cs {

class Engine;

struct WindowSettings {
    std::string title = "Countersteer";
    int width = 1366;  // window size in screen points when not fullscreen
    int height = 768;
    bool fullscreen = false;  // borderless, at the desktop's resolution
    bool resizable = true;
    bool vsync = true;  // ask for a swap interval of 1
};

class Window : public GlContext {
public:
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;

    // Opens the window and makes its context current; null with the reason in
    // *error (no display, no GL 3.3).
    static std::unique_ptr<Window> open(const WindowSettings& settings, std::string* error = nullptr);
    // True when DISPLAY or WAYLAND_DISPLAY is set and SDL's video starts.
    static bool displayAvailable();
    // Shows a message in a dialog of its own and waits until it is closed;
    // for what must reach the player when the game cannot start. False when
    // no dialog could be shown.
    static bool showMessage(const std::string& title, const std::string& text);

    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool makeCurrent() override;
    bool hasWindow() const override { return true; }

    // Reads every pending event into the engine. Call once before each frame.
    void pumpEvents(Engine& engine);
    // Shows the frame the renderer drew (swaps buffers; waits for the display
    // when vsync is on).
    void present();

    // Whether the swap waits for the display (false under Xvfb, where the
    // swap interval cannot be set): the caller then paces the frames itself.
    bool vsync() const;
    void setFullscreen(bool fullscreen);
    bool fullscreen() const;
    // The framebuffer size in pixels (larger than the window's points on a
    // high-density screen).
    int drawableWidth() const;
    int drawableHeight() const;
    // The video driver SDL chose ("x11", "wayland", "offscreen").
    std::string driverName() const;

    struct Impl;

private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace cs
