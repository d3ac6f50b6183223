#include "garage/Parts.h"

#include "engine/ui/TextLabel.h"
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

void Parts::updatePlayerMoney() { cash->setText(decimalText(PlayerValues::playerMoney())); }

void Parts::updateButtons() {
    engine->updateEnoughMoney();
    turbo->updateEnoughMoney();
    gearbox->updateEnoughMoney();
    brakes->updateEnoughMoney();
    weight->updateEnoughMoney();
}

}  // namespace cs
