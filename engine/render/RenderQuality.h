#pragma once
// What each quality level (Platform::qualityLevel: 0 high, 1 medium, 2 low)
// costs and gives. Shadows (a second geometry pass and taps on every lit
// pixel) are what a lower level saves first; without them a car shows a soft
// contact shadow instead (MeshRenderer::withoutShadowMap). The shadow map is fitted to the
// casters the camera can see shadows of, so a smaller map still gives sharp
// shadows; its depth is 16 bits (2 bytes a texel).

namespace cs {

struct RenderQuality {
    float resolutionScale = 1.0f;  // of the 3D scene; the UI is always drawn at full resolution
    int shadowMapSize = 1024;      // texels per side; 0 turns shadows off
    float shadowDistance = 60.0f;  // m from the camera that shadows reach
    bool softShadows = true;       // four filtered taps instead of one
    bool reflections = true;       // metallic and chrome reflect the sky (else a flat sky tint)
    bool fog = true;
    bool clouds = true;
};

RenderQuality renderQualityFor(int level);

}  // namespace cs
