/*
 * Registers a light with the engine's Renderer when the component is enabled.
 */
#include "engine/render/Light.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

namespace cs {

void Light::onEnable() { engine().system<Renderer>().add(*this); }

}  // namespace cs
