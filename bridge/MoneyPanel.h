#pragma once
// The panel that offers a rewarded video for money: one watched video pays
// 2000, as often as the player likes.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <cstdint>

namespace cs {
class SceneObject;
}

namespace cs::bridge {

class MoneyPanel : public Component {
public:
    static constexpr int32_t kReward = 2000;

    Ref<SceneObject> baseLayer;  // shown again after a reward (scene data)

    void ShowPanel();
    void HidePanel();
    // Starts the rewarded video; the host's answer decides the reward.
    void GetMoney();
};

}  // namespace cs::bridge
