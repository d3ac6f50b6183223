/*
 * Watches one car each frame and returns it to a remembered pose when it has left the world or is
 * stuck. While the car drives well, poses go into a small ring; a reset picks the nearest of them,
 * or this object's own pose, and places the car slightly above it with no motion. The same reset
 * can be requested from outside, and it clears the timers that the frame update runs on. In the
 * update the fall check comes first, then the stuck check, then sampling, so a frame that resets
 * the car records no pose.
 */
#include "vehicle/CarReset.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "vehicle/SpawnPoint.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace cs {

namespace {

// The car is set this far above the recorded pose so that the wheels settle
// onto the ground instead of starting inside it.
constexpr float kDropHeight = 0.5f;

// Heading about the world's up axis in degrees: forward along +x gives 90. A car pointing straight
// up or down has no heading and gets 0. ResetCar turns about the same axis, so the angle can be
// used there unchanged.
float yawOf(const glm::quat& rotation) {
    const glm::vec3 f = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    if (std::abs(f.x) < 1e-6f && std::abs(f.z) < 1e-6f) return 0.0f;
    return glm::degrees(std::atan2(f.x, f.z));
}

bool finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// An assigned car takes precedence over the spawned one. The result is null until the spawn point
// has made its car, so callers have to check it.
SceneObject* CarReset::watchedCar() {
    if (SceneObject* c = car.get()) return c;
    if (!spawn_) spawn_.reset(object().getComponent<SpawnPoint>());
    if (SpawnPoint* spawn = spawn_.get()) return spawn->spawnedCar.get();
    return nullptr;
}

void CarReset::recordSafePose(SceneObject& carObject) {
    const Transform& t = carObject.transform();
    safe_[safeNext_] = SafePose{t.position(), yawOf(t.rotation())};
    // Once the ring is full the oldest pose is overwritten. With 24 slots and samples at least 0.5
    // s apart, it reaches back 12 s or more.
    safeNext_ = (safeNext_ + 1) % kSafePoses;
    if (safeCount_ < kSafePoses) ++safeCount_;
}

CarReset::SafePose CarReset::nearestSafePose(const glm::vec3& from) const {
    SafePose best{transform().position(), yawOf(transform().rotation())};
    float bestDistance = std::numeric_limits<float>::infinity();
    const bool fromKnown = finite(from);
    if (fromKnown) {
        // The spawn point is always a candidate.
        const glm::vec3 d = best.position - from;
        bestDistance = d.x * d.x + d.z * d.z;
    }
    for (int i = 0; i < safeCount_; ++i) {
        const glm::vec3 d = safe_[i].position - from;
        // Measured across the ground: a car far below the course belongs
        // above where it left it.
        const float distance = fromKnown ? d.x * d.x + d.z * d.z : 0.0f;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = safe_[i];
        }
    }
    return best;
}

// One wheel in the air or on another tag is enough to fail. An empty wheel list would pass, which
// is why update() asks for at least one wheel first.
bool CarReset::wheelsOnCourse() const {
    if (courseTag.empty()) return true;
    for (const Ref<WheelPhysics>& w : wheels_) {
        WheelHit hit;
        if (!w || !w->getGroundHit(hit) || !hit.collider || hit.collider->object().tag != courseTag) return false;
    }
    return true;
}

bool CarReset::ResetCar(const std::string& reason) {
    SceneObject* carObject = watchedCar();
    if (!carObject) return false;
    const SafePose pose = nearestSafePose(carObject->transform().position());
    const glm::vec3 position = pose.position + glm::vec3(0.0f, kDropHeight, 0.0f);
    const glm::quat rotation = glm::angleAxis(glm::radians(pose.yawDegrees), glm::vec3(0.0f, 1.0f, 0.0f));
    // With a body present the pose is set through it, and its velocities are cleared so that the
    // car does not carry on with its fall or spin.
    if (RigidBody* body = carObject->getComponent<RigidBody>()) {
        body->setPosition(position);
        body->setRotation(rotation);
        body->setVelocity(glm::vec3(0.0f));
        body->setAngularVelocity(glm::vec3(0.0f));
    } else {
        carObject->transform().setPosition(position);
        carObject->transform().setRotation(rotation);
    }
    // A car just put back gets the full stuck time again to settle before it can be judged.
    stuckTimer_ = 0.0f;
    sampleTimer_ = 0.0f;
    ++resetCount_;
    char where[96];
    std::snprintf(where, sizeof where, "%.1f %.1f %.1f", position.x, position.y, position.z);
    engine().log().info("Car reset (" + reason + "): " + carObject->name + " put back on the course at " + where);
    return true;
}

bool CarReset::resetPlayerCar(Engine& engine, const std::string& reason) {
    CarReset* reset = engine.findObjectOfType<CarReset>();
    return reset && reset->ResetCar(reason);
}

void CarReset::update() {
    SceneObject* carObject = watchedCar();
    if (!carObject) return;
    const float dt = engine().time().deltaTime;
    const Transform& t = carObject->transform();
    const glm::vec3 position = t.position();

    // The finite test is needed on its own, since a comparison with NaN is false and such a car
    // would never count as fallen.
    if (!finite(position) || position.y < fallLimitY) {
        ResetCar("below the world");
        return;
    }

    if (wheelsOf_ != carObject) {
        // A different car invalidates both caches; the body is looked up again just below.
        wheelsOf_ = carObject;
        wheels_.clear();
        for (WheelPhysics* w : carObject->getComponentsInChildren<WheelPhysics>()) wheels_.emplace_back(w);
        body_.reset();
    }
    if (!body_) body_.reset(carObject->getComponent<RigidBody>());
    RigidBody* body = body_.get();
    const float speed = body ? glm::length(body->velocity()) : 0.0f;
    // 1 when level, 0 on its side, -1 on the roof. The limit of 0.5 used below is a tilt of 60
    // degrees, 0.9 about 26 degrees.
    const float upright = (t.rotation() * glm::vec3(0.0f, 1.0f, 0.0f)).y;
    int grounded = 0, wheels = 0;
    for (const Ref<WheelPhysics>& w : wheels_) {
        if (!w) continue;
        ++wheels;
        if (w->isGrounded()) ++grounded;
    }

    // Stuck: standing still on its roof or side, or with fewer than two
    // wheels on the ground (hung up on a barrier or a kerb).
    const bool tilted = upright < 0.5f;
    const bool beached = wheels > 0 && grounded < 2;
    if (speed < stuckSpeed && (tilted || beached)) {
        stuckTimer_ += dt;
        if (stuckTimer_ >= stuckSeconds) {
            ResetCar(tilted ? "upside down" : "stuck");
            return;
        }
    } else {
        // The time has to be unbroken: one frame of moving or standing properly starts it again.
        stuckTimer_ = 0.0f;
    }

    sampleTimer_ += dt;
    // The timer keeps growing while the conditions fail, so after a long jump the first good frame
    // is recorded at once. The contact queries come last and run only when the cheaper tests have
    // passed.
    if (sampleTimer_ >= sampleInterval && wheels > 0 && grounded == wheels && upright > 0.9f && wheelsOnCourse()) {
        sampleTimer_ = 0.0f;
        recordSafePose(*carObject);
    }
}

}  // namespace cs
