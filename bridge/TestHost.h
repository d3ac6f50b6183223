#pragma once
// A host for tests and scripts: records every call and answers only when
// told to. It can also be told to fail a method, as a host without that
// method (or with a failing one) would.

#include "engine/platform/Host.h"

#include <set>
#include <string>
#include <vector>

namespace cs {
class Engine;
}

namespace cs::bridge {

class TestHost : public Host {
public:
    explicit TestHost(Engine& engine) : engine_(engine) {}

    void call(const std::string& method, const std::string& argument) override;

    // Queues an answer to the receiver ("callMsg", "callFail", "callChannel"),
    // delivered at the start of the next frame.
    void answer(const std::string& receiverMethod, const std::string& info);

    std::vector<HostCall> calls;
    std::set<std::string> failing;  // methods that throw when called

private:
    Engine& engine_;
};

}  // namespace cs::bridge
