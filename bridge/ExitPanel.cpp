/*
 * Couples each panel's visibility with advert calls, AdCom when it opens and AdHome when it
 * closes, and hands quitting and logging out to AdShow.
 */
#include "bridge/ExitPanel.h"

#include "bridge/AdShow.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"

namespace cs::bridge {

void ExitPanel::ShowPanel() {
    Ref<ExitPanel> self = this;
    // Nothing opens here directly: the panel appears only when AdQuitFrom runs this callback.
    AdShow::AdQuitFrom([self] {
        AdShow::AdCom();
        self->object().setActive(true);
    });
}

void ExitPanel::HidePanel() {
    AdShow::AdHome();
    object().setActive(false);
}

void ExitPanel::ExitGame() { AdShow::AdQuit(); }

void LogoutPanel::ShowPanel() {
    AdShow::AdCom();
    object().setActive(true);
}

void LogoutPanel::HidePanel() {
    AdShow::AdHome();
    object().setActive(false);
}

void LogoutPanel::LogoutGame() { AdShow::AdLogout(); }

void Exit::ClickExit() { AdShow::AdQuit(); }

}  // namespace cs::bridge
