#pragma once
// GLSL 3.30 sources of the renderer's programs.

// The step from linear light to the display, shared by every program that
// writes colour: a soft shoulder above 0.8, then gamma 2.2. Spliced into
// GLSL sources as a string literal. A software renderer works out every exp
// as a polynomial and every pow as two, for every pixel, so neither is used:
// the shoulder 0.2 (1 - e^-t), t = (c - 0.8) / 0.2, takes e^t from its series
// to the cube (never above 1, within 0.03 of it), and c^(1/2.2) over 0..1 is
// fitted on sqrt(c), c^(1/4) and c (within half a display step of 1/255).
#define CS_TO_DISPLAY_GLSL                                                                 \
    "vec3 toDisplay(vec3 c) {\n"                                                          \
    "    c = max(c, 0.0);\n"                                                              \
    "    vec3 t = max(c - 0.8, 0.0) * 5.0;\n"                                             \
    "    c = min(c, 0.8) + 0.2 - 0.2 / (1.0 + t * (1.0 + t * (0.5 + t * (1.0 / 6.0))));\n" \
    "    vec3 s = sqrt(c);\n"                                                             \
    "    return 1.0081575 * s + 0.0697645 * sqrt(s) - 0.0798647 * c;\n"                  \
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
