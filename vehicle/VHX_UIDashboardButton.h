#pragma once
// One button of the on-screen dashboard: engine start/stop, the driving aids,
// the lights, the indicators, the graphics quality, or the gear group with its
// two-position forward/reverse slider. A button tints its own image to show
// whether its aid or the headlights are on.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <vector>

namespace cs {

class ScrollBar;
class VHX_CarControllerV3;

class VHX_UIDashboardButton : public Component {
public:
    enum class ButtonType : int32_t {
        Start = 0,
        ABS = 1,
        ESP = 2,
        TCS = 3,
        Headlights = 4,
        LeftIndicator = 5,
        RightIndicator = 6,
        Gear = 7,
        Low = 8,
        Med = 9,
        High = 10,
        SH = 11,
    };

    ButtonType _buttonType = ButtonType::Start;
    Ref<ScrollBar> gearSlider;  // the first scroll bar among the children, taken at start
    std::vector<Ref<VHX_CarControllerV3>> carControllers;  // cars of the scene, refreshed on each use
    int gearDirection = 0;  // last slider position (0 forward, 1 reverse)

    // Handler of the button: acts on every player car by type, then Check.
    void OnClicked();
    // Refreshes the car list and tints this object's image: white while the
    // aid (or a headlight beam) is on, dark grey while off. Other types keep
    // their colour.
    void Check();
    // Handler of the gear slider: on a new integer position, every player car
    // gets semi-automatic shifting and starts a change to reverse (1) or first
    // gear (otherwise).
    void ChangeGear(float value);

    // Listens to the Button on this object.
    void awake() override;
    void onEnable() override { Check(); }
    // Takes the gear slider and listens to it.
    void start() override;
    // A disabled gear button gives every player car its own shifting back.
    void onDisable() override;
    void onDestroy() override;

private:
    void refreshCars();

    int sliderListener_ = -1;
};

}  // namespace cs
