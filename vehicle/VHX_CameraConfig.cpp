#include "vehicle/VHX_CameraConfig.h"

#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "vehicle/VHX_Camera.h"

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <limits>

namespace cs {

void VHX_CameraConfig::start() {
    if (!automatic) return;
    // Measured with the car unrotated, so the bounds follow its own axes.
    Transform& car = transform();
    const glm::quat saved = car.rotation();
    car.setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));

    glm::vec3 lo(std::numeric_limits<float>::max());
    glm::vec3 hi(std::numeric_limits<float>::lowest());
    bool any = false;
    for (MeshRenderer* r : object().getComponentsInChildren<MeshRenderer>()) {
        // A contact shadow on the ground is not part of the car's size.
        if (!r->mesh || r->withoutShadowMap) continue;
        const Transform& t = r->transform();
        for (const Vertex& v : r->mesh->vertices) {
            const glm::vec3 p = t.transformPoint(v.position);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
            any = true;
        }
    }
    car.setRotation(saved);
    // A car without renderers keeps the values it was given.
    if (!any) return;

    const glm::vec3 extents = (hi - lo) * 0.5f;
    const float e = std::max({extents.x, extents.y, extents.z});
    distance = 2.5f * e;
    height = 0.5f * e;
}

void VHX_CameraConfig::SetCameraSettings() {
    VHX_Camera* camera = engine().findObjectOfType<VHX_Camera>();
    if (!camera) return;
    camera->distance = distance;
    camera->height = height;
}

}  // namespace cs
