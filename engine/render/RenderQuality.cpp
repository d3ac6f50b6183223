#include "engine/render/RenderQuality.h"

namespace cs {

RenderQuality renderQualityFor(int level) {
    RenderQuality q;
    if (level <= 0) return q;  // high: the defaults
    if (level == 1) {
        // Full resolution: scaling the scene up costs a software renderer a
        // pass over the whole window, more than the pixels it saves here.
        q.shadowMapSize = 768;
        q.shadowDistance = 40.0f;
        q.softShadows = false;
        q.clouds = false;
        return q;
    }
    q.resolutionScale = 0.75f;
    q.shadowMapSize = 0;
    q.softShadows = false;
    q.reflections = false;
    q.fog = false;
    q.clouds = false;
    return q;
}

}  // namespace cs
