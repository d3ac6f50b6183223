#pragma once
// Draws the skid marks the wheels record: one strip of quads per run of
// sections, darker where the slide was harder, rebuilt when marks change.

#include "engine/core/Component.h"

#include <memory>

namespace cs {

class Mesh;

class SkidmarkVisual : public Component {
public:
    void awake() override;
    void lateUpdate() override;

private:
    std::shared_ptr<Mesh> mesh_;
};

// Registers the skid-mark manager template under name: the manager and its look.
void registerSkidmarkTemplate(class Engine& engine, const std::string& name);

}  // namespace cs
