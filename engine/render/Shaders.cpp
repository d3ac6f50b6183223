/*
 * Holds the GLSL text of the lit, shadow, sky and UI programs as constant strings. The lit strings
 * are bodies that cannot compile alone, while the shadow, sky and UI strings carry their own
 * #version line. The sky colour and the display step are spliced into both the lit and the sky
 * fragment sources, so a reflection and the sky it mirrors come from one formula. Those two
 * shaders work in linear light and call toDisplay last; the UI shader writes its colours as they
 * come. Uniforms are looked up by name, so renaming one here also means changing the C++ that sets
 * it.
 */
#include "engine/render/Shaders_internal.h"

namespace cs::shaders {

// Shared by the lit and sky programs: the sky's colour in a direction (what
// metallic and chrome reflect) and the step from linear light to display.
#define CS_SKY_COMMON                                                                          \
    "uniform vec3 uZenith;\n"                                                                 \
    "uniform vec3 uHorizon;\n"                                                                \
    "uniform vec3 uGroundSky;\n"                                                              \
    "uniform vec3 uSunDir;\n" /* the way sunlight travels */                                  \
    "uniform vec3 uSunColor;\n" /* linear, times intensity */                                 \
    "vec3 skyColor(vec3 d) {\n"                                                               \
    "    float y = d.y;\n"                                                                    \
    "    vec3 up = mix(uHorizon, uZenith, sqrt(clamp(y, 0.0, 1.0)));\n"                       \
    "    vec3 down = mix(uHorizon * 0.8, uGroundSky, clamp(-y * 5.0, 0.0, 1.0));\n"          \
    "    vec3 c = mix(down, up, smoothstep(-0.015, 0.015, y));\n"                            \
    "    float s = max(dot(d, -uSunDir), 0.0);\n"                                             \
    "    return c + uSunColor * pow(s, 24.0) * 0.18 * smoothstep(-0.1, 0.05, y);\n"          \
    "}\n"                                                                                     \
    CS_TO_DISPLAY_GLSL

// The lit program's bodies; LitPrograms puts "#version" and the variant's
// defines (FINISH, TEXTURED, UNLIT, SOFT_SPOT, SHADOWS, REFLECTIONS, FOG)
// before them, so each variant carries only the work it draws.
//
// Matte surfaces (most of the ground and the buildings, most of a track's
// pixels) take the light that does not change across a flat face at their
// vertices: the sky's ambient by the normal and the sun's angle to it. Per
// pixel they keep what does change across a face, which interpolated from
// the corners of a large face would be wrong near the camera: the grazing
// sheen and the highlight (by the view's direction), the sun's shadow and
// the fog (by the distance). A software renderer pays for every pixel;
// this takes two normalisations, the ambient and two dot products off each.
const char* const kLitVertex = R"(
#define MATTE_LIT (FINISH == 0 && !UNLIT)
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec4 vColor;
#if !UNLIT
out vec3 vNormal;
#endif
#if TEXTURED || SOFT_SPOT
out vec2 vUv;
#endif
#if SHADOWS
uniform mat4 uShadowMatrix;
uniform float uShadowNormalOffset;
out vec3 vShadow;
#endif
#if MATTE_LIT
uniform vec3 uCameraPos;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSunDir;
out vec3 vAmbient;
// N.L, N.(camera - point) and L.(camera - point), each linear across a
// flat face, so the view's angle and the highlight's half-way direction can
// be had per pixel without the normal or a normalising.
out float vNdL;
out float vNdC;
out float vLdC;
#endif
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
#if !UNLIT
    vec3 n = normalize(uNormalMatrix * aNormal);
    vNormal = n;
#endif
#if TEXTURED || SOFT_SPOT
    vUv = aUv;
#endif
    // Vertex colours are display colours: to linear light once per vertex,
    // not per pixel.
    vColor = vec4(pow(aColor.rgb, vec3(2.2)), aColor.a);
#if SHADOWS
    // Looked up a little off the surface, so a face does not shadow itself.
    vShadow = (uShadowMatrix * vec4(world.xyz + n * uShadowNormalOffset, 1.0)).xyz;
#endif
#if MATTE_LIT
    vAmbient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
    vNdL = dot(n, -uSunDir);
    vNdC = dot(n, uCameraPos - world.xyz);
    vLdC = dot(-uSunDir, uCameraPos - world.xyz);
#endif
    gl_Position = uViewProj * world;
}
)";

