/*
 * Answers yes for a headless request, otherwise only if a renderer exists and has a context.
 */
#include "engine/render/SceneShown.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

namespace cs {

bool sceneShown(Engine& engine) {
    if (engine.showHeadless) return true;
    const Renderer* renderer = engine.findSystem<Renderer>();
    return renderer && renderer->hasContext();
}

}  // namespace cs
