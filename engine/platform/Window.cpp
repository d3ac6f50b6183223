#include "engine/platform/Window.h"

#include "engine/core/Engine.h"
#include "engine/platform/SdlInput_internal.h"
#include "engine/ui/TextField.h"
#include "engine/ui/UiSystem.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

namespace cs {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool vsync = false;
    bool fullscreen = false;
    int appliedRequests = 0;  // the Platform window requests already followed
    int desktopWidth = 0, desktopHeight = 0;
    bool textInput = false;
    bool controllers = false;  // the controller subsystem started
    SdlInput input;

    ~Impl() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (controllers) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

namespace {

bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + SDL_GetError();
    return false;
}

}  // namespace

bool Window::displayAvailable() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    // The answer is kept, and so is the video subsystem once it started: a
    // window usually follows, and starting SDL's video again would connect
    // to the display a second time (about 0.1 s of every launch).
    static const bool available = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return available;
}

bool Window::showMessage(const std::string& title, const std::string& text) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shown;
}

std::unique_ptr<Window> Window::open(const WindowSettings& settings, std::string* error) {
    // Touches come as touch events; the mouse events SDL makes from them are skipped.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        fail(error, "SDL video does not start");
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();  // from here on, Impl's destructor undoes the init
    // Controllers are welcome, not required.
    impl->controllers = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The renderer draws the scene straight into the window (a depth buffer;
    // no stencil).
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(settings.width, kMinimumWidth), std::max(settings.height, kMinimumHeight), flags);
    if (!impl->window) {
        fail(error, "the window cannot be created");
        return nullptr;
    }
    impl->fullscreen = settings.fullscreen;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(impl->window), &desktop) == 0) {
        impl->desktopWidth = desktop.w;
        impl->desktopHeight = desktop.h;
    }
    SDL_SetWindowMinimumSize(impl->window, kMinimumWidth, kMinimumHeight);
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) {
        fail(error, "no OpenGL 3.3 core context");
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(impl->window, impl->context) != 0) {
        fail(error, "the GL context cannot be made current");
        return nullptr;
    }
    if (epoxy_gl_version() < 33) {
        if (error) *error = "the GL context is older than 3.3";
        return nullptr;
    }
    // Under Xvfb setting the swap interval fails; the caller then paces frames.
    impl->vsync = settings.vsync && SDL_GL_SetSwapInterval(1) == 0;
    if (!settings.vsync) SDL_GL_SetSwapInterval(0);
    SDL_StopTextInput();  // on only while a text field has the focus
    if (impl->controllers) impl->input.openControllers();
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Window::~Window() = default;

bool Window::makeCurrent() {
    if (SDL_GL_GetCurrentContext() == impl_->context) return true;
    return SDL_GL_MakeCurrent(impl_->window, impl_->context) == 0;
}

void Window::present() { SDL_GL_SwapWindow(impl_->window); }

bool Window::vsync() const { return impl_->vsync; }

bool Window::fullscreen() const { return impl_->fullscreen; }

void Window::setFullscreen(bool fullscreen) {
    if (SDL_SetWindowFullscreen(impl_->window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
        impl_->fullscreen = fullscreen;
    }
}

int Window::drawableWidth() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::drawableHeight() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

std::string Window::driverName() const {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

void Window::pumpEvents(Engine& engine) {
    int drawW = 0, drawH = 0, winW = 0, winH = 0;
    SDL_GL_GetDrawableSize(impl_->window, &drawW, &drawH);
    SDL_GetWindowSize(impl_->window, &winW, &winH);
    float scaleX = winW > 0 ? static_cast<float>(drawW) / static_cast<float>(winW) : 1.0f;
    float scaleY = winH > 0 ? static_cast<float>(drawH) / static_cast<float>(winH) : 1.0f;

    TextField* field = nullptr;
    if (UiSystem* ui = engine.findSystem<UiSystem>()) field = ui->focusedTextField();

    // The game asked for another window: full screen, or a size.
    Platform& platform = engine.platform();
    platform.desktopWidth = impl_->desktopWidth;
    platform.desktopHeight = impl_->desktopHeight;
    if (platform.windowRequests != impl_->appliedRequests) {
        impl_->appliedRequests = platform.windowRequests;
        if (platform.fullscreen != impl_->fullscreen) setFullscreen(platform.fullscreen);
        if (!platform.fullscreen) {
            SDL_SetWindowSize(impl_->window, std::max(platform.windowWidth, kMinimumWidth),
                              std::max(platform.windowHeight, kMinimumHeight));
            SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }

    SDL_Event event;
    bool closeAsked = false;  // one question per batch of events
    while (SDL_PollEvent(&event)) {
        if (impl_->input.handle(event, engine, scaleX, scaleY, drawW, drawH)) continue;
        switch (event.type) {
            case SDL_QUIT:
                // After the window's close (the last window closing) the
                // question is already asked; alone it is a signal (Ctrl+C): quit.
                if (!closeAsked) engine.requestQuit();
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE && !closeAsked) {
                    engine.requestClose();
                    closeAsked = true;
                }
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) impl_->input.keyboardLost(engine);
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && !impl_->fullscreen) {
                    // The player's own resize is the window size wanted from now on.
                    SDL_GetWindowSize(impl_->window, &platform.windowWidth, &platform.windowHeight);
                }
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    SDL_GL_GetDrawableSize(impl_->window, &drawW, &drawH);
                    SDL_GetWindowSize(impl_->window, &winW, &winH);
                    scaleX = winW > 0 ? static_cast<float>(drawW) / static_cast<float>(winW) : 1.0f;
                    scaleY = winH > 0 ? static_cast<float>(drawH) / static_cast<float>(winH) : 1.0f;
                }
                break;
            case SDL_TEXTINPUT:
                if (field) field->insertText(event.text.text);
                break;
            default:
                break;
        }
    }
    impl_->input.endOfEvents(engine);

    // A minimised window may report zero; the UI keeps its layout finite.
    if (drawW > 0 && drawH > 0) {
        engine.platform().screenWidth = drawW;
        engine.platform().screenHeight = drawH;
    }

    // Typed text only while a field has the focus (no input method popping up otherwise).
    bool wantText = field != nullptr;
    if (wantText != impl_->textInput) {
        if (wantText) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
        impl_->textInput = wantText;
    }
}

}  // namespace cs
