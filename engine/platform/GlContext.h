#pragma once
// An OpenGL 3.3 core context the renderer draws with: a window's, or a
// headless one for tests and screenshots. The renderer keeps a Ref to it, so
// a context that goes first is noticed and nothing is drawn or freed in it.

#include "engine/core/Ref.h"

#include <string>

namespace cs {

class GlContext : public Tracked {
public:
    ~GlContext() override = default;

    // Makes the context current on the calling thread; false when that fails.
    virtual bool makeCurrent() = 0;
    // True for a window: the renderer copies each finished frame into the
    // window's framebuffer, and the owner shows it (Window::present).
    virtual bool hasWindow() const = 0;

    // The GL renderer string, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"; the
    // context must be current.
    std::string rendererName() const;
    // Waits until every command given so far has been carried out (glFinish),
    // so that a measured frame counts its GPU work; the context must be current.
    void finish() const;
};

}  // namespace cs
