#pragma once
// The upgrades panel: five part rows (PartData) of the current car and the
// player's money. Opening the panel reloads every row from the store, so a
// browse in progress is dropped when the panel closes.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace cs {

class Cars;
class PartData;
class TextLabel;

class Parts : public Component {
public:
    // The five rows, in declaration order.
    Ref<PartData> engine;
    Ref<PartData> turbo;
    Ref<PartData> brakes;
    Ref<PartData> gearbox;
    Ref<PartData> weight;
    Ref<TextLabel> cash;  // the player's money
    Ref<Cars> cars;       // the showroom

    // Reloads engine, turbo, gearbox, brakes and weight, in that order.
    void onEnable() override;

    void updatePlayerMoney();
    // After a purchase: every row browsing a stage not bought re-tests whether
    // it is still affordable.
    void updateButtons();
};

}  // namespace cs
