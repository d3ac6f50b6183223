/*
 * Turns the shared car speed into the playback speed and start size of a particle effect,
 * refreshing simSpeed even while no effect is set.
 */
#include "vehicle/ParticleSpeedController.h"

#include "vehicle/SpeedController.h"

namespace cs {

void ParticleSpeedController::update() {
    simSpeed = SpeedController::currentCarSpeed / 25.0f;
    ParticleEmitter* effect = system.get();
    if (!effect) return;  // not wired (or destroyed): nothing to drive
    if (simSpeed < 1.0f) {
        effect->simulationSpeed = 1.0f;
        effect->startSize = 0.9f;
    } else {
        effect->simulationSpeed = simSpeed;
        // At 100 km/h simSpeed is 4, which gives a size of about 1.07.
        effect->startSize = simSpeed / 15.0f + 0.8f;
    }
}

}  // namespace cs
