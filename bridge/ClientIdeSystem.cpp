#include "bridge/ClientIdeSystem.h"

#include "bridge/ClientIde.h"
#include "bridge/ClientIdeMessage.h"
#include "engine/core/Engine.h"
#include "engine/platform/Host.h"

#include <stdexcept>

namespace cs::bridge {

namespace {

// The receiver, searched among the loaded scene objects each time a callback
// is stored. A second receiver of a newly loaded scene removes itself at the
// end of its first frame; the one in charge is preferred, so that a callback
// is never left on the one that goes.
ClientIdeMessage& receiver() {
    auto found = Engine::current().findObjectsOfType<ClientIdeMessage>(true);
    if (found.empty()) throw std::runtime_error("no ClientIdeMessage receiver is loaded; the host's answer would be lost");
    for (ClientIdeMessage* r : found) {
        if (r == ClientIdeMessage::Instance.get()) return *r;
    }
    return *found.front();
}

}  // namespace

void ClientIdeSystem::Control(const std::string& name) { IS_HOST_CLIENT(name, "", nullptr); }

void ClientIdeSystem::Control(const std::string& name, const std::string& parameter) {
    IS_HOST_CLIENT(name, parameter, nullptr);
}

void ClientIdeSystem::Control(const std::string& name, const std::string& parameter, FlagCallback callback) {
    IS_HOST_CLIENT(name, parameter, std::move(callback));
}

void ClientIdeSystem::Control(const std::string& name, ChannelCallback callback) {
    IS_HOST_CLIENT_CHANNEL(name, "", std::move(callback));
}

void ClientIdeSystem::Control(const std::string& name, const std::string& parameter, ChannelCallback callback) {
    IS_HOST_CLIENT_CHANNEL(name, parameter, std::move(callback));
}

void ClientIdeSystem::IS_HOST_CLIENT(const std::string& name, const std::string& parameter, FlagCallback callback) {
    Engine::current().log().info("<color=#005aff> ============== Cell: " + name + " , parame: " + parameter +
                                 " ============ </color>");
    if (name == ClientIde::Video || name == ClientIde::TestVideo) receiver().Action = std::move(callback);
    ClientCell(name, parameter);
}

void ClientIdeSystem::IS_HOST_CLIENT_CHANNEL(const std::string& name, const std::string& parameter,
                                             ChannelCallback callback) {
    Engine::current().log().info("<color=#fbff00> ============== Cell: " + name + " , parame: " + parameter +
                                 " ============ </color>");
    receiver().ActionCh = std::move(callback);
    ClientCell(name, parameter);
}

void ClientIdeSystem::ClientCell(const std::string& name, const std::string& parameter) {
    Engine::current().system<HostSystem>().call(name, parameter);
}

}  // namespace cs::bridge
