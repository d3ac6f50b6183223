#include "vehicle/VHX_Camera.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "vehicle/VHX_CameraConfig.h"
#include "vehicle/VHX_Settings.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

constexpr glm::vec3 kForward{0.0f, 0.0f, 1.0f};
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};
// The third-person view in a slide: the share of the body slip it turns
// toward the travel, at most this many degrees, from this forward speed (m/s).
constexpr float kPathShare = 0.5f;
constexpr float kPathMaxDeg = 30.0f;
constexpr float kPathMinSpeed = 2.0f;
// The most the view's yaw trails what it wants, degrees.
constexpr float kMaxLagDeg = 40.0f;

// Euler degrees applied z, then x, then y.
glm::quat eulerRotation(const glm::vec3& degrees) {
    return glm::angleAxis(glm::radians(degrees.y), glm::vec3(0, 1, 0)) *
           glm::angleAxis(glm::radians(degrees.x), glm::vec3(1, 0, 0)) *
           glm::angleAxis(glm::radians(degrees.z), glm::vec3(0, 0, 1));
}

glm::vec3 lerpVec(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * clamp01(t); }

// Normalised interpolation along the shorter arc, t clamped to 0..1.
glm::quat lerpRot(const glm::quat& a, glm::quat b, float t) {
    t = clamp01(t);
    if (glm::dot(a, b) < 0.0f) b = -b;
    glm::quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    const float len = glm::length(q);
    return len > 1e-6f ? q / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// Detaches a transform from its parent, keeping its world pose.
void detach(Transform& t) {
    if (t.parent()) t.setParent(nullptr, true);
}

}  // namespace

// Chase camera ----------------------------------------------------------------------

void VHX_Camera::start() { cam = object().getComponentInChildren<Camera>(true); }

void VHX_Camera::SetPlayerCar(SceneObject& car) {
    playerCar = &car;
    GetPlayerCar();
}

void VHX_Camera::GetPlayerCar() {
    if (!playerCar) return;
    SceneObject& car = *playerCar;
    cameraMode = CameraMode::TPS;
    playerRigid = car.getComponent<RigidBody>();
    hoodCam = car.getComponentInChildren<VHX_HoodCamera>(true);
    wheelCam = car.getComponentInChildren<VHX_WheelCamera>(true);
    fixedCam = engine().findObjectOfType<VHX_FixedCamera>();
    // At the car, looking along it pitched down by 10 degrees.
    transform().setPosition(car.transform().position());
    transform().setRotation(car.transform().rotation() * glm::angleAxis(glm::radians(10.0f), glm::vec3(1, 0, 0)));
    if (auto* config = car.getComponent<VHX_CameraConfig>()) config->SetCameraSettings();
}

void VHX_Camera::ChangeCamera() {
    // On a track with trackside stations the button first steps through
    // those that see the car.
    if (cameraMode == CameraMode::FIXED && fixedCam && fixedCam->canTrackNow && fixedCam->NextStation()) return;
    cameraSwitchCount += 1;
    if (cameraSwitchCount >= 4) cameraSwitchCount = 0;
    if (fixedCam) fixedCam->canTrackNow = false;
    cameraMode = static_cast<CameraMode>(cameraSwitchCount);
}

void VHX_Camera::update() {
    if (!playerCar || !playerRigid) {
        GetPlayerCar();
        return;
    }
    const float dt = engine().time().deltaTime;
    if (index > 0.0f) index -= 5.0f * dt;
    if (cam) cam->fieldOfView = lerp(cam->fieldOfView, targetFieldOfView, 3.0f * dt);
}

void VHX_Camera::lateUpdate() {
    if (!playerCar || !playerRigid || !playerCar->activeInHierarchy()) return;

    const auto settings = VHX_Settings::Instance();
    if (settings && engine().input().getKeyDown(settings->changeCameraKB)) {
        ChangeCamera();
        engine().log().info("change camera");
    }

    switch (cameraMode) {
        case CameraMode::TPS:
            CarCamera();
            break;
        case CameraMode::FPS:
            if (hoodCam) AnchorCamera(hoodCam->transform(), hoodCameraFOV);
            else ChangeCamera();
            break;
        case CameraMode::WHEEL:
            if (wheelCam) AnchorCamera(wheelCam->transform(), wheelCameraFOV);
            else ChangeCamera();
            break;
        case CameraMode::FIXED:
            if (fixedCam) FixedCamera();
            else ChangeCamera();
            break;
    }
}

