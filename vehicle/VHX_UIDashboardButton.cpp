#include "vehicle/VHX_UIDashboardButton.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollBar.h"
#include "vehicle/VHX_CarControllerV3.h"

#include <optional>

namespace cs {

namespace {

using Type = VHX_UIDashboardButton::ButtonType;
using Indicators = VHX_CarControllerV3::IndicatorsOn;

constexpr UiColor kOn{1.0f, 1.0f, 1.0f, 1.0f};
constexpr UiColor kOff{0.25f, 0.25f, 0.25f, 1.0f};

bool isPlayerCar(const VHX_CarControllerV3& car) { return car.canControl && !car.AIController; }

// The aid switch a button of this type inverts and shows, or null.
bool* aidFlag(VHX_CarControllerV3& car, Type type) {
    switch (type) {
        case Type::ABS: return &car.ABS;
        case Type::ESP: return &car.ESP;
        case Type::TCS: return &car.TCS;
        case Type::SH: return &car.steeringHelper;
        default: return nullptr;
    }
}

// Off -> low beam -> low and high beam -> off.
void cycleLights(VHX_CarControllerV3& car) {
    if (!car.lowBeamHeadLightsOn && !car.highBeamHeadLightsOn) {
        car.lowBeamHeadLightsOn = true;
    } else if (car.lowBeamHeadLightsOn && !car.highBeamHeadLightsOn) {
        car.highBeamHeadLightsOn = true;
    } else {
        car.lowBeamHeadLightsOn = false;
        car.highBeamHeadLightsOn = false;
    }
}

// The game's quality level a quality button sets, or none.
std::optional<int> qualityLevelOf(Type type) {
    switch (type) {
        case Type::Low: return 2;
        case Type::Med: return 1;
        case Type::High: return 0;
        default: return std::nullopt;
    }
}

}  // namespace

void VHX_UIDashboardButton::refreshCars() {
    carControllers.clear();
    for (VHX_CarControllerV3* car : engine().findObjectsOfType<VHX_CarControllerV3>()) carControllers.emplace_back(car);
}

void VHX_UIDashboardButton::awake() {
    if (Button* button = object().getComponent<Button>()) {
        // The button sits on this object, so it never outlives the listener.
        button->onClick.addListener([this] { OnClicked(); });
    }
}

void VHX_UIDashboardButton::start() {
    if (!gearSlider) gearSlider = object().getComponentInChildren<ScrollBar>(true);
    if (ScrollBar* slider = gearSlider.get()) {
        sliderListener_ = slider->onValueChanged.addListener([this](float v) { ChangeGear(v); });
    }
}

void VHX_UIDashboardButton::onDestroy() {
    // A child slider may outlive this component for a moment during teardown.
    if (ScrollBar* slider = gearSlider.get(); slider && sliderListener_ >= 0) {
        slider->onValueChanged.removeListener(sliderListener_);
    }
    sliderListener_ = -1;
}

void VHX_UIDashboardButton::OnClicked() {
    refreshCars();
    switch (_buttonType) {
        // The game's levels run 0 high, 1 medium, 2 low, as in the garage's
        // options; the numbers 1, 3 and 5 of a six-level scale would make
        // "High" the lowest level here.
        case Type::Low:
        case Type::Med:
        case Type::High:
            engine().platform().setQualityLevel(*qualityLevelOf(_buttonType));
            // The other two quality buttons go dark.
            for (VHX_UIDashboardButton* b : engine().findObjectsOfType<VHX_UIDashboardButton>()) {
                if (b != this) b->Check();
            }
            break;
        default:
            for (const Ref<VHX_CarControllerV3>& ref : carControllers) {
                VHX_CarControllerV3* car = ref.get();
                if (!car || !isPlayerCar(*car)) continue;
                if (bool* flag = aidFlag(*car, _buttonType)) {
                    *flag = !*flag;
                    continue;
                }
                switch (_buttonType) {
                    case Type::Start: car->KillOrStartEngine(); break;
                    case Type::Headlights: cycleLights(*car); break;
                    case Type::LeftIndicator:
                        car->indicatorsOn = car->indicatorsOn == Indicators::Left ? Indicators::Off : Indicators::Left;
                        break;
                    case Type::RightIndicator:
                        car->indicatorsOn = car->indicatorsOn == Indicators::Right ? Indicators::Off : Indicators::Right;
                        break;
                    default: break;  // Gear: the slider does the work
                }
            }
            break;
    }
    Check();
}

void VHX_UIDashboardButton::Check() {
    refreshCars();
    Image* image = object().getComponent<Image>();
    if (!image) return;
    // A quality button is lit while its level is in force.
    if (std::optional<int> level = qualityLevelOf(_buttonType)) {
        image->color = engine().platform().qualityLevel == *level ? kOn : kOff;
        return;
    }
    for (const Ref<VHX_CarControllerV3>& ref : carControllers) {
        VHX_CarControllerV3* car = ref.get();
        if (!car || !isPlayerCar(*car)) continue;
        if (const bool* flag = aidFlag(*car, _buttonType)) {
            image->color = *flag ? kOn : kOff;
        } else if (_buttonType == Type::Headlights) {
            image->color = (car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn) ? kOn : kOff;
        } else if (_buttonType == Type::Start) {
            // Lit while the engine runs or is being started.
            image->color = (car->engineRunning || car->engineStarting) ? kOn : kOff;
        }
    }
}

void VHX_UIDashboardButton::ChangeGear(float value) {
    const int g = static_cast<int>(value);  // truncated: 0.7 is still the forward position
    if (g == gearDirection) return;
    gearDirection = g;
    for (const Ref<VHX_CarControllerV3>& ref : carControllers) {
        VHX_CarControllerV3* car = ref.get();
        if (!car || !isPlayerCar(*car)) continue;
        car->semiAutomaticGear = true;
        car->startCoroutine(car->ChangingGear(g == 1 ? -1 : 0));
    }
}

void VHX_UIDashboardButton::onDisable() {
    if (_buttonType != Type::Gear) return;
    for (const Ref<VHX_CarControllerV3>& ref : carControllers) {
        VHX_CarControllerV3* car = ref.get();
        if (car && isPlayerCar(*car)) car->semiAutomaticGear = false;
    }
}

}  // namespace cs
