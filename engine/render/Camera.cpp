/*
 * Turns a camera's pose and lens fields into view and projection matrices, and chains the two to
 * place a world point on the screen.
 */
#include "engine/render/Camera.h"

#include "engine/core/Engine.h"
#include "engine/render/Renderer.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

Camera* Camera::main() {
    Engine* engine = Engine::currentOrNull();
    Renderer* renderer = engine ? engine->findSystem<Renderer>() : nullptr;
    return renderer ? renderer->mainCamera() : nullptr;
}

void Camera::onEnable() { engine().system<Renderer>().add(*this); }

glm::mat4 Camera::viewMatrix() const {
    // Only position and rotation enter, so scaling the object leaves the view undistorted.
    glm::mat4 world = glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    // Our forward is +z; GL's eye looks down -z.
    return glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, 1.0f, -1.0f)) * glm::inverse(world);
}

glm::mat4 Camera::projectionMatrix(float aspect) const {
    float nearClip = std::max(nearClipPlane, 1e-3f);
    // Keeps the planes apart, since the projection divides by their distance: near 0.3 with far
    // 0.1 gives far 0.303.
    float farClip = std::max(farClipPlane, nearClip * 1.01f);
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 1.0f, 179.0f)), std::max(aspect, 1e-3f), nearClip,
                            farClip);
}

glm::vec3 Camera::worldToScreenPoint(const glm::vec3& world) const {
    const Platform& p = engine().platform();
    float w = static_cast<float>(std::max(p.screenWidth, 1)), h = static_cast<float>(std::max(p.screenHeight, 1));
    glm::vec4 eye = viewMatrix() * glm::vec4(world, 1.0f);
    glm::vec4 clip = projectionMatrix(w / h) * eye;
    // Near the eye's plane w approaches 0; the zero factor yields the screen's centre instead of
    // infinity. Behind the camera w is negative and x and y come out mirrored, so check z first.
    float invW = std::fabs(clip.w) > 1e-6f ? 1.0f / clip.w : 0.0f;
    return {(clip.x * invW * 0.5f + 0.5f) * w, (clip.y * invW * 0.5f + 0.5f) * h, -eye.z};
}

}  // namespace cs
