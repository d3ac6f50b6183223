#pragma once
// The receiver of the host's answers: a component on the scene object
// "ClientIdeObject" that survives scene loads. The first one created is in
// charge for the whole run; later ones remove themselves.

#include "bridge/ChannelObj.h"
#include "bridge/ClientIdeSystem.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/platform/Host.h"

#include <string>

namespace cs::bridge {

class ClientIdeMessage : public Component, public HostMessageReceiver {
public:
    // The receiver in charge.
    static Ref<ClientIdeMessage> Instance;

    FlagCallback Action;       // waiting answer to a rewarded-video call
    ChannelCallback ActionCh;  // waiting answer to a channel request
    Channel initChannel = Channel::Null;
    std::string mail;
    bool moreGames = false;
    bool ysclBtn = false;
    bool showMail = false;
    bool showAdIcon = false;
    bool showLogout = false;
    Platform platform = Platform::Null;

    void awake() override;

    // The video was watched: a waiting flag callback gets true, when `info`
    // is not empty.
    void callMsg(const std::string& info);
    // The video was not watched: a waiting flag callback gets false.
    void callFail(const std::string& info);
    // The channel information, a JSON object or empty (keep the current
    // fields). A value of the wrong type or an unknown name stops the
    // handling at that key (an error), and the waiting callback is not called.
    void callChannel(const std::string& info);

    // The host's messages by method name.
    bool receiveHostMessage(const std::string& method, const std::string& argument) override;

    ChannelObj channel() const;
};

}  // namespace cs::bridge
