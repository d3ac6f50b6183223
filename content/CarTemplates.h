#pragma once
// The showroom templates "MENUCARS/" + code, built from the catalogue.

#include "content/CarCatalogue.h"
#include "content/RimCatalogue.h"
#include "engine/render/CarBodyShape.h"

#include <functional>
#include <vector>

namespace cs {

class Engine;
class SceneObject;
class VHX_CarControllerV3;

// Registers "MENUCARS/" + code (the showroom models) and "CARS/" + code (the
// cars driven on the tracks) for every catalogue entry, each painted and
// fitted with rims from the store; and for every car its rim models
// "RIMS/" + code + "/" + index and its brake caliper "CALIPERS/" + code.
void registerCarTemplates(Engine& engine, const std::vector<CarEntry>& cars, const std::vector<RimModel>& rims);

// Gives a built car its paint and rims from the store: a VisualLoader over
// the body parts and a CaliperRotator over the wheels, with the shared
// paint materials and the car's rim and caliper templates.
void fitPaintAndRims(SceneObject& root, const CarEntry& row, std::size_t rimCount);

// The body's measures of a catalogue entry.
CarBodyMeasures bodyMeasuresOf(const CarEntry& row);

// Builds a car's model under root: body parts by style, the four wheels
// "FL", "FR", "RL", "RR" under "Wheels" (tyres; rims come from fitPaintAndRims),
// the centre-of-mass marker "COM" and the camera anchors.
void buildCarModel(SceneObject& root, const CarEntry& row);

// Builds a driving car under root from its catalogue entry: the model, a box
// collider on the chassis, a rigid body, four wheel mounts "WheelColliders/FL"..
// each with WheelPhysics and VHX_WheelCollider, and the controller with the
// entry's base values. Call inside a build scope; configure runs before
// anything wakes.
VHX_CarControllerV3& buildDrivingCar(SceneObject& root, const CarEntry& entry,
                                     const std::function<void(VHX_CarControllerV3&)>& configure = {});

}  // namespace cs
