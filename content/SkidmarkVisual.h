#pragma once
// Draws the skid marks the wheels record: one quad per section joined to the
// one before it, darker where the slide was harder. Each section of the ring
// owns a fixed slot of four vertices, so a new section rewrites only its slot
// (and the slot of a strip it cut) and only that range is uploaded. Nothing
// is built while no renderer draws (headless runs); the changes wait.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <memory>

namespace cs {

class Mesh;
class VHX_Skidmarks;

class SkidmarkVisual : public Component {
public:
    // Slots are added this many at a time as the ring fills, so that the
    // mesh is resized (and uploaded whole) only a few times.
    static constexpr int kSlotBlock = 256;

    void awake() override;
    void lateUpdate() override;

private:
    void writeSlot(const VHX_Skidmarks& marks, int index);

    std::shared_ptr<Mesh> mesh_;
    Ref<VHX_Skidmarks> marks_;
    int slots_ = 0;
};

// Registers the skid-mark manager template under name: the manager and its look.
void registerSkidmarkTemplate(class Engine& engine, const std::string& name);

}  // namespace cs
