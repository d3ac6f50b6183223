#pragma once
// Makes a car model visible: on awake it finds the model's parts under its
// object and gives each a mesh renderer.
//
//   Body/Chassis, Body/Cabin, Body/Spoiler  rounded boxes the size of the
//                                          part's localScale, in the body
//                                          material (the cabin narrows to the
//                                          roof and gets a band of glass, the
//                                          chassis gets lamps and a grille)
//   Wheels/<name>                           a tyre (the rims are the car's
//                                          own parts, fitted on the wheels)
//
// Attach it to the root of a model after the parts are built (in a template
// build the awake runs when the build ends, so fields set after addComponent
// are in place):
//
//   auto& visual = root.addComponent<cs::CarBodyVisual>();
//   visual.bodyColor = {0.75f, 0.05f, 0.05f, 1.0f};
//
// Repainting later: change bodyMaterial()->color (shared by every body part),
// or give the parts' renderers another material (a rebuild keeps it).

#include "engine/core/Component.h"
#include "engine/render/CarBodyShape.h"
#include "engine/render/Material.h"

#include <glm/vec4.hpp>

#include <memory>
#include <optional>

namespace cs {

class CarBodyVisual : public Component {
public:
    glm::vec4 bodyColor{0.72f, 0.06f, 0.05f, 1.0f};  // display colour of the paint
    Finish bodyFinish = Finish::Gloss;
    // Metres; 0 takes the wheel's height above the model's origin (where the
    // car templates place a wheel's centre).
    float wheelRadius = 0.0f;
    // Metres; 0 gives 0.7 of the radius.
    float tyreWidth = 0.0f;
    // When given, Body/Chassis shows the whole body made from these measures
    // (paint, with "Glass" and "Trim" children); its localScale and position
    // stay the collider's box.
    std::optional<CarBodyMeasures> measures;

    void awake() override;
    // Makes the meshes again from the parts as they are now (after a part
    // changed size, or the wheel size changed).
    void rebuild();

    // The materials, made on awake; null before.
    const std::shared_ptr<Material>& bodyMaterial() const { return body_; }
    const std::shared_ptr<Material>& tyreMaterial() const { return tyre_; }
    const std::shared_ptr<Material>& glassMaterial() const { return glass_; }

private:
    std::shared_ptr<Material> body_, tyre_, glass_, trim_;
};

}  // namespace cs
