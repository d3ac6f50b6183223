#pragma once
// The garage's panels and the menu buttons that open them.

#include "content/RimCatalogue.h"
#include "content/TrackCatalogue.h"

#include <functional>
#include <string>
#include <vector>

namespace cs {

class Cars;
class QuitDialog;
class SceneObject;

// The game's store pages (data/links.json).
struct StoreLinks {
    std::string playMarket;
    std::string appStore;
};

// Builds under the garage canvas, in the 1366 x 768 reference frame:
//   "Menu" (left side): "UpgradesButton", "TuningButton", "RaceButton" and
//   "OptionsButton", each showing its panel and hiding the others;
//   "Upgrades" (right side, hidden): the money and the five part rows;
//   "Tuning" (right side, hidden): the nine tuning sliders with their labels;
//   "Race" (middle, hidden): the window "Tracks" onto the draggable "Strip"
//   of ten track cards ("Race/Tracks/Strip/DriftTrack", ...; the cards
//   outside the window are clipped away), "Chosen" and the "Start" button,
//   which shows "Loading" over the screen while the track loads;
//   "Options" (right side, hidden): gearbox, quality, volume, tilt, store pages.
// Each panel has a "Close" button.
//   "Paint" (right of the car, hidden): see content/PaintPanel.h, opened by
//   the menu's "PaintButton".
// The race panel's cards come from the track catalogue.
void buildGaragePanels(SceneObject& canvas, Cars& showroom, const StoreLinks& storeLinks = {},
                       const std::vector<RimModel>& rims = {}, const std::vector<TrackCard>& tracks = {});

// The exit flow under a canvas ("Quit"): the window's close button and the
// exit flow go through it to the host's quit dialog.
QuitDialog& buildQuitDialog(SceneObject& canvas);

// The controls help ("ControlsHelp", hidden): the keys and the gamepad's
// buttons side by side in the middle of the screen; its "Close" button calls
// close. Only that button takes presses.
SceneObject& buildControlsHelp(SceneObject& canvas, std::function<void()> close);

}  // namespace cs
