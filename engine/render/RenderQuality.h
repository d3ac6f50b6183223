#pragma once
// What each quality level (Platform::qualityLevel: 0 high, 1 medium, 2 low)
// costs and gives. The software renderer is bound by geometry, so shadows
// (a second geometry pass) are what a lower level saves first.

namespace cs {

struct RenderQuality {
    float resolutionScale = 1.0f;  // of the 3D scene; the UI is always drawn at full resolution
    int shadowMapSize = 2048;      // texels per side; 0 turns shadows off
    float shadowDistance = 60.0f;  // m from the camera that shadows reach
    bool softShadows = true;       // four filtered taps instead of one
    bool reflections = true;       // metallic and chrome reflect the sky (else a flat sky tint)
    bool fog = true;
    bool clouds = true;
};

RenderQuality renderQualityFor(int level);

}  // namespace cs
