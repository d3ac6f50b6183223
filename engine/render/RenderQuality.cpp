#include "engine/render/RenderQuality.h"

namespace cs {

RenderQuality renderQualityFor(int level) {
    RenderQuality q;
    if (level <= 0) return q;  // high: the defaults
    if (level == 1) {
        // Full resolution: scaling the scene up costs a software renderer a
        // pass over the whole window, more than the pixels it saves here.
        // No sun shadows: the shadow map's pass and its lookup on every lit
        // pixel are what medium saves (12-16% of a track's frame on
        // llvmpipe); cars keep a soft contact shadow under them.
        q.shadowMapSize = 0;
        q.softShadows = false;
        q.clouds = false;
        return q;
    }
    q.resolutionScale = 0.75f;  // on a graphics card (Renderer::quality)
    q.shadowMapSize = 0;
    q.softShadows = false;
    q.reflections = false;
    q.fog = false;
    q.clouds = false;
    return q;
}

}  // namespace cs
