#include "garage/Cars.h"

#include "bridge/AdShow.h"
#include "engine/audio/AudioSystem.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/ui/TextLabel.h"
#include "localisation/GameTexts.h"
#include "store/PlayerValues.h"
#include "vehicle/ShowroomRefresh.h"

#include <algorithm>
#include <stdexcept>

namespace cs {

void Cars::start() { carPlacer(); }

void Cars::onEnable() {
    // On a first start the showroom is enabled before the garage start-up has
    // made the save; the start-up shows the money once it exists.
    if (!engine().prefs().hasKey(PlayerValues::scramble("PLAYERMONEY"))) return;
    updatePlayerMoney();
}

void Cars::showCarAt(int32_t index) {
    const std::string& code = carNames.at(static_cast<std::size_t>(index));
    Transform& place = carPlace->transform();
    currentCar = engine().instantiate("MENUCARS/" + code, place.position(), place.rotation());
    PlayerValues::currentCarObject = currentCar;
}

void Cars::carPlacer() {
    if (SceneObject* old = currentCar.get()) old->destroy();
    std::string code = PlayerValues::getValue("CURRENTCAR");
    auto it = std::find(carNames.begin(), carNames.end(), code);
    if (it == carNames.end()) {
        throw std::runtime_error("the current car \"" + code + "\" is not in the showroom list");
    }
    indexOfCar_ = static_cast<int32_t>(it - carNames.begin());
    showCarAt(indexOfCar_);
    updateButtons();
    updatePlayerMoney();
}

void Cars::updatePlayerMoney() { cash->setText(decimalText(PlayerValues::playerMoney())); }

void Cars::updateButtons() {
    const std::string& code = carNames.at(static_cast<std::size_t>(indexOfCar_));
    if (PlayerValues::isCarBought(code)) {
        selectCar->setActive(true);
        bool isCurrent = code == PlayerValues::getValue("CURRENTCAR");
        selected->setText(localized(isCurrent ? "showroom.selected" : "showroom.select"));
        canBuy->setActive(false);
        cantBuy->setActive(false);
    } else {
        int32_t price = carPrices.at(static_cast<std::size_t>(indexOfCar_));
        int32_t money = PlayerValues::playerMoney();
        selectCar->setActive(false);
        if (price > money) {
            canBuy->setActive(false);
            cantBuy->setActive(true);
            cantBuyText->setText(decimalText(price));
        } else {
            canBuy->setActive(true);
            canBuyText->setText(decimalText(price));
            cantBuy->setActive(false);
        }
    }
    updatePlayerMoney();
}

void Cars::nextCarReplacer() {
    // The ad moment comes first, also at the end of the list.
    bridge::AdShow::AdCom();
    if (indexOfCar_ < static_cast<int32_t>(carNames.size()) - 1) {
        if (SceneObject* old = currentCar.get()) old->destroy();
        ++indexOfCar_;
        showCarAt(indexOfCar_);
        updateButtons();
    }
    updatePlayerMoney();
}

void Cars::previousCarReplacer() {
    bridge::AdShow::AdCom();
    if (indexOfCar_ > 0) {
        if (SceneObject* old = currentCar.get()) old->destroy();
        --indexOfCar_;
        showCarAt(indexOfCar_);
        updateButtons();
    }
    updatePlayerMoney();
}

void Cars::selectCarFunc() {
    PlayerValues::setValue("CURRENTCAR", carNames.at(static_cast<std::size_t>(indexOfCar_)));
    updateButtons();
}

void Cars::buyCar() {
    const std::string& code = carNames.at(static_cast<std::size_t>(indexOfCar_));
    // Spend, mark owned and select as one unit: a failure on the way leaves
    // the money untouched and the car not owned.
    {
        Preferences::Transaction purchase(engine().prefs());
        PlayerValues::spendMoney(carPrices.at(static_cast<std::size_t>(indexOfCar_)));
        PlayerValues::addCar(code);
        PlayerValues::setValue("CURRENTCAR", code);
        purchase.commit();
    }
    if (AudioSystem* audio = engine().findSystem<AudioSystem>()) audio->play(UiSound::Purchase);
    updateButtons();
    updatePlayerMoney();
}

void Cars::testDriveCar() {
    const std::string& code = carNames.at(static_cast<std::size_t>(indexOfCar_));
    Preferences& prefs = engine().prefs();
    prefs.setString("TestCar", code);
    // The marker is set only when the test track can be opened, so a refused
    // load cannot leave the next normal track start driving the test car.
    if (!engine().scenes().hasScene(testDriveScene)) {
        engine().log().warning("Test drive of " + code + " recorded; the track '" + testDriveScene +
                               "' is not available");
        return;
    }
    prefs.setInt("TestDrive", 43);
    prefs.setInt("MULT", 1);
    engine().scenes().loadScene(testDriveScene);
}

void Cars::updateCar() { updateCarModel(*currentCar); }

}  // namespace cs
