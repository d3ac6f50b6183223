/*
 * Registers the component with the engine's Renderer when it is enabled.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

namespace cs {

void MeshRenderer::onEnable() { engine().system<Renderer>().add(*this); }

}  // namespace cs