// Declares uSunDir, uSunColor, uGroundSky, skyColor and toDisplay, which kLitFragment uses without
// declaring, so it has to be joined in front of that body. The matte vertex shader declares
// uSunDir too; the linked program has one uniform for both stages, so the types must stay equal.
// In skyColor the halves above and below blend across y = -0.015..0.015: at y = 0 the lower half
// gives 0.8 uHorizon, the upper gives uHorizon, and the half-way mix is 0.9 uHorizon before the
// sun's glow. The ground colour is reached in full at y = -0.2.
const char* const kLitFragmentHead = CS_SKY_COMMON;

// Each #if that declares an input must match the one in kLitVertex, or the variant fails to link.
// A point outside the shadow map counts as fully lit, and shadows fade to lit between the two
// uShadowFade distances. The matte sheen is 0.06 at a grazing view but about 0.002 at NdV = 0.5,
// since 0.5^5 is 0.031. The 1e-6 floors keep the divisions finite with the camera on the surface
// or looking straight along the sunlight. The clear coat's 76.0 is (600 + 8) / 8, so it has to
// change with the exponent 600. Fog alters the colour and leaves alpha alone.
const char* const kLitFragment = R"(
#define MATTE_LIT (FINISH == 0 && !UNLIT)
in vec4 vColor;
#if !UNLIT || FOG
in vec3 vWorld;
#endif
#if !UNLIT && !MATTE_LIT
in vec3 vNormal;
#endif
#if TEXTURED || SOFT_SPOT
in vec2 vUv;
#endif
#if SHADOWS
in vec3 vShadow;
#endif
#if MATTE_LIT
in vec3 vAmbient;
in float vNdL;
in float vNdC;
in float vLdC;
#endif
uniform vec3 uCameraPos;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uSkyAverage;
uniform vec4 uColor;          // linear
uniform int uLayer;           // ground texture layer
uniform float uTexScale;
uniform float uShadowTexel;
uniform vec2 uShadowFade;     // camera distances where shadows fade out
uniform float uFogDensity;
uniform vec3 uFogColor;
uniform sampler2DArray uSurface;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;

#if SHADOWS
float sunShadow(float dist) {
    vec3 p = vShadow;
    if (any(lessThan(p.xy, vec2(0.0))) || any(greaterThan(p.xy, vec2(1.0))) || p.z >= 1.0) return 1.0;
#if SHADOWS == 1
    float s = texture(uShadowMap, p);
#else
    float o = uShadowTexel * 0.8;
    float s = 0.25 * (texture(uShadowMap, p + vec3(-o, -o, 0.0)) + texture(uShadowMap, p + vec3(o, -o, 0.0)) +
                      texture(uShadowMap, p + vec3(-o, o, 0.0)) + texture(uShadowMap, p + vec3(o, o, 0.0)));
#endif
    return mix(s, 1.0, smoothstep(uShadowFade.x, uShadowFade.y, dist));
}
#endif

