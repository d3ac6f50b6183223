#include "garage/MouseOrbitImproved.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>
#include <cstdio>

namespace cs {

namespace {

std::string formatFloat(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
    return buf;
}

}  // namespace

void MouseOrbitImproved::logTouchCount() {
    engine().log().info("Touch count is " + std::to_string(engine().input().touchCount()));
}

void MouseOrbitImproved::OnPress(bool isPressed) {
    logTouchCount();
    pressing = isPressed;
}

float MouseOrbitImproved::ClampAngle(float angle, float min, float max) {
    if (angle < -360.0f) {
        angle += 360.0f;
    } else if (angle > 360.0f) {
        angle -= 360.0f;
    }
    return std::clamp(angle, min, max);
}

void MouseOrbitImproved::start() {
    Transform& eye = cam ? cam->transform() : transform();
    const glm::vec3 angles = eye.eulerAngles();
    x = angles.y;
    y = angles.x;
    screenScale = 1366.0f / static_cast<float>(engine().platform().screenWidth);
    engine().log().info("Screen scale is" + formatFloat(screenScale));
    // Physics must not turn the camera away from the orbit.
    if (cam) {
        if (RigidBody* body = cam->getComponent<RigidBody>()) body->setFreezeRotation(true);
    }
}

void MouseOrbitImproved::lateUpdate() {
    if (!target || !pressing) return;
    Input& input = engine().input();
    if (needTouch) {
        if (input.touchCount() > 0) {
            const glm::vec2 d = input.touches()[0].deltaPosition;
            pointer_x = d.x / 20.0f;
            pointer_y = d.y / 20.0f;
        }
        // No touch: the last deltas stay, as the game always did.
    } else {
        pointer_x = input.getAxis("Mouse X") / 3.0f;
        pointer_y = input.getAxis("Mouse Y") / 3.0f;
    }

    // Turning sideways is faster the farther the camera is; yaw is unlimited.
    x += screenScale * (pointer_x * xSpeed * distance * 0.02f);
    y -= screenScale * (pointer_y * ySpeed * 0.02f);
    y = ClampAngle(y, yMinLimit, yMaxLimit);

    Transform& eye = cam ? cam->transform() : transform();
    eye.setEulerAngles({y, x, 0.0f});
    const glm::quat rotation = eye.rotation();

    distance = std::clamp(distance - input.getAxis("Mouse ScrollWheel") * 5.0f, distanceMin, distanceMax);

    const glm::vec3 targetPos = target->transform().position();
    const glm::vec3 ownPos = transform().position();
    if (PhysicsWorld* physics = engine().findSystem<PhysicsWorld>(); physics && ownPos != targetPos) {
        RaycastHit hit;
        // The shortened distance is kept for later frames.
        if (physics->linecast(targetPos, ownPos, kAllLayers, hit)) distance -= hit.distance;
    }

    eye.setPosition(rotation * glm::vec3(0.0f, 0.0f, -distance) + targetPos);
}

}  // namespace cs
