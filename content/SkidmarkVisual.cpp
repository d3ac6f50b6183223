#include "content/SkidmarkVisual.h"

#include "engine/core/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "vehicle/VHX_Skidmarks.h"

#include <algorithm>

namespace cs {

void SkidmarkVisual::awake() {
    mesh_ = std::make_shared<Mesh>();
    mesh_->name = "Skidmarks";
    auto& r = object().addComponent<MeshRenderer>();
    r.mesh = mesh_;
    // Below 1 alpha draws blended, so the vertex alpha fades weak marks.
    r.material = Material::create({0.04f, 0.04f, 0.045f, 0.9f});
}

void SkidmarkVisual::lateUpdate() {
    VHX_Skidmarks* marks = object().getComponent<VHX_Skidmarks>();
    if (!marks || !marks->updated) return;
    marks->updated = false;
    mesh_->vertices.clear();
    mesh_->indices.clear();
    const int count = marks->sectionCount();
    for (int i = 0; i < count; ++i) {
        const VHX_Skidmarks::Section& s = marks->section(i);
        if (s.lastIndex < 0 || s.lastIndex >= count) continue;
        const VHX_Skidmarks::Section& prev = marks->section(s.lastIndex);
        auto alpha = [](float intensity) {
            return static_cast<uint8_t>(std::clamp(intensity, 0.0f, 1.0f) * 255.0f);
        };
        const uint32_t base = static_cast<uint32_t>(mesh_->vertices.size());
        for (auto [p, a] : {std::pair{prev.positionLeft, alpha(prev.intensity)},
                            {prev.positionRight, alpha(prev.intensity)},
                            {s.positionLeft, alpha(s.intensity)},
                            {s.positionRight, alpha(s.intensity)}}) {
            Vertex v;
            v.position = p;
            v.normal = s.normal;
            v.color = {255, 255, 255, a};
            mesh_->vertices.push_back(v);
        }
        // Both windings, so the strip shows whichever way the car went.
        for (uint32_t idx : {0u, 2u, 1u, 1u, 2u, 3u, 0u, 1u, 2u, 1u, 3u, 2u}) mesh_->indices.push_back(base + idx);
    }
    mesh_->changed();
}

void registerSkidmarkTemplate(Engine& engine, const std::string& name) {
    engine.resources().registerTemplate(name, "Skidmarks", [](SceneObject& root) {
        root.addComponent<VHX_Skidmarks>();
        root.addComponent<SkidmarkVisual>();
    });
}

}  // namespace cs
