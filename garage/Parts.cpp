/*
 * Relays the panel's opening and its purchases to the five rows, and copies the stored money into
 * its own label and the showroom's. All five row references have to be bound before the panel is
 * enabled.
 */
#include "garage/Parts.h"

#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/PartData.h"
#include "store/PlayerValues.h"

namespace cs {

void Parts::onEnable() {
    engine->UpdateAll();
    turbo->UpdateAll();
    gearbox->UpdateAll();
    brakes->UpdateAll();
    weight->UpdateAll();
}

void Parts::updatePlayerMoney() {
    cash->setText(decimalText(PlayerValues::playerMoney()));
    // The showroom's money box shows the new money at once too.
    if (cars && cars->cash) cars->updatePlayerMoney();
}

void Parts::updateButtons() {
    engine->updateEnoughMoney();
    turbo->updateEnoughMoney();
    gearbox->updateEnoughMoney();
    brakes->updateEnoughMoney();
    weight->updateEnoughMoney();
}

}  // namespace cs
