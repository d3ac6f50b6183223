/*
 * Switches panel objects on and off, telling the ad bridge first where a panel marks an ad moment,
 * and rewrites the current car's label on a timer.
 */
#include "garage/Panels.h"

#include "bridge/AdShow.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/TextLabel.h"
#include "localisation/GameTexts.h"
#include "store/PlayerValues.h"

namespace cs {

void MainPanel::ShowPanel() { object().setActive(true); }
void MainPanel::HidePanel() { object().setActive(false); }

void OtherPanel::ShowPanel() {
    bridge::AdShow::AdCom();
    object().setActive(true);
}

void OtherPanel::HidePanel() {
    bridge::AdShow::AdHome();
    object().setActive(false);
}

void RacePanel::ShowPanel() {
    bridge::AdShow::AdLevelChoose();
    object().setActive(true);
}

void RacePanel::HidePanel() {
    bridge::AdShow::AdHome();
    object().setActive(false);
}

void CurrentCarLabel::update() {
    // A selection in the showroom changes the current car while the panel is open.
    sinceRefresh_ += engine().time().unscaledDeltaTime;
    // Unscaled time keeps this running when game time is slowed or stopped.
    if (sinceRefresh_ >= 0.25f) refresh();
}

void CurrentCarLabel::refresh() {
    // Reset here, so a refresh from onEnable also restarts the quarter-second wait.
    sinceRefresh_ = 0.0f;
    if (label) label->setText(localized("panel.car") + PlayerValues::getValue("CURRENTCAR"));
}

}  // namespace cs
