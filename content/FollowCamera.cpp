/*
 * Looks up the spawned car on each late update, eases the camera toward a point behind it and aims
 * at it; without a car the camera stays put.
 */
#include "content/FollowCamera.h"

#include "engine/core/Engine.h"
#include "vehicle/SpawnPoint.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace cs {

void FollowCamera::lateUpdate() {
    SpawnPoint* spawn = engine().findObjectOfType<SpawnPoint>();
    if (!spawn || !spawn->spawnedCar) return;
    Transform& car = spawn->spawnedCar->transform();
    glm::vec3 forward = car.forward();
    forward.y = 0.0f;
    // A car pointing straight up or down has no level heading to normalize, so world +Z stands in.
    if (glm::length(forward) < 1e-3f) forward = {0.0f, 0.0f, 1.0f};
    forward = glm::normalize(forward);
    glm::vec3 wanted = car.position() - forward * distance + glm::vec3(0.0f, height, 0.0f);
    // Exponential catch-up in real time, so a pause does not freeze the view.
    float dt = engine().time().unscaledDeltaTime;
    // The first placement jumps (k = 1); later, stiffness 4 at 1/60 s closes about 6% of the gap
    // per frame.
    float k = placed_ ? 1.0f - std::exp(-stiffness * dt) : 1.0f;
    transform().setPosition(glm::mix(transform().position(), wanted, k));
    transform().lookAt(car.position() + glm::vec3(0.0f, 0.8f, 0.0f));
    placed_ = true;
}

}  // namespace cs
