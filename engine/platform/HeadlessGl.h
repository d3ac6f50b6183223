#pragma once
// A GL context with no window and no display server, for rendering tests and
// screenshots: Mesa's EGL surfaceless platform (llvmpipe on these machines).
// The renderer draws into its own framebuffers, so no surface is needed.

#include "engine/platform/GlContext.h"

#include <memory>
#include <string>

namespace cs {

// A current OpenGL 3.3 core context, or null with the reason in *error.
std::unique_ptr<GlContext> createHeadlessGlContext(std::string* error = nullptr);

}  // namespace cs
