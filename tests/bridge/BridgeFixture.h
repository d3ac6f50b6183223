#pragma once
// An engine with the test host and the host's receiver, on an in-memory
// store; the garage can be opened on top.

#include "bridge/ClientIdeMessage.h"
#include "bridge/TestHost.h"
#include "content/HostPanels.h"
#include "engine/platform/Host.h"
#include "support/GarageFixture.h"

#include <string>
#include <vector>

namespace cs::testing {

class BridgeFixture : public GarageFixture {
protected:
    BridgeFixture() {
        auto h = std::make_unique<bridge::TestHost>(engine);
        host = h.get();
        engine.system<HostSystem>().setHost(std::move(h));
    }

    // A receiver of its own, as the start scene makes it.
    bridge::ClientIdeMessage& makeReceiver() {
        buildHostReceiver(engine);
        frame();
        return *bridge::ClientIdeMessage::Instance;
    }
    // The host answers; the answer arrives with the next frame.
    void answer(const std::string& method, const std::string& info) {
        host->answer(method, info);
        frame();
    }
    // The arguments of the ad moments ("ADShowNative") since the last clear.
    std::vector<std::string> moments() const {
        std::vector<std::string> out;
        for (const HostCall& c : host->calls) {
            if (c.method == "ADShowNative") out.push_back(c.argument);
        }
        return out;
    }

    bridge::TestHost* host = nullptr;
};

}  // namespace cs::testing
