#pragma once
// On a car template: paints the car's body parts with the stored body paint
// (paint type and colour of its own car code) when the car is created, at
// every enable, and when the paint panel asks.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/Material.h"

#include <memory>
#include <string>
#include <vector>

namespace cs {

class SceneObject;

class VisualLoader : public Component {
public:
    std::shared_ptr<Material> bodyMATE, bodyGLOSS, bodyMETALLIC, bodyCHROME;
    std::string thisCarName;
    // The objects whose mesh renderers carry the body paint.
    std::vector<Ref<SceneObject>> bodyParts;
    std::shared_ptr<Material> currMaterial;

    void awake() override { UpdateVisuals(); }
    void onEnable() override { UpdateVisuals(); }

    // A stored paint type outside 0..3 or an unreadable colour text stops
    // it (with an error) before any part changes.
    void UpdateVisuals();
};

}  // namespace cs
