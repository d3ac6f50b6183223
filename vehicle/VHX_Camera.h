#pragma once
// The track scene's chase camera rig: follows the player's car in a
// third-person trailing view, from the car's hood or wheel anchor, or from a
// roaming trackside camera, and shakes on side impacts. The camera key of
// the shared settings (and the on-screen camera button) cycles the modes.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace cs {

class Camera;
class RigidBody;
class SceneObject;
struct Collision;

enum class CameraMode : int32_t { TPS = 0, FPS = 1, WHEEL = 2, FIXED = 3 };

// Marks where the camera sits in FPS mode (placed in the car template).
class VHX_HoodCamera : public Component {};

// Marks where the camera sits in WHEEL mode (placed in the car template).
class VHX_WheelCamera : public Component {};

class VHX_Camera;

// A place beside the road a track sets up for the trackside camera: it
// films the car while the car is within `range` of the stretch of road it
// covers and nothing stands between them.
struct TracksideStation {
    glm::vec3 position{0.0f};
    glm::vec3 covers{0.0f};      // the point of road it watches
    float range = 60.0f;         // m from `covers` within which it films the car
    bool turns = true;           // turns to follow the car; false: a still shot toward `covers`
    float fieldOfView = 40.0f;   // deg, of a still shot
};

// A trackside camera: waits ahead of the car, keeps line of sight to it and
// narrows its view with distance. Optional, one per scene at most. Where the
// track lists stations, it films from the nearest one that sees the car,
// handing over from one to the next as the car drives on, and roams as above
// only where none sees the car.
class VHX_FixedCamera : public Component {
public:
    std::vector<TracksideStation> stations;
    int station = -1;  // the station filming now; -1: roaming

    Ref<SceneObject> currentCar;  // the followed car
    Ref<VHX_Camera> carCamera;    // the chase camera, found when tracking starts
    float maxDistance = 50.0f;    // m
    float distance = 0.0f;        // m, current distance to the car
    float minimumFOV = 20.0f;     // deg, far away (roaming)
    float stationFOV = 4.0f;      // deg, a station's narrowest zoom on a far car
    float pictureHeight = 11.0f;  // m round the car a station's zoom fills the picture's height with
    float maximumFOV = 60.0f;     // deg, close by
    bool canTrackNow = false;
    float timer = 0.0f;              // s since the last line-of-sight check
    float updateInSeconds = 0.05f;  // s between line-of-sight checks

    void update() override;
    // Moves to the best station that sees the car, or else ahead of the car,
    // where it can see the car coming.
    void Reposition();
    // The camera button while filming: the next nearest station that sees
    // the car and was not shown since the trackside view came on. False when
    // there is none (the button then goes on to the next view).
    bool NextStation();
    // Whether station i sees the car now.
    bool Sees(std::size_t i) const;
    // The field of view a station films with, the car toCar metres off.
    float StationFieldOfView(const TracksideStation& s, float toCar) const;

private:
    void MoveTo(int i);
    // The stations that see the car: still shots first, then nearest first.
    std::vector<int> Seeing() const;
    std::mt19937 random_{12345u};
    std::vector<int> shown_;
};

class VHX_Camera : public Component {
public:
    Ref<SceneObject> playerCar;   // the car followed (its transform is used)
    Ref<RigidBody> playerRigid;   // the followed car's body
    Ref<Camera> cam;              // found at start among the rig and its children
    Ref<SceneObject> pivot;       // child carrying the camera; takes the impact shake (scene data)
    CameraMode cameraMode = CameraMode::TPS;
    float distance = 6.0f;          // m, trailing distance
    float height = 2.0f;            // m above the car
    float heightDamping = 5.0f;
    float rotationDamping = 3.0f;   // recomputed every third-person frame
    float targetFieldOfView = 60.0f;
    float minimumFOV = 55.0f;       // third-person at standstill
    float maximumFOV = 70.0f;       // third-person at 150 km/h and above
    float hoodCameraFOV = 70.0f;
    float wheelCameraFOV = 60.0f;
    float maximumTilt = 15.0f;      // deg
    float tiltAngle = 0.0f;         // deg, current roll
    int cameraSwitchCount = 0;      // position in the mode cycle
    Ref<VHX_HoodCamera> hoodCam;
    Ref<VHX_WheelCamera> wheelCam;
    Ref<VHX_FixedCamera> fixedCam;
    glm::vec3 targetPosition{0.0f};  // zero until the third-person view placed itself once
    float speed = 0.0f;              // km/h, forward
    glm::vec3 localVector{0.0f};     // last impact velocity in rig axes / 30
    glm::vec3 collisionPos{0.0f};    // shake offset of the pivot
    glm::quat collisionRot{1.0f, 0.0f, 0.0f, 0.0f};  // shake rotation of the pivot
    float index = 0.0f;              // field-of-view wobble phase after an impact

    void start() override;
    void update() override;
    void lateUpdate() override;

    void SetPlayerCar(SceneObject& car);
    void GetPlayerCar();
    void ChangeCamera();
    // Impact shake; the car controller calls it for hard hits of the followed car.
    void Collision(const cs::Collision& collision);

private:
    void CarCamera();
    void AnchorCamera(Transform& anchor, float fieldOfView);
    void FixedCamera();
};

}  // namespace cs