// Third-person view: trails the car with smoothed yaw and height.
void VHX_Camera::CarCamera() {
    Transform& rig = transform();
    Transform& car = playerCar->transform();
    const float dt = engine().time().deltaTime;
    const glm::vec3 velocity = playerRigid->velocity();
    const glm::vec3 v = car.inverseTransformDirection(velocity);

    detach(rig);

    if (targetPosition == glm::vec3(0.0f)) {
        targetPosition = car.position() - (rig.rotation() * kForward) * distance;
        rig.setPosition(targetPosition);
    }

    speed = v.z * 3.6f;

    targetFieldOfView = lerp(minimumFOV, maximumFOV, speed / 150.0f) + 5.0f * std::cos(index);

    // Rolls away from a sideways slide of 1 m/s or more, fully at 50 m/s.
    const float side = std::trunc(std::clamp(-v.x, -1.0f, 1.0f));
    tiltAngle = lerp(0.0f, maximumTilt * side, std::fabs(v.x) / 50.0f);

    float wantedYaw = car.eulerAngles().y;
    // In a slide the view turns part of the way toward the direction of
    // travel, so the player sees the car's angle and the road it slides
    // along rather than only its nose.
    if (v.z > kPathMinSpeed) {
        const float slip = glm::degrees(std::atan2(v.x, v.z));
        wantedYaw += std::clamp(kPathShare * slip, -kPathMaxDeg, kPathMaxDeg);
    }
    const float wantedHeight = car.position().y + height;

    rotationDamping = lerp(0.0f, 3.0f, glm::length(velocity) * 3.0f / 40.0f);

    // Backing up: the view swings round to face the driving direction.
    if (speed < -10.0f) wantedYaw = car.eulerAngles().y + 180.0f;

    float yaw = lerpAngle(rig.eulerAngles().y, wantedYaw, rotationDamping * dt);
    // The lag is bounded: a car that turns faster than the view follows never
    // swings the view round to its nose or out of the middle of the screen.
    if (rotationDamping > 0.0f) {
        const float lag = deltaAngle(wantedYaw, yaw);
        if (std::fabs(lag) > kMaxLagDeg) yaw = wantedYaw + std::copysign(kMaxLagDeg, lag);
    }

    const float heightOffset = lerp(-0.5f, 0.0f, speed / 20.0f);
    const float rigHeight = lerp(rig.position().y, wantedHeight + heightOffset, heightDamping * dt);

    glm::vec3 position = car.position() - (glm::angleAxis(glm::radians(yaw), kUp) * kForward) * distance;
    position.y = rigHeight;
    rig.setPosition(position);

    rig.lookAt(car.position() + kUp);
    glm::vec3 euler = rig.eulerAngles();
    euler.z = std::clamp(tiltAngle, -10.0f, 10.0f);
    rig.setEulerAngles(euler);

    // The impact shake fades out.
    const float k = 5.0f * dt;
    collisionPos = lerpVec(collisionPos, glm::vec3(0.0f), k);
    collisionRot = lerpRot(collisionRot, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), k);
    if (pivot) {
        Transform& p = pivot->transform();
        p.localPosition = lerpVec(p.localPosition, collisionPos, k);
        p.localRotation = lerpRot(p.localRotation, collisionRot, k);
    }
}

// Hood and wheel views: the rig rides with the anchor.
void VHX_Camera::AnchorCamera(Transform& anchor, float fieldOfView) {
    Transform& rig = transform();
    if (rig.parent() == &anchor) return;
    rig.setParent(&anchor, false);
    rig.setPosition(anchor.position());
    rig.setRotation(anchor.rotation());
    targetFieldOfView = fieldOfView;
}

