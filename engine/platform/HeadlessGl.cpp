/*
 * Builds a GL context through EGL without a window or a display server. createHeadlessGlContext
 * goes from client extensions to display, display extensions, API, context and version, and the
 * first step that fails leaves its reason in the error string and yields null. Until the
 * EglContext wrapper exists a failing step has to terminate an initialised display by hand;
 * afterwards the wrapper's destructor does so.
 */
#include "engine/platform/HeadlessGl.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace cs {

namespace {

class EglContext : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    ~EglContext() override {
        // The context is released from the thread first, since EGL puts off destroying one that is
        // still current; the display goes last because the context belongs to it.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglTerminate(display_);
    }
    bool makeCurrent() override {
        if (eglGetCurrentContext() == context_) return true;
        return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    bool hasWindow() const override { return false; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

bool fail(std::string* error, std::string what) {
    if (error) *error = std::move(what);
    return false;
}

// Pads both the list and the name with spaces so that only a whole name matches: EGL_EXT_platform
// is not found in a list that holds just EGL_EXT_platform_base. A null list counts as having no
// extensions.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    std::string all = std::string(" ") + list + " ";
    return all.find(std::string(" ") + name + " ") != std::string::npos;
}

}  // namespace

std::unique_ptr<GlContext> createHeadlessGlContext(std::string* error) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless") ||
        !hasExtension(clientExtensions, "EGL_EXT_platform_base")) {
        fail(error, "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); install libegl-mesa0");
        return nullptr;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        fail(error, "the EGL surfaceless display does not initialise (EGL error " +
                        std::to_string(eglGetError()) + ")");
        return nullptr;
    }
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(displayExtensions, "EGL_KHR_surfaceless_context") ||
        !hasExtension(displayExtensions, "EGL_KHR_no_config_context")) {
        eglTerminate(display);
        fail(error, "the EGL display cannot make a context without a surface");
        return nullptr;
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        fail(error, "EGL has no desktop OpenGL");
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config is passed because the context never gets a surface; the two display extensions
    // checked above are what allow this.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        eglTerminate(display);
        fail(error, "no OpenGL 3.3 core context (EGL error " + std::to_string(eglGetError()) + ")");
        return nullptr;
    }
    auto out = std::make_unique<EglContext>(display, context);
    if (!out->makeCurrent()) {
        fail(error, "the EGL context cannot be made current");
        return nullptr;
    }
    // epoxy gives the version as ten times major plus minor, so 3.3 reads as 33.
    if (epoxy_gl_version() < 33) {
        fail(error, "the GL context is older than 3.3");
        return nullptr;
    }
    return out;
}

}  // namespace cs
