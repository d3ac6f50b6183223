#include "garage/MouseOrbitImproved.h"

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "store/PlayerValues.h"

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
    if (!target) return;
    Input& input = engine().input();
    // The wheel zooms whenever it turns; a drag needs the orbit area held.
    const float scroll = input.getAxis("Mouse ScrollWheel");
    if (!pressing && scroll == 0.0f) return;
    if (pressing) {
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
    }

    Transform& eye = cam ? cam->transform() : transform();
    eye.setEulerAngles({y, x, 0.0f});
    const glm::quat rotation = eye.rotation();

    distance = std::clamp(distance - scroll * 5.0f, distanceMin, distanceMax);

    // Something between the target and where the camera would be (a wall,
    // the floor) brings the camera in front of it; the shorter distance is
    // kept for later frames.
    const glm::vec3 targetPos = target->transform().position();
    const glm::vec3 wanted = rotation * glm::vec3(0.0f, 0.0f, -distance) + targetPos;
    if (PhysicsWorld* physics = engine().findSystem<PhysicsWorld>(); physics && distance > 0.0f) {
        RaycastHit hit;
        // The car on show is what the camera looks at, not in its way.
        QueryFilter filter;
        if (SceneObject* car = PlayerValues::currentCarObject.get()) filter.ignoreBody = car->getComponent<RigidBody>();
        if (physics->linecast(targetPos, wanted, kAllLayers, hit, filter)) distance = std::max(0.0f, hit.distance);
    }

    eye.setPosition(rotation * glm::vec3(0.0f, 0.0f, -distance) + targetPos);
}

}  // namespace cs
