#include "vehicle/VHX_UIDashboardDisplay.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "engine/ui/TextLabel.h"
#include "localisation/GameTexts.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_Settings.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace cs {

namespace {

constexpr float kRefreshSeconds = 0.04f;

// The nearest integer, an exact half away from zero, as decimal text ("-0" never shows).
std::string wholeNumber(float value) {
    const float rounded = std::round(value);
    // A whole number a 64-bit integer holds prints as one (the same text, for
    // a fraction of the cost); anything else, infinities and NaN included,
    // goes through the float format.
    if (std::fabs(rounded) < 9.0e18f) return std::to_string(static_cast<long long>(rounded));
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(rounded) + 0.0);
    return text;
}


}  // namespace

void VHX_UIDashboardDisplay::start() { inputs = object().getComponent<VHX_DashboardInputs>(); }

void VHX_UIDashboardDisplay::onEnable() {
    if (routine_ != 0) stopCoroutine(routine_);
    routine_ = startCoroutine(LateDisplay());
    UpdateVolume();
    if (DriftPoints && Combo) {
        DriftPoints->setText("");
        Combo->setText("");
    }
}

void VHX_UIDashboardDisplay::onDisable() {
    if (routine_ != 0) stopCoroutine(routine_);
    routine_ = 0;
}

void VHX_UIDashboardDisplay::UpdateVolume() {
    engine().platform().masterVolume = static_cast<float>(engine().prefs().getInt("Volume", 0)) / 100.0f;
}

Coroutine VHX_UIDashboardDisplay::LateDisplay() {
    while (true) {
        co_await WaitForSeconds{kRefreshSeconds};
        Display();
    }
}

void VHX_UIDashboardDisplay::Display() {
    const VHX_DashboardInputs* in = inputs.get();
    if (!in) return;

    if (KMHLabel) {
        const auto settings = VHX_Settings::Instance();
        if (settings && settings->units == VHX_Settings::Units::MPH) {
            KMHLabel->setText(wholeNumber(in->KMH * 0.62f) + " MPH");
        } else {
            KMHLabel->setText(wholeNumber(in->KMH));
        }
    }

    if (GearLabel) {
        if (in->NGear) {
            GearLabel->setText("N");
        } else if (in->direction == 1) {
            GearLabel->setText(wholeNumber(in->Gear + 1.0f));
        } else {
            GearLabel->setText("R");
        }
    }

    // The open chain: a chain of at most 1 point shows nothing.
    const bool chain = in->DriftPoints > 1.0f;
    if (DriftPoints) {
        const std::string prefix = localized(in->WalltapQ == 1 ? "dash.drift" : "dash.walltap");
        DriftPoints->setText(chain ? prefix + wholeNumber(in->DriftPoints) : std::string());
    }
    if (Combo) Combo->setText(chain ? in->Combo : std::string());

    if (Total) Total->setText(localized("dash.total") + wholeNumber(in->Total));
}

}  // namespace cs
