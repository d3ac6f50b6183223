#pragma once
// The dashboard display: 25 times a second of game time (so it halts while
// the game is paused) it writes speed, gear, the open drift chain with its
// combo, and the total of paid chains into text labels, in the current
// language. Each label is optional.

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"

namespace cs {

class TextLabel;
class VHX_DashboardInputs;

class VHX_UIDashboardDisplay : public Component {
public:
    Ref<VHX_DashboardInputs> inputs;  // the collector on the same object, fetched at start
    Ref<TextLabel> RPMLabel;          // never written
    Ref<TextLabel> KMHLabel;
    Ref<TextLabel> GearLabel;
    Ref<TextLabel> DriftPoints;
    Ref<TextLabel> Combo;
    Ref<TextLabel> Total;

    // Master volume = the stored "Volume" / 100.
    void UpdateVolume();
    // The refresh routine: every 0.04 s of game time, the labels.
    Coroutine LateDisplay();

    void start() override;
    // Restarts the refresh routine, applies the volume and blanks the chain labels.
    void onEnable() override;
    // The routine runs until the display is disabled.
    void onDisable() override;

private:
    void Display();
    CoroutineId routine_ = 0;
};

}  // namespace cs
