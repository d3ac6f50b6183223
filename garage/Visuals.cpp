/*
 * Keeps the panel's state, the store and the car on show in step. isBody decides which material
 * set and which store keys the paint type and colour handlers use, and currMaterial is the
 * material being coloured. Handlers write the store before they call the car's VisualLoader or
 * CaliperRotator, because those calls carry no values. Opening the panel reads the stored choices
 * back and ends in body mode.
 */
#include "garage/Visuals.h"

#include "bridge/AdShow.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "garage/CaliperRotator.h"
#include "garage/Cars.h"
#include "garage/PaintMaterials.h"
#include "garage/VisualLoader.h"
#include "localisation/Language.h"
#include "store/PlayerValues.h"

#include <stdexcept>

namespace cs {

std::string Visuals::carName() const { return PlayerValues::getValue("CURRENTCAR"); }

VisualLoader* Visuals::loaderOfCarShown() const {
    // The showroom replaces its model when the player browses: follow it.
    SceneObject* car = cars && cars->currentCar ? cars->currentCar.get() : currentCar.get();
    if (!car) throw std::runtime_error("the paint panel has no car on show");
    VisualLoader* loader = car->getComponent<VisualLoader>();
    if (!loader) throw std::runtime_error("the car on show '" + car->name + "' has no VisualLoader");
    return loader;
}

// Takes the car from PlayerValues and not from the showroom reference that loaderOfCarShown
// prefers.
CaliperRotator* Visuals::rimsOfCarShown() const {
    SceneObject* car = PlayerValues::currentCarObject.get();
    if (!car) throw std::runtime_error("the paint panel has no car on show");
    CaliperRotator* rims = car->getComponent<CaliperRotator>();
    if (!rims) throw std::runtime_error("the car on show '" + car->name + "' has no CaliperRotator");
    return rims;
}

void Visuals::onEnable() {
    if (cars) currentCar = cars->currentCar;
    const std::string car = carName();
    currentRims = selectedRims = PlayerValues::elementInDataSet(car, "CURRENTRIMS");
    // isBody and currMaterial are set before the picker is touched, so that a colour change
    // reaching UpdateColor lands on the body material and the BODYCOLOR key.
    isBody = true;
    showRimsName();
    currMaterial = paintOf(bodySet(), PlayerValues::elementInDataSet(car, "PAINTTYPE"));
    picker->setColor(PlayerValues::paintInDataSet(car, "BODYCOLOR"));
    currMaterial->color = colorConverter(picker->getRGB());
    engine().log().info("Enabled");
    picker->RGBChanged();
    picker->SendChangedEvent();
    picker->UpdateScroller();
    selectBody();
}

// Switches the target first, then loads that target's stored colour into the picker; in the other
// order UpdateColor could write one target's colour under the other's key.
void Visuals::selectMode(bool body) {
    isBody = body;
    if (RimsIM) RimsIM->color = body ? open : selected;
    if (BodyIM) BodyIM->color = body ? selected : open;
    const std::string car = carName();
    currMaterial = body ? paintOf(bodySet(), PlayerValues::elementInDataSet(car, "PAINTTYPE"))
                        : paintOf(rimsSet(), PlayerValues::elementInDataSet(car, "RIMSPAINTTYPE"));
    picker->setColor(PlayerValues::paintInDataSet(car, body ? "BODYCOLOR" : "RIMSCOLOR"));
    picker->RGBChanged();
    picker->SendChangedEvent();
    picker->UpdateScroller();
    updateButtonColors(body);
}

void Visuals::selectBody() { selectMode(true); }
void Visuals::selectRims() { selectMode(false); }

void Visuals::updateButtonColors(bool body) {
    Image* images[4] = {MateIM.get(), GlossIM.get(), MetallicIM.get(), ChromeIM.get()};
    for (Image* i : images) {
        if (i) i->color = open;
    }
    const int32_t type = PlayerValues::elementInDataSet(carName(), body ? "PAINTTYPE" : "RIMSPAINTTYPE");
    // The type indexes the images in the same order as bodySet and rimsSet: 0 mate, 1 gloss, 2
    // metallic, 3 chrome. Any other value leaves all four unhighlighted.
    if (type >= 0 && type < 4 && images[type]) images[type]->color = selected;
}

void Visuals::selectPaint(int32_t type) {
    currMaterial = paintOf(isBody ? bodySet() : rimsSet(), type);
    // The type has to be stored before UpdateVisuals runs, since the VisualLoader reads PAINTTYPE
    // back from the store.
    PlayerValues::replaceElementInDataSet(carName(), isBody ? "PAINTTYPE" : "RIMSPAINTTYPE", decimalText(type));
    loaderOfCarShown()->UpdateVisuals();
    rimsOfCarShown()->UpdateRimsColor();
    Image* images[4] = {MateIM.get(), GlossIM.get(), MetallicIM.get(), ChromeIM.get()};
    for (int i = 0; i < 4; ++i) {
        if (images[i]) images[i]->color = i == type ? selected : open;
    }
}

void Visuals::UpdateColor() {
    const std::string text = picker->getRGB();
    // The text is parsed before it is stored, so one that stops the parser with an error never
    // reaches the store.
    const Color color = colorConverter(text);
    if (currMaterial) currMaterial->color = color;
    PlayerValues::replaceElementInDataSet(carName(), isBody ? "BODYCOLOR" : "RIMSCOLOR", text);
    // In body mode the change goes through currMaterial alone, without a call to the VisualLoader.
    if (!isBody) rimsOfCarShown()->UpdateRimsColor();
    engine().log().info(text + "From color update");
}

void Visuals::nextRims() {
    // The ad moment comes first, also at the end of the range.
    bridge::AdShow::AdCom();
    // Models are numbered from 0, so with 16 rims browsing stops at 15.
    if (selectedRims >= countOfRims - 1) return;
    selectedRims += 1;
    PlayerValues::replaceElementInDataSet(carName(), "CURRENTRIMS", decimalText(selectedRims));
    showRimsName();
    rimsOfCarShown()->UpdateRims();
}

void Visuals::previousRims() {
    bridge::AdShow::AdCom();
    if (selectedRims <= 0) return;
    selectedRims -= 1;
    PlayerValues::replaceElementInDataSet(carName(), "CURRENTRIMS", decimalText(selectedRims));
    showRimsName();
    rimsOfCarShown()->UpdateRims();
}

// Browsing has already stored selectedRims; this brings currentRims level with it, which next and
// previous leave alone.
void Visuals::selectRimsModel() {
    currentRims = selectedRims;
    PlayerValues::replaceElementInDataSet(carName(), "CURRENTRIMS", decimalText(currentRims));
}

// Model 2 of 16 reads "3 / 16", with its name and two spaces in front when rimNames has an entry
// for it. A shorter name list is therefore allowed and leaves just the numbers.
void Visuals::showRimsName() {
    TextLabel* label = rimsName.get();
    if (!label) return;
    std::string name = std::to_string(selectedRims + 1) + " / " + std::to_string(countOfRims);
    if (selectedRims >= 0 && static_cast<std::size_t>(selectedRims) < rimNames.size()) {
        const auto& n = rimNames[static_cast<std::size_t>(selectedRims)];
        name = (LanguageManager::mLanguage == Language::Chinese ? n.second : n.first) + "  " + name;
    }
    label->setText(name);
}

}  // namespace cs
