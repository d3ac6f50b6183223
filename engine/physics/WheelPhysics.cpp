#include "engine/physics/WheelPhysics.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/PhysicsWorld_internal.h"
#include "engine/physics/RigidBody.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>

namespace cs {

void WheelPhysics::onEnable() {
    world_ = &engine().system<PhysicsWorld>();
    world_->impl_->addWheel(*this);
}

void WheelPhysics::onDisable() {
    if (world_) world_->impl_->removeWheel(*this);
}

float WheelPhysics::rpm() const { return omega_ * 60.0f / glm::two_pi<float>(); }

bool WheelPhysics::getGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelPhysics::getWorldPose(glm::vec3& position, glm::quat& rotation) const {
    const Transform& t = transform();
    const glm::quat base = body_ ? body_->transform().rotation() : t.rotation();
    const glm::vec3 up = base * glm::vec3(0.0f, 1.0f, 0.0f);
    // The centre hangs below the mount by the uncompressed part of the travel.
    position = t.position() - up * (std::max(suspensionDistance, 0.0f) - compression_);
    const glm::quat steer = glm::angleAxis(glm::radians(steerAngle), glm::vec3(0.0f, 1.0f, 0.0f));
    // A positive turn about the axle (x) moves the top of the wheel forward.
    const glm::quat spin = glm::angleAxis(spinAngle_, glm::vec3(1.0f, 0.0f, 0.0f));
    rotation = base * steer * spin;
}

}  // namespace cs
