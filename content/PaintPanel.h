#pragma once
// The garage's paint panel "Paint" (right of the car, hidden until opened):
// "Body" and "Rims" modes, the four finishes "Matte", "Gloss", "Metallic",
// "Chrome", the colour picker ("SaturationValue" box, "Hue", "Red",
// "Green" and "Blue" sliders over their gradients, "Swatch", the "Hex"
// field, kept colours under "Presets"), the rim arrows "PreviousRims" and
// "NextRims" with "RimsName", and "Close".

#include "content/RimCatalogue.h"

#include <vector>

namespace cs {

class Cars;
class OtherPanel;
class SceneObject;

OtherPanel& buildPaintPanel(SceneObject& canvas, Cars& showroom, const std::vector<RimModel>& rims);

}  // namespace cs
