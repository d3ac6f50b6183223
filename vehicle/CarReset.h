#pragma once
// Puts the player's car back on the course. It lives beside the track's
// SpawnPoint and watches the car that the spawn point made: a car that has
// fallen below the world, or that has stood still on its roof, its side or
// with its wheels off the ground for a few seconds, is put back at once. The
// player can ask for the same thing (a key or a button calls ResetCar).
//
// Where it goes: the recorded safe point nearest to the car (a pose where all
// wheels touched the course and the car stood upright, sampled while driving),
// or the spawn point when there is none. A track tags its course's colliders
// (roads, kerbs, paved areas), so that a car that ran onto the grass beyond a
// rail is put back on the road, not where it stopped. The car is set upright facing the
// way it faced there, a little above the ground, with its velocities zeroed.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <string>
#include <vector>

namespace cs {

class Engine;
class SceneObject;
class RigidBody;
class SpawnPoint;
class WheelPhysics;

class CarReset : public Component {
public:
    // A car whose root is below this height (m) has left the world.
    float fallLimitY = -20.0f;
    // Seconds a car may stand stuck before it is put back.
    float stuckSeconds = 3.0f;
    // Below this speed (m/s) a car counts as not moving.
    float stuckSpeed = 1.0f;
    // Seconds between safe-point samples.
    float sampleInterval = 0.5f;
    // Safe points are taken only with every wheel on a collider whose object
    // carries this tag; empty: any ground will do.
    std::string courseTag;

    // The car watched; when null, the car made by the SpawnPoint on this object.
    Ref<SceneObject> car;

    // Puts the car back on the course now. reason goes into the log line
    // ("player" for a key or button). Returns false when there is no car.
    bool ResetCar(const std::string& reason = "player");
    // The same for the track scene loaded in this engine: finds its CarReset.
    // Returns false when the scene has none or no car is on the track.
    static bool resetPlayerCar(Engine& engine, const std::string& reason = "player");

    // How many times the car has been put back in this scene.
    int resetCount() const { return resetCount_; }

    void update() override;

private:
    struct SafePose {
        glm::vec3 position{0.0f};
        float yawDegrees = 0.0f;
    };
    SceneObject* watchedCar();
    void recordSafePose(SceneObject& carObject);
    SafePose nearestSafePose(const glm::vec3& from) const;
    bool wheelsOnCourse() const;

    static constexpr int kSafePoses = 24;
    std::array<SafePose, kSafePoses> safe_{};
    int safeCount_ = 0;
    int safeNext_ = 0;
    float sampleTimer_ = 0.0f;
    float stuckTimer_ = 0.0f;
    int resetCount_ = 0;
    // The wheels and body of the watched car, found once per car, and the
    // spawn point beside this component.
    const SceneObject* wheelsOf_ = nullptr;
    std::vector<Ref<WheelPhysics>> wheels_;
    Ref<RigidBody> body_;
    Ref<SpawnPoint> spawn_;
};

}  // namespace cs
