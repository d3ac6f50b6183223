#pragma once
// Makes a car model visible: on awake it finds the model's parts under its
// object and gives each a mesh renderer.
//
//   Body/Chassis with measures              the body made from them (paint),
//                                          with Glass and Trim children; two
//                                          levels of detail, chosen by the
//                                          car's size on screen
//   Body/Chassis, Body/Cabin, Body/Spoiler  without measures: rounded boxes
//                                          the size of each part's
//                                          localScale in the body material
//                                          (the cabin narrows to the roof and
//                                          gets a band of glass, the chassis
//                                          gets lamps and a grille)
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

#include <array>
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

    // Level of detail of a body made from measures: the far meshes (about
    // half the triangles) are drawn while the car is shorter on screen than
    // this many pixels, the near ones again once it is longer than that by a
    // quarter, so a car at the switch distance does not flicker between them.
    float farBelowPixels = 150.0f;
    // -1 picks the level from the camera every frame; 0 (near) or 1 (far)
    // holds it there.
    int forcedDetail = -1;

    void awake() override;
    void lateUpdate() override;
    // Makes the meshes again from the parts as they are now (after a part
    // changed size, or the wheel size changed).
    void rebuild();
    // The level drawn now: 0 near, 1 far.
    int detail() const { return detail_; }
    // The car's length on screen in pixels seen from the main camera, or 0
    // without one.
    float screenLength() const;

    // The materials, made on awake; null before.
    const std::shared_ptr<Material>& bodyMaterial() const { return body_; }
    const std::shared_ptr<Material>& tyreMaterial() const { return tyre_; }
    const std::shared_ptr<Material>& glassMaterial() const { return glass_; }

private:
    // The meshes of one level; empty without measures.
    struct Level {
        std::shared_ptr<Mesh> paint, glass, trim, tyre;
    };
    void show(int detail);

    std::shared_ptr<Material> body_, tyre_, glass_, trim_;
    std::array<Level, 2> levels_;
    int detail_ = 0;
};

}  // namespace cs
