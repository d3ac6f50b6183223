#include "bridge/MoneyPanel.h"

#include "bridge/AdShow.h"
#include "bridge/ClientIde.h"
#include "bridge/ClientIdeSystem.h"
#include "engine/core/SceneObject.h"
#include "localisation/GameTexts.h"
#include "store/PlayerValues.h"

namespace cs::bridge {

namespace {

// A host message box with the text of `key` in the current language.
void alert(std::string_view key) {
    const GameText& text = gameText(key);
    AdShow::AdAlert(std::string(text.chinese), std::string(text.english));
}

}  // namespace

void MoneyPanel::ShowPanel() {
    AdShow::AdCom();
    object().setActive(true);
}

void MoneyPanel::HidePanel() {
    AdShow::AdHome();
    object().setActive(false);
}

void MoneyPanel::GetMoney() {
    Ref<MoneyPanel> self = this;
    ClientIdeSystem::Control(ClientIde::Video, "GetCash", true, FlagCallback([self](bool watched) {
        if (!watched) {
            alert("reward.notWatched");
            return;
        }
        // The video was watched: it pays even when the panel has gone with
        // its scene in the meantime.
        PlayerValues::earnMoney(kReward);
        if (MoneyPanel* panel = self.get()) {
            panel->HidePanel();
            panel->baseLayer->setActive(true);
        }
        alert("reward.watched");
    }));
}

}  // namespace cs::bridge