void main() {
    vec3 albedo = uColor.rgb * vColor.rgb;
    float alpha = uColor.a * vColor.a;
#if TEXTURED
    // The texture holds display colours; filtered, they go to linear light
    // through a cubic within 0.0013 of the sRGB curve.
    vec3 tex = texture(uSurface, vec3(vUv / uTexScale, float(uLayer))).rgb;
    albedo *= tex * (0.0207798 + tex * (0.6563201 + tex * 0.3241601));
#endif
#if SOFT_SPOT
    // A round spot, densest at the quad's centre.
    vec2 d = vUv * 2.0 - 1.0;
    float r2 = dot(d, d);
    alpha *= (1.0 - smoothstep(0.0, 1.0, r2)) * (1.0 - 0.15 * r2);
    if (alpha < 0.004) discard;
#endif
#if UNLIT
    vec3 color = albedo;
#if FOG
    float dist = distance(vWorld, uCameraPos);
#endif
#elif MATTE_LIT
    vec3 toCamera = uCameraPos - vWorld;
    float dist = length(toCamera);
    float perDist = 1.0 / max(dist, 1e-6);
    float NdVs = vNdC * perDist;
    float m = 1.0 - clamp(NdVs, 0.0, 1.0), m2 = m * m;
    // Only a faint sheen at grazing angles: (1 - NdV)^5 without a pow, the
    // sky's average as what it reflects; a soft highlight NdH^8 with
    // H = (L + V) / |L + V| and |L + V|^2 = 2 + 2 L.V.
    float F = m2 * m2 * m * 0.06;
    float NdH = max((vNdL + NdVs) * inversesqrt(max(2.0 + 2.0 * vLdC * perDist, 1e-6)), 0.0);
    float h2 = NdH * NdH, h4 = h2 * h2;
#if SHADOWS
    vec3 direct = uSunColor * (max(vNdL, 0.0) * sunShadow(dist));
#else
    vec3 direct = uSunColor * max(vNdL, 0.0);
#endif
    // The highlight's (8 + 8) / 8 keeps its energy, as below.
    vec3 color = albedo * (1.0 - F) * (direct + vAmbient) + F * (uSkyAverage + direct * (h4 * h4 * 2.0));
#else
    vec3 toCamera = uCameraPos - vWorld;
    float dist = length(toCamera);
    vec3 V = toCamera / max(dist, 1e-6);
    vec3 N = normalize(vNormal);
    vec3 L = -uSunDir;
    float NdL = max(dot(N, L), 0.0);
    float NdV = clamp(dot(N, V), 0.0, 1.0);
    float NdH = max(dot(N, normalize(L + V)), 0.0);
    vec3 ambient = mix(uAmbientGround, uAmbientSky, N.y * 0.5 + 0.5);
    // Per finish (the matte one is above): reflectance at normal view, how
    // much light is diffuse, highlight sharpness, reflection blur, and how
    // strongly the grazing (Fresnel) reflection grows.
#if FINISH == 1
    const vec3 F0 = vec3(0.05); const float diffuseWeight = 1.0, shininess = 400.0, blur = 0.0, grazing = 1.0;
#elif FINISH == 2
    vec3 F0 = mix(vec3(0.5), albedo, 0.75); const float diffuseWeight = 0.25, shininess = 90.0, blur = 0.3, grazing = 1.0;
#else
    vec3 F0 = mix(vec3(0.95), albedo, 0.15); const float diffuseWeight = 0.03, shininess = 2500.0, blur = 0.0, grazing = 1.0;
#endif
    float m = 1.0 - NdV, m2 = m * m;
    vec3 F = F0 + (1.0 - F0) * (m2 * m2 * m * grazing);  // (1 - NdV)^5 without a pow
    vec3 R = reflect(-V, N);
#if REFLECTIONS
    vec3 env = mix(skyColor(R), uSkyAverage, blur);
#else
    // Without reflections they still see sky above and ground below.
    vec3 env = mix(uGroundSky, uSkyAverage, smoothstep(-0.05, 0.05, R.y));
#endif
#if SHADOWS
    vec3 direct = uSunColor * (NdL * sunShadow(dist));
#else
    vec3 direct = uSunColor * NdL;
#endif
    float highlight = pow(NdH, shininess);
    // Normalised Blinn-Phong: (n + 8) / 8 keeps a sharp highlight's energy.
    vec3 color = albedo * diffuseWeight * (1.0 - F) * (direct + ambient) + F * env +
                 direct * F * highlight * ((shininess + 8.0) / 8.0);
#if FINISH == 2
    // Metallic paint: flakes in the paint, each a tiny mirror at its own
    // tilt, sparkle in the paint's colour; a clear coat on top adds a sharp
    // white highlight.
    vec3 cell = floor(vWorld * 320.0);
    vec3 tilt = fract(sin(vec3(dot(cell, vec3(12.9898, 78.233, 37.719)), dot(cell, vec3(39.346, 11.135, 83.155)),
                               dot(cell, vec3(73.156, 52.235, 9.151)))) * 43758.5453) - 0.5;
    vec3 flakeN = normalize(N + tilt * 0.9);
    float flake = pow(max(dot(flakeN, normalize(L + V)), 0.0), 180.0);
    color += direct * (albedo * 0.7 + 0.3) * flake * 2.5 + ambient * albedo * 0.15 * step(0.45, tilt.x);
    float coatF = 0.04 + 0.96 * (m2 * m2 * m);
    color += direct * coatF * pow(NdH, 600.0) * 76.0 + coatF * 0.25 * env;
#endif
#endif
#if FOG
    color = mix(color, uFogColor, 1.0 - exp(-uFogDensity * dist));
#endif
    fragColor = vec4(toDisplay(color), alpha);
}
)";