// Trackside view: the rig sits on the trackside camera, which tracks the car.
void VHX_Camera::FixedCamera() {
    Transform& rig = transform();
    Transform& fixed = fixedCam->transform();
    if (rig.parent() != &fixed) {
        // With stations the view opens on the best of them at once, in its
        // own picture.
        targetFieldOfView = 60.0f;
        if (!fixedCam->stations.empty()) {
            fixedCam->currentCar = playerCar;
            fixedCam->carCamera = this;
            fixedCam->Reposition();
        }
        rig.setParent(&fixed, false);
        rig.setPosition(fixed.position());
        rig.setRotation(fixed.rotation());
        fixedCam->currentCar = playerCar;
        fixedCam->canTrackNow = true;
    }
    detach(fixed);
}

void VHX_Camera::Collision(const cs::Collision& collision) {
    if (!cam || !cam->enabled() || cameraMode != CameraMode::TPS) return;
    if (collision.contacts.empty()) return;
    const glm::vec3 n = collision.contacts[0].normal;
    // Side impacts count fully, impacts from below or above not at all.
    const glm::vec3 w = collision.relativeVelocity * (1.0f - std::fabs(glm::dot(transform().up(), n)));
    const float wLength = glm::length(w);
    if (wLength <= 0.0f) return;
    if (wLength * std::fabs(glm::dot(n, w / wLength)) < 5.0f) return;

    const float impact = glm::length(collision.relativeVelocity);
    localVector = transform().inverseTransformDirection(w) / 30.0f;
    collisionPos -= localVector * 3.0f;
    collisionRot = eulerRotation({-30.0f * localVector.z, -30.0f * localVector.y, -30.0f * localVector.x});
    targetFieldOfView = cam->fieldOfView - std::clamp(impact, 0.0f, 15.0f);
    index = std::clamp(impact / 5.0f, 0.0f, 10.0f);
}

// Trackside camera ------------------------------------------------------------------

void VHX_FixedCamera::update() {
    if (!canTrackNow) {
        shown_.clear();
        return;
    }
    if (!carCamera) {
        carCamera = engine().findObjectOfType<VHX_Camera>();
        return;
    }
    if (!currentCar) {
        currentCar = carCamera->playerCar;
        return;
    }
    Transform& car = currentCar->transform();

    timer += engine().time().deltaTime;
    // A station is kept while it sees the car; the first frame of the view
    // picks one at once.
    if (!stations.empty() && shown_.empty()) {
        timer = 0.0f;
        Reposition();
    }
    if (timer >= updateInSeconds) {
        timer = 0.0f;
        if (station >= 0) {
            if (!Sees(static_cast<std::size_t>(station))) Reposition();
        } else {
            bool blocked = false;
            {
                PhysicsWorld& physics = engine().system<PhysicsWorld>();
                RaycastHit hit;
                QueryFilter filter;
                filter.ignoreBody = currentCar->getComponent<RigidBody>();
                if (physics.linecast(car.position(), transform().position(), kAllLayers, hit, filter) && hit.collider &&
                    !hit.collider->transform().isChildOf(car)) {
                    blocked = true;
                }
            }
            // A roaming camera goes to a station as soon as one sees the car.
            if (blocked || distance < 4.0f || distance >= maxDistance || !Seeing().empty()) Reposition();
        }
    }

    distance = glm::distance(transform().position(), car.position());
    if (station >= 0) {
        const TracksideStation& s = stations[static_cast<std::size_t>(station)];
        carCamera->targetFieldOfView = StationFieldOfView(s, distance);
        transform().lookAt(s.turns ? car.position() : s.covers);
        return;
    }
    carCamera->targetFieldOfView = lerp(maximumFOV, minimumFOV, distance / maxDistance);
    transform().lookAt(car.position());
}

float VHX_FixedCamera::StationFieldOfView(const TracksideStation& s, float toCar) const {
    if (!s.turns) return s.fieldOfView;
    // Zoomed so that the car and a few metres round it fill the picture's
    // height wherever it is in the station's range, as a television camera
    // follows a car past it: the car is as large 80 m off as 20 m off.
    const float zoom = glm::degrees(2.0f * std::atan(0.5f * pictureHeight / std::max(toCar, 1.0f)));
    return std::clamp(zoom, stationFOV, maximumFOV);
}

