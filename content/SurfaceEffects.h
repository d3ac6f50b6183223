#pragma once
// The particle effects the tracks use: smoke and dust thrown up by a sliding
// tyre (named by the ground materials, one per surface) and the speed effect
// that rushes past the chase camera.

#include <string>

namespace cs {

class Engine;
class SceneObject;

inline const std::string kTyreSmokeTemplate = "FX/TyreSmoke";
inline const std::string kGrassDustTemplate = "FX/GrassDust";

// Registers the tyre effect templates. Each is a holder object with a child
// emitter placed at the tyre's contact patch, pointing up; it starts with
// its emission off (the wheel switches it while it slides).
void registerSurfaceEffects(Engine& engine);

// Puts the speed effect ahead of the lens and a ParticleSpeedController that
// drives it from the player car's speed.
void addSpeedEffect(SceneObject& lens);

}  // namespace cs