// Reads only the position, at location 0 as in kLitVertex, so a mesh laid out for the lit program
// can be drawn here with the same attribute setup. The model matrix applies first, then the
// light's. No normal offset is added here: kLitVertex moves the looked-up point instead, so adding
// one here as well would shift the stored depths and change how far shadows sit from their
// casters.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightViewProj;
uniform mat4 uModel;
void main() { gl_Position = uLightViewProj * uModel * vec4(aPosition, 1.0); }
)";

// Empty on purpose: the depth comes from gl_Position through the fixed pipeline, so no colour
// output is needed. Nothing is discarded either, so a surface drawn with this program leaves its
// whole shape in the depth, whatever its texture or alpha.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// Needs no vertex buffer, just a bound vertex array and a draw of three vertices. gl_VertexID 0, 1
// and 2 give p = (-1, -1), (3, -1) and (-1, 3), a triangle that contains the whole -1..1 square;
// the excess is clipped. As w is 1, vNdc runs linearly over the map, so each texel gets its own
// place in it.
const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    // One triangle over the whole sky map.
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The unfolding in main must stay the exact inverse of skyMapUv in SkyPass.cpp, or lookups land on
// the wrong direction: vNdc (0, 0) is straight up, and the corner (1, 1) gives d.y = -1, folds to
// x = z = 0 and is straight down. The four octaves of fbm sum to less than 0.9375, so a cloud
// cover under 0.0625 draws no clouds. Adding 0.12 to d.y keeps the cloud layer's coordinates
// finite at the horizon. The disc's edges and its factor 10 are repeated in kSkyDiscFragment and
// must change together with it.
const char* const kSkyFragment = "#version 330 core\n" CS_SKY_COMMON R"(
in vec2 vNdc;
uniform float uCloudCover;
uniform float uSunDisc;  // 1 draws the sun's disc, 0 leaves it out (the baked sky adds it when drawn)
out vec4 fragColor;

float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
float noise(vec2 p) {
    vec2 i = floor(p), f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
float fbm(vec2 p) {
    float v = 0.0, a = 0.5;
    for (int k = 0; k < 4; ++k) { v += a * noise(p); p = p * 2.03 + vec2(17.0, 9.0); a *= 0.5; }
    return v;
}

void main() {
    // The direction of the sky map's texel at vNdc (-1..1 each way): the
    // upper half inside the diamond, the lower folded out into the corners.
    vec3 d = vec3(vNdc.x, 1.0 - abs(vNdc.x) - abs(vNdc.y), vNdc.y);
    if (d.y < 0.0) d.xz = (1.0 - abs(d.zx)) * vec2(d.x >= 0.0 ? 1.0 : -1.0, d.z >= 0.0 ? 1.0 : -1.0);
    d = normalize(d);
    vec3 c = skyColor(d);
    float s = max(dot(d, -uSunDir), 0.0);
    if (uCloudCover > 0.0 && d.y > 0.0) {
        // Clouds on a flat layer overhead, thinning toward the horizon.
        vec2 p = d.xz / (d.y + 0.12) * 1.3;
        float cover = smoothstep(1.0 - uCloudCover, 1.25 - uCloudCover, fbm(p + vec2(3.1, 1.7)));
        vec3 cloud = mix(uHorizon, vec3(1.0), 0.55) * (0.9 + 0.4 * pow(s, 6.0));
        c = mix(c, cloud, cover * smoothstep(0.0, 0.12, d.y) * 0.85);
    }
    c += uSunDisc * uSunColor * smoothstep(0.99965, 0.99988, s) * 10.0 * step(0.0, d.y);  // the sun's disc
    fragColor = vec4(toDisplay(c), 1.0);
}
)";

// Turns pixels into clip space: on a 1920 by 1080 uScreen, (0, 0) goes to (-1, -1), (960, 540) to
// the centre and (1920, 1080) to (1, 1). Both parts of uScreen must be above zero. Every vertex
// gets depth 0, so depth cannot tell which quad is in front. The colour passes through without the
// 2.2 power that kLitVertex applies, because kUiFragment writes it out with no toDisplay step.
const char* const kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;  // pixels, origin bottom-left
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Glyph coverage in the atlas's red channel; plain quads sample its white
// corner. A picture (uPicture 1) is bound in the atlas's place and tinted.
const char* const kUiFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
uniform int uPicture;
out vec4 fragColor;
void main() {
    vec4 t = texture(uAtlas, vUv);
    fragColor = uPicture == 1 ? vColor * t : vec4(vColor.rgb, vColor.a * t.r);
}
)";

}  // namespace cs::shaders
