#include "content/SkidmarkVisual.h"

#include "engine/core/Engine.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "vehicle/VHX_Skidmarks.h"

#include <algorithm>

namespace cs {

namespace {

uint8_t alpha(float intensity) { return static_cast<uint8_t>(std::clamp(intensity, 0.0f, 1.0f) * 255.0f); }

}  // namespace

void SkidmarkVisual::awake() {
    mesh_ = std::make_shared<Mesh>();
    mesh_->name = "Skidmarks";
    auto& r = object().addComponent<MeshRenderer>();
    r.mesh = mesh_;
    // Below 1 alpha draws blended, so the vertex alpha fades weak marks.
    r.material = Material::create({0.04f, 0.04f, 0.045f, 0.9f});
    // Near black whatever the light: drawn unlit, which spares the lit
    // program's shading where a donut lays mark over mark.
    r.material->unlit = true;
    marks_.reset(object().getComponent<VHX_Skidmarks>());
}

// Slot index: the quad from the section before it to this one, or four
// transparent vertices on the section when it starts a strip.
void SkidmarkVisual::writeSlot(const VHX_Skidmarks& marks, int index) {
    const VHX_Skidmarks::Section& s = marks.section(index);
    Vertex* v = &mesh_->vertices[static_cast<std::size_t>(index) * 4];
    const bool joined = s.lastIndex >= 0 && s.lastIndex < marks.sectionCount();
    const VHX_Skidmarks::Section& prev = joined ? marks.section(s.lastIndex) : s;
    const glm::vec3 corners[4] = {prev.positionLeft, prev.positionRight, s.positionLeft, s.positionRight};
    const uint8_t a[4] = {alpha(prev.intensity), alpha(prev.intensity), alpha(s.intensity), alpha(s.intensity)};
    for (int k = 0; k < 4; ++k) {
        v[k].position = joined ? corners[k] : s.position;
        v[k].normal = s.normal;
        v[k].color = {255, 255, 255, joined ? a[k] : uint8_t{0}};
    }
}

void SkidmarkVisual::lateUpdate() {
    if (!marks_) marks_.reset(object().getComponent<VHX_Skidmarks>());
    VHX_Skidmarks* marks = marks_.get();
    if (!marks || !marks->updated) return;
    const Renderer* renderer = engine().findSystem<Renderer>();
    if (!renderer || !renderer->hasContext()) return;

    const int count = marks->sectionCount();
    const auto& changed = marks->changedSections();
    if (count > slots_) {
        // More slots: the new ones start as transparent points on the first
        // section (not at the origin, which would stretch the bounds), and
        // the mesh is uploaded whole.
        const int slots = std::min(VHX_Skidmarks::kMaxMarks, (count + kSlotBlock - 1) / kSlotBlock * kSlotBlock);
        Vertex filler;
        filler.position = marks->section(0).position;
        filler.color = {255, 255, 255, 0};
        mesh_->vertices.resize(static_cast<std::size_t>(slots) * 4, filler);
        // Both windings, so the strip shows whichever way the car went.
        for (int i = slots_; i < slots; ++i) {
            const uint32_t base = static_cast<uint32_t>(i) * 4;
            for (uint32_t idx : {0u, 2u, 1u, 1u, 2u, 3u, 0u, 1u, 2u, 1u, 3u, 2u}) mesh_->indices.push_back(base + idx);
        }
        slots_ = slots;
        for (int i = 0; i < count; ++i) {
            if (changed.test(static_cast<std::size_t>(i))) writeSlot(*marks, i);
        }
        mesh_->changed();
    } else {
        // Rewrite the changed slots, one upload range per run of them.
        int runStart = -1;
        for (int i = 0; i <= count; ++i) {
            const bool dirty = i < count && changed.test(static_cast<std::size_t>(i));
            if (dirty) {
                writeSlot(*marks, i);
                if (runStart < 0) runStart = i;
            } else if (runStart >= 0) {
                mesh_->changedVertices(static_cast<std::size_t>(runStart) * 4,
                                       static_cast<std::size_t>(i - runStart) * 4);
                runStart = -1;
            }
        }
    }
    marks->clearChanges();
}

void registerSkidmarkTemplate(Engine& engine, const std::string& name) {
    engine.resources().registerTemplate(name, "Skidmarks", [](SceneObject& root) {
        root.addComponent<VHX_Skidmarks>();
        root.addComponent<SkidmarkVisual>();
    });
}

}  // namespace cs
