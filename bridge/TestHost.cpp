/*
 * Notes the calls made to the host and sends scripted answers through the engine's HostSystem.
 */
#include "bridge/TestHost.h"

#include "bridge/ClientIde.h"
#include "engine/core/Engine.h"

#include <stdexcept>

namespace cs::bridge {

void TestHost::call(const std::string& method, const std::string& argument) {
    // Recorded before the check, so a call that throws is listed too.
    calls.push_back({method, argument});
    if (failing.contains(method)) throw std::runtime_error("the test host has no method " + method);
}

void TestHost::answer(const std::string& receiverMethod, const std::string& info) {
    engine_.system<HostSystem>().sendMessage(kReceiverObjectName, receiverMethod, info);
}

}  // namespace cs::bridge
