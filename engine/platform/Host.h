#pragma once
// The host the game runs inside: on a phone the publisher's layer around the
// game (adverts, rewarded videos, dialogs, the distribution channel), on the
// desktop the game's own stand-in, in tests a recorder. The game calls named
// host methods with one text argument; the host answers later by sending a
// text message to a named scene object, naming one of its methods. Answers
// are queued and delivered on the main thread at the start of the next frame,
// like any other handler.

#include "engine/core/EngineSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace cs {

class Engine;

// One call from the game to its host.
struct HostCall {
    std::string method;
    std::string argument;
    bool operator==(const HostCall&) const = default;
};

class Host {
public:
    virtual ~Host() = default;
    // Called on the main thread; returns before the game goes on. A method the
    // host cannot run throws, which ends the game code that made the call.
    virtual void call(const std::string& method, const std::string& argument) = 0;
};

// A component that takes messages sent to its object by name (the host's
// answers). Returns false when it has no method of that name.
class HostMessageReceiver {
public:
    virtual ~HostMessageReceiver() = default;
    virtual bool receiveHostMessage(const std::string& method, const std::string& argument) = 0;
};

class HostSystem : public EngineSystem {
public:
    explicit HostSystem(Engine& engine);
    ~HostSystem() override;

    // The host of the run (owned); none means calls go nowhere and return.
    void setHost(std::unique_ptr<Host> host);
    Host* host() const { return host_.get(); }

    // Records the call, then hands it to the host.
    void call(const std::string& method, const std::string& argument);
    // Every call of the run, in order.
    const std::vector<HostCall>& calls() const { return calls_; }

    // Queues a message for the active scene object named objectName (a root
    // object, searched among the loaded scenes when it is delivered).
    void sendMessage(const std::string& objectName, const std::string& method, const std::string& argument);
    std::size_t pendingMessages() const { return queue_.size(); }
    // Delivers the queued messages now (the frame does this itself; tests
    // that run no frame call it).
    void deliverMessages();

    void beginFrame() override { deliverMessages(); }

private:
    struct Message {
        std::string objectName, method, argument;
    };
    std::unique_ptr<Host> host_;
    std::vector<HostCall> calls_;
    std::vector<Message> queue_;
};

}  // namespace cs
