#include "bridge/AdShowView.h"

#include "bridge/AdShow.h"
#include "bridge/ClientIde.h"
#include "bridge/ClientIdeMessage.h"
#include "bridge/ClientIdeSystem.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/TextLabel.h"
#include "localisation/GameTexts.h"

namespace cs::bridge {

void AdShowView::start() {
    Ref<AdShowView> self = this;
    ClientIdeSystem::Control(ClientIde::ChannelInfo, ChannelCallback([self](const ChannelObj& channel) {
        // The answer can arrive after the scene that asked has gone (a track
        // was started meanwhile): the receiver keeps the information, and
        // there are no buttons left to show or hide.
        if (!self) return;
        AdShowView& view = *self;
        view.policyButton->object().setActive(channel.ysclBtn);
        view.moreButton->object().setActive(channel.moreGames);
        view.resButton->object().setActive(channel.showLogout);
        view.emailText->object().setActive(channel.showMail);
        view.emailText->setText(localized("host.email") + channel.mail);
    }));
}

void AdShowView::OnClickPolicyButton() { AdShow::AdYscl(); }

void AdShowView::OnClickMoreButton() { AdShow::AdMore(); }

void AdShowIcon::start() {
    ClientIdeMessage* receiver = ClientIdeMessage::Instance.get();
    object().setActive(receiver && receiver->showAdIcon);
}

void AdShowIcon::ChengeShow(bool show) { object().setActive(show); }

void AdShowNotBtnView::start() { ClientIdeSystem::IS_HOST_CLIENT(ClientIde::iconNative, "0_500", nullptr); }

}  // namespace cs::bridge
