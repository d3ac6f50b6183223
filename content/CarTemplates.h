#pragma once
// The showroom templates "MENUCARS/" + code, built from the catalogue.

#include "content/CarCatalogue.h"

#include <vector>

namespace cs {

class Engine;
class SceneObject;

void registerShowroomTemplates(Engine& engine, const std::vector<CarSpec>& cars);

// Builds a car's model under root: body parts by style, the four wheels
// "FL", "FR", "RL", "RR" under "Wheels" (each with rim and caliper holders),
// the centre-of-mass marker "COM" and the camera anchors.
void buildCarModel(SceneObject& root, const CarSpec& spec);

}  // namespace cs
