#include "garage/PartData.h"

#include "engine/audio/AudioSystem.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/Parts.h"
#include "localisation/GameTexts.h"
#include "store/PlayerValues.h"

#include <stdexcept>
#include <string_view>

namespace cs {

namespace {

// The name of a stage 0..3 in the current language.
std::string stageName(int32_t stage) {
    if (stage < 0 || stage > 3) throw std::out_of_range("stage " + std::to_string(stage) + " is not 0 to 3");
    return localized("stage." + std::to_string(stage));
}

}  // namespace

void PartData::awake() { UpdateAll(); }

std::string PartData::carName() const { return PlayerValues::getValue("CURRENTCAR"); }

Parts& PartData::panel() {
    Parts* p = parts->getComponent<Parts>();
    if (!p) throw std::runtime_error("the upgrade row '" + object().path() + "' is not under a Parts panel");
    return *p;
}

int32_t PartData::priceOf(int32_t stage) const { return prices.at(static_cast<std::size_t>(stage)); }

void PartData::storeStage(const std::string& element, int32_t stage) {
    PlayerValues::replaceElementInDataSet(carName(), element, decimalText(stage));
}

void PartData::updateData() {
    std::string car = carName();
    maxStage_ = PlayerValues::elementInDataSet(car, partName + "MAX");
    currStage_ = PlayerValues::elementInDataSet(car, partName);
}

void PartData::UpdateAll() {
    partName = object().name;
    updateData();
    selectedStage_ = currStage_;
    updateStageText();
    buttonCantBuy->setActive(false);
    buttonCanBuy->setActive(false);
    Transform* parent = transform().parent();
    parts = parent ? &parent->object() : nullptr;
    panel().updatePlayerMoney();
}

void PartData::updateStageText() {
    TextLabel* label = stageText->getComponent<TextLabel>();
    if (!label) throw std::runtime_error("the stage text '" + stageText->path() + "' has no text label");
    label->setText(std::string(stageName(selectedStage_)));
}

void PartData::upStage() {
    updateData();
    if (currStage_ < maxStage_) {
        // A higher stage is owned: step up to it for free.
        ++currStage_;
        selectedStage_ = currStage_;
        storeStage(partName, currStage_);
        bought();
    } else if (maxStage_ < 3) {
        // Browse toward the stages not bought yet.
        if (selectedStage_ < 3) ++selectedStage_;
        updateStageText();
        if (priceOf(selectedStage_) > PlayerValues::playerMoney()) {
            notEnoughMoney();
        } else {
            enoughMoney();
        }
    }
    panel().updatePlayerMoney();
    updateStageText();
    cars->updateCar();
}

void PartData::downStage() {
    updateData();
    if (selectedStage_ > 0) {
        --selectedStage_;
        if (selectedStage_ > maxStage_) {
            // Still browsing stages not bought.
            if (priceOf(selectedStage_) > PlayerValues::playerMoney()) {
                notEnoughMoney();
            } else {
                enoughMoney();
            }
        } else {
            // An owned stage: in use at once, for free.
            currStage_ = selectedStage_;
            storeStage(partName, currStage_);
            bought();
        }
    }
    updateStageText();
    std::string price = decimalText(priceOf(selectedStage_));
    changeTextInButton(*buttonCanBuy, price);
    changeTextInButton(*buttonCantBuy, price);
    cars->updateCar();
}

void PartData::buyUpgrade() {
    updateData();
    // The buttons can be stale: the current car may have changed, or the money
    // dropped, since the stage was browsed. Buy only a stage above the highest
    // one bought, with the money for it, so a stage bought is never lowered and
    // the money never goes below zero here.
    if (selectedStage_ <= maxStage_) {
        UpdateAll();
        return;
    }
    int32_t price = priceOf(selectedStage_);
    if (price > PlayerValues::playerMoney()) {
        notEnoughMoney();
        return;
    }
    {
        // Money, highest stage and stage in use change together or not at all.
        Preferences::Transaction purchase(engine().prefs());
        PlayerValues::spendMoney(price);
        storeStage(partName + "MAX", selectedStage_);
        storeStage(partName, selectedStage_);
        purchase.commit();
    }
    if (AudioSystem* audio = engine().findSystem<AudioSystem>()) audio->play(UiSound::Purchase);
    bought();
    panel().updatePlayerMoney();
    updateData();
    panel().updateButtons();
}

void PartData::updateEnoughMoney() {
    if (selectedStage_ <= currStage_) return;
    if (priceOf(selectedStage_) > PlayerValues::playerMoney()) {
        notEnoughMoney();
    } else {
        enoughMoney();
    }
}

void PartData::enoughMoney() {
    buttonCantBuy->setActive(false);
    buttonCanBuy->setActive(true);
    changeTextInButton(*buttonCanBuy, decimalText(priceOf(selectedStage_)));
}

void PartData::notEnoughMoney() {
    buttonCantBuy->setActive(true);
    changeTextInButton(*buttonCantBuy, decimalText(priceOf(selectedStage_)));
    buttonCanBuy->setActive(false);
}

void PartData::bought() {
    buttonCantBuy->setActive(false);
    buttonCanBuy->setActive(false);
}

void PartData::changeTextInButton(SceneObject& button, const std::string& text) {
    for (Transform* child : button.transform().children()) {
        if (child->object().name != "Price") continue;
        TextLabel* label = child->object().getComponent<TextLabel>();
        if (!label) throw std::runtime_error("the price '" + child->object().path() + "' has no text label");
        label->setText(text);
        return;
    }
}

}  // namespace cs