bool VHX_FixedCamera::Sees(std::size_t i) const {
    if (!currentCar || i >= stations.size()) return false;
    const TracksideStation& s = stations[i];
    // The middle of the car's body, not only its roof, in sight.
    const glm::vec3 car = currentCar->transform().position() + kUp * 0.6f;
    if (glm::distance(car, s.covers) > s.range) return false;
    if (!s.turns) {
        // A still shot sees the car only inside its picture.
        const glm::vec3 look = s.covers - s.position, to = car - s.position;
        if (glm::length(look) < 1e-3f || glm::length(to) < 1e-3f) return false;
        const float cosine = glm::dot(look, to) / (glm::length(look) * glm::length(to));
        if (cosine < std::cos(glm::radians(s.fieldOfView * 0.5f))) return false;
    }
    PhysicsWorld* physics = engine().findSystem<PhysicsWorld>();
    if (!physics) return true;
    RaycastHit hit;
    QueryFilter filter;
    filter.ignoreBody = currentCar->getComponent<RigidBody>();
    return !(physics->linecast(s.position, car, kAllLayers, hit, filter) && hit.collider &&
             !hit.collider->transform().isChildOf(currentCar->transform()));
}

std::vector<int> VHX_FixedCamera::Seeing() const {
    std::vector<int> out;
    if (!currentCar) return out;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (Sees(i)) out.push_back(static_cast<int>(i));
    }
    // A still shot with the car in its picture comes first (the corner it
    // was set up for), then the turning stations, nearest first.
    const glm::vec3 car = currentCar->transform().position();
    std::sort(out.begin(), out.end(), [&](int a, int b) {
        const TracksideStation& sa = stations[static_cast<std::size_t>(a)];
        const TracksideStation& sb = stations[static_cast<std::size_t>(b)];
        if (sa.turns != sb.turns) return !sa.turns;
        return glm::distance(sa.position, car) < glm::distance(sb.position, car);
    });
    return out;
}

void VHX_FixedCamera::MoveTo(int i) {
    station = i;
    shown_.push_back(i);
    const TracksideStation& s = stations[static_cast<std::size_t>(i)];
    transform().setPosition(s.position);
    transform().lookAt(s.turns && currentCar ? currentCar->transform().position() : s.covers);
    // A cut to the new station, not a zoom from the last one's picture.
    if (carCamera && carCamera->cam && currentCar) {
        distance = glm::distance(s.position, currentCar->transform().position());
        carCamera->targetFieldOfView = StationFieldOfView(s, distance);
        carCamera->cam->fieldOfView = carCamera->targetFieldOfView;
    }
}

bool VHX_FixedCamera::NextStation() {
    for (int i : Seeing()) {
        if (std::find(shown_.begin(), shown_.end(), i) == shown_.end()) {
            MoveTo(i);
            timer = 0.0f;
            return true;
        }
    }
    return false;
}

void VHX_FixedCamera::Reposition() {
    if (!currentCar) return;
    if (!stations.empty()) {
        const std::vector<int> seeing = Seeing();
        if (!seeing.empty()) {
            MoveTo(seeing.front());
            return;
        }
        station = -1;
        if (shown_.empty()) shown_.push_back(-1);  // the view has started
    }
    Transform& car = currentCar->transform();
    const float a = std::uniform_real_distribution<float>(-15.0f, 15.0f)(random_);
    const glm::vec3 d = glm::angleAxis(glm::radians(a), car.up()) * car.forward();
    {
        PhysicsWorld& physics = engine().system<PhysicsWorld>();
        RaycastHit hit;
        QueryFilter filter;
        filter.ignoreBody = currentCar->getComponent<RigidBody>();
        if (physics.raycast(car.position(), d, maxDistance, kAllLayers, hit, filter) && hit.collider &&
            !hit.collider->transform().isChildOf(car)) {
            transform().setPosition(hit.point);
            transform().lookAt(car.position() + kUp * std::clamp(a, 0.0f, 10.0f));
            transform().setPosition(transform().position() + transform().forward() * 3.0f);
            return;
        }
    }
    transform().setPosition(car.position() + kUp * std::clamp(a, 0.0f, 5.0f) + d * 0.9f * maxDistance);
}

}  // namespace cs
