#pragma once
// The eye the scene is drawn from: at its object's pose, looking along the
// object's forward (+z). The renderer draws through the camera marked main
// (isMain, or the tag "MainCamera"), else the first active one.

#include "engine/core/Component.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace cs {

enum class CameraClear {
    Sky,         // the procedural sky
    SolidColor,  // backgroundColor
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f;     // vertical, degrees
    float nearClipPlane = 0.3f;    // m
    float farClipPlane = 1000.0f;  // m
    CameraClear clear = CameraClear::Sky;
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};  // display colour
    bool isMain = false;

    // The camera the renderer draws through, or null.
    static Camera* main();

    // World to the renderer's eye space (GL's: looking down -z).
    glm::mat4 viewMatrix() const;
    glm::mat4 projectionMatrix(float aspect) const;
    // Screen pixels (origin bottom-left) of a world point; z is its distance
    // in front of the camera in metres (negative: behind).
    glm::vec3 worldToScreenPoint(const glm::vec3& world) const;

    void onEnable() override;

private:
    friend class Renderer;
    bool registered_ = false;
};

}  // namespace cs
