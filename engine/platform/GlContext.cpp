/*
 * Wraps two plain GL calls that act on whichever context the calling thread has current.
 */
#include "engine/platform/GlContext.h"

#include <epoxy/gl.h>

namespace cs {

std::string GlContext::rendererName() const {
    const GLubyte* name = glGetString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "";
}

void GlContext::finish() const { glFinish(); }

}  // namespace cs
