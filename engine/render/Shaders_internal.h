#pragma once
// GLSL 3.30 sources of the renderer's programs.

// The step from linear light to the display, shared by every program that
// writes colour: a soft shoulder above 0.8, then gamma 2.2. Spliced into
// GLSL sources as a string literal.
#define CS_TO_DISPLAY_GLSL                                                     \
    "vec3 toDisplay(vec3 c) {\n"                                              \
    "    vec3 over = max(c - 0.8, 0.0);\n"                                    \
    "    c = min(c, 0.8) + 0.2 * (1.0 - exp(-over / 0.2));\n"                 \
    "    return pow(c, vec3(1.0 / 2.2));\n"                                   \
    "}\n"

namespace cs::shaders {

// The lit program's vertex and fragment bodies (after #version and the
// variant's defines); the fragment body follows kLitFragmentHead.
extern const char* const kLitVertex;
extern const char* const kLitFragmentHead;
extern const char* const kLitFragment;
extern const char* const kShadowVertex;
extern const char* const kShadowFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kUiVertex;
extern const char* const kUiFragment;

}  // namespace cs::shaders
