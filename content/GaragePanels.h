#pragma once
// The garage's upgrades and tuning panels and the menu buttons that open them.

namespace cs {

class Cars;
class SceneObject;

// Builds under the garage canvas, in the 1366 x 768 reference frame:
//   "Menu" (left side): "UpgradesButton" and "TuningButton", each showing its
//   panel and hiding the other;
//   "Upgrades" (right side, hidden): the money and the five part rows;
//   "Tuning" (right side, hidden): the nine tuning sliders with their labels.
// Each panel has a "Close" button.
void buildGaragePanels(SceneObject& canvas, Cars& showroom);

}  // namespace cs
