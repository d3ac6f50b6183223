/*
 * Passes the game's calls to the host at once and holds the host's answers back until the next
 * frame begins. An answer goes to each active receiver on the object it names, and counts as taken
 * when one accepts it or throws. Answers that reach nobody are logged and dropped, not retried.
 */
#include "engine/platform/Host.h"

#include "engine/core/Engine.h"

#include <exception>

namespace cs {

HostSystem::HostSystem(Engine& engine) : EngineSystem(engine) {}

HostSystem::~HostSystem() = default;

void HostSystem::setHost(std::unique_ptr<Host> host) { host_ = std::move(host); }

void HostSystem::call(const std::string& method, const std::string& argument) {
    // Recorded before the host runs, so a call stays in the list even when there is no host or the
    // host throws.
    calls_.push_back({method, argument});
    if (!host_) {
        engine_.log().debug("No host: " + method + " goes nowhere");
        return;
    }
    host_->call(method, argument);
}

void HostSystem::sendMessage(const std::string& objectName, const std::string& method, const std::string& argument) {
    queue_.push_back({objectName, method, argument});
}

void HostSystem::deliverMessages() {
    // Messages sent while delivering wait for the next frame.
    auto messages = std::move(queue_);
    // A moved-from vector has no guaranteed content, so it is emptied before handlers can queue
    // new messages into it.
    queue_.clear();
    for (const Message& m : messages) {
        SceneObject* target = engine_.findObject(m.objectName);
        if (!target) {
            engine_.log().warning("Host message " + m.method + " lost: no active object named '" + m.objectName + "'");
            continue;
        }
        bool taken = false;
        for (Component* c : target->getComponents<Component>()) {
            auto* receiver = dynamic_cast<HostMessageReceiver*>(c);
            if (!receiver || !c->isActiveAndEnabled()) continue;
            Ref<Component> alive = c;
            try {
                if (receiver->receiveHostMessage(m.method, m.argument)) taken = true;
            } catch (const std::exception& e) {
                // The answer's handler ends there; the game goes on.
                taken = true;
                engine_.log().error(c->typeName() + " on '" + m.objectName + "' failed in " + m.method + ": " + e.what());
            }
            // The handler may have destroyed its own component; the rest of the list is then not
            // touched.
            if (!alive) break;
        }
        if (!taken) engine_.log().warning("Host message " + m.method + " has no receiver on '" + m.objectName + "'");
    }
}

}  // namespace cs
