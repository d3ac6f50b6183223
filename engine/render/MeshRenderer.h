#pragma once
// Draws a mesh at its object's world pose with a shared material.
//
//   auto& r = object.addComponent<cs::MeshRenderer>();
//   r.mesh = cs::makeBoxMesh({1, 1, 1});
//   r.material = cs::Material::create({0.8f, 0.1f, 0.1f, 1.0f}, cs::Finish::Gloss);

#include "engine/core/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <memory>

namespace cs {

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;  // null draws a white matte surface
    bool castShadows = true;
    // Beyond this distance from the camera (m, to the mesh's bounds; 0: any)
    // it casts no shadow: a small thing's shadow far off is a few pixels
    // that cost the shadow pass its whole mesh.
    float shadowCastDistance = 0.0f;
    // Lies under other surfaces (a paved area under its roads and markings):
    // drawn after the rest of its program, so what lies on it is drawn
    // first and the pixels it hides are not shaded twice.
    bool underlay = false;
    bool receiveShadows = true;
    // Drawn into the sun's shadow map only, never seen: a simpler stand-in
    // that casts the shadow of detailed looks that cast none themselves.
    bool shadowOnly = false;
    // Drawn only in frames without a sun shadow map (quality levels without
    // shadows): a soft shadow under a car stands in for the sun's.
    bool withoutShadowMap = false;

    void onEnable() override;

private:
    friend class Renderer;
    bool registered_ = false;
};

}  // namespace cs
