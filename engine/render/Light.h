#pragma once
// Scene lighting: a sun (Directional, shining along its object's forward,
// with a shadow map) and the ambient light of the sky and the ground. A scene
// with no light gets a default sun from above the left shoulder and an
// ambient taken from the sky colours.

#include "engine/core/Component.h"

#include <glm/vec3.hpp>

namespace cs {

enum class LightType { Directional, Ambient };

class Light : public Component {
public:
    LightType type = LightType::Directional;
    // Display colour; for Ambient, the light from above.
    glm::vec3 color{1.0f, 0.96f, 0.90f};
    float intensity = 1.0f;
    // Ambient: the light from below (bounced off the ground).
    glm::vec3 groundColor{0.30f, 0.28f, 0.25f};
    // Directional: casts shadows when the quality level has them.
    bool shadows = true;

    void onEnable() override;

private:
    friend class Renderer;
    bool registered_ = false;
};

}  // namespace cs
