#pragma once
// Makes a track's speed effect (streaks, dust) run faster and bigger as the
// player car speeds up. Every frame, from SpeedController::currentCarSpeed
// (km/h): simSpeed = speed / 25; below 1 the effect runs at simulation speed 1
// with start size 0.9, otherwise at simSpeed with start size simSpeed / 15 + 0.8.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/ParticleEmitter.h"

namespace cs {

class ParticleSpeedController : public Component {
public:
    Ref<ParticleEmitter> system;  // set when the track is built
    float simSpeed = 1.0f;

    void update() override;
};

}  // namespace cs
