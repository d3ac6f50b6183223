#pragma once
// One row of the upgrades panel: a part of the current car (its scene object
// is named after the part's element: "ENGINE", "TURBO", "TRANSMISSION",
// "BRAKES" or "WEIGHT") with the stage name, an up and a down arrow, and a buy
// or too-expensive button showing the price of the stage shown.
//
// Stages up to the highest one bought switch freely both ways; above it the up
// arrow only browses, and buying pays the price of the stage shown alone.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <array>
#include <cstdint>
#include <string>

namespace cs {

class Cars;
class Parts;
class SceneObject;

class PartData : public Component {
public:
    // The element edited; the row's object name, taken at every reload.
    std::string partName;
    // Price of stages 0 to 3.
    std::array<int32_t, 4> prices{0, 1000, 4000, 12000};
    // Each button has a direct child "Price" with a text label.
    Ref<SceneObject> buttonCanBuy;
    Ref<SceneObject> buttonCantBuy;
    Ref<SceneObject> stageText;  // carries the label with the stage name
    Ref<SceneObject> parts;      // the row's parent, with the Parts panel; set on reload
    Ref<Cars> cars;              // the showroom, for updateCar

    // Loads the row when it is first woken.
    void awake() override;

    // Reloads the row from the store: the stage in use is shown, both buttons hidden.
    void UpdateAll();
    // Reads the highest stage bought and the stage in use of the current car.
    void updateData();
    std::string carName() const;

    // Handlers of the arrows and the buy button.
    void upStage();
    void downStage();
    void buyUpgrade();

    void updateStageText();
    // Re-tests whether a browsed stage is still affordable.
    void updateEnoughMoney();
    void enoughMoney();
    void notEnoughMoney();
    // Hides both buttons.
    void bought();
    // Writes text into the first direct child named "Price" of button.
    void changeTextInButton(SceneObject& button, const std::string& text);

private:
    Parts& panel();
    int32_t priceOf(int32_t stage) const;
    void storeStage(const std::string& element, int32_t stage);

    int32_t maxStage_ = 0;       // highest stage bought
    int32_t currStage_ = 0;      // stage in use
    int32_t selectedStage_ = 0;  // stage shown
};

}  // namespace cs
