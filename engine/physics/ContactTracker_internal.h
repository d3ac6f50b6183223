#pragma once
// Turns Bullet's contact manifolds into enter, stay and exit callbacks per
// pair of colliders, for collisions and triggers alike. Pairs are kept in the
// order of the colliders' serial numbers, so callbacks come in the same order
// on every run.

#include "engine/physics/Collision.h"

#include <cstdint>
#include <vector>

class btCollisionDispatcher;

namespace cs {
class Engine;
class Collider;
class Component;
class SceneObject;
}  // namespace cs

namespace cs::detail {

class ContactTracker {
public:
    explicit ContactTracker(Engine& engine) : engine_(engine) {}

    // Reads which collider pairs touch after physics step number `step`.
    void collect(btCollisionDispatcher& dispatcher, int64_t step);
    // Raises the callbacks of the last collected step.
    void dispatch();
    // A collider leaves the world: its touching pairs get their exits now.
    void removeCollider(const Collider& collider);
    std::size_t pairCount() const { return pairs_.size(); }

private:
    enum class State { New, Touching, Leaving };
    enum class EventType { Enter, Stay, Exit };

    struct Pair {
        uint64_t key = 0;  // lower serial in the high half
        Collider* a = nullptr;  // the collider with the lower serial
        Collider* b = nullptr;
        bool trigger = false;
        State state = State::New;
        int64_t seenStep = -1;
        ContactList contactsOnA;  // normals point from b toward a
        glm::vec3 impulseOnA{0.0f};
        glm::vec3 velocityA{0.0f};
        glm::vec3 velocityB{0.0f};
    };
    struct Event {
        uint64_t key;
        EventType type;
    };

    Pair* find(uint64_t key);
    Pair& findOrInsert(uint64_t key, Collider* a, Collider* b, bool trigger);
    void erase(uint64_t key);
    // Calls both sides; the pair may be gone afterwards.
    void deliver(const Pair& pair, EventType type);
    void deliverSide(Collider& self, Collider& other, const Pair& pair, bool sideA, EventType type);
    void callObject(SceneObject& object, Collider& other, const Collision* collision, bool trigger, EventType type);

    Engine& engine_;
    std::vector<Pair> pairs_;
    std::vector<Event> events_;
};

}  // namespace cs::detail
