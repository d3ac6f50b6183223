#pragma once
// The showroom: one car model on the turntable spot; the player steps through
// the car list, buys the car shown when the money suffices, selects an owned
// car as the current car, and can take the car shown for a test drive.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cs {

class SceneObject;
class TextLabel;

class Cars : public Component {
public:
    // Scene data and state, in declaration order.
    Ref<SceneObject> carPlace;    // where the model stands
    Ref<SceneObject> currentCar;  // the model shown now
    Ref<SceneObject> canBuy;      // buy group: not owned, affordable
    Ref<SceneObject> cantBuy;     // too-expensive group
    Ref<SceneObject> selectCar;   // select group: owned
    std::vector<std::string> carNames;
    std::vector<int32_t> carPrices;
    Ref<TextLabel> cash;
    Ref<TextLabel> canBuyText;
    Ref<TextLabel> cantBuyText;
    Ref<TextLabel> selected;
    // The track a test drive opens.
    std::string testDriveScene = "TestTrack";

    void start() override;
    void onEnable() override;

    void carPlacer();
    void updatePlayerMoney();
    void updateButtons();
    void nextCarReplacer();
    void previousCarReplacer();
    void selectCarFunc();
    void buyCar();
    void testDriveCar();
    // Re-applies the stored upgrades and tuning to the model shown.
    void updateCar();

    int32_t indexOfCar() const { return indexOfCar_; }

private:
    void showCarAt(int32_t index);
    int32_t indexOfCar_ = 0;
};

}  // namespace cs
