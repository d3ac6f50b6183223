/*
 * Keeps a list of touching collider pairs, sorted by key, and turns its changes into callbacks.
 * After a physics step, collect() reads the manifolds, updates the pairs and queues events;
 * dispatch() then delivers them. removeCollider() ends pairs at once, outside the queue. Callbacks
 * can change the pair list at any time, so delivery works on copies and looks pairs up again by
 * key.
 */
#include "engine/physics/ContactTracker_internal.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld_internal.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>

namespace cs::detail {

namespace {

// Solid contacts count while the surfaces are at most this far apart (m);
// triggers only while they really overlap.
constexpr float kContactSlop = 0.005f;

// A pending destroy on any ancestor counts, since the mark may sit on a parent only.
bool inDestroyedTree(const SceneObject& object) {
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        if (t->object().pendingDestroy()) return true;
    }
    return false;
}

bool receivesCallbacks(const Component& c) { return c.isActiveAndEnabled() && !inDestroyedTree(c.object()); }

}  // namespace

// Binary search, which relies on pairs_ staying sorted by key. The pointer is valid only until the
// next insert or erase.
ContactTracker::Pair* ContactTracker::find(uint64_t key) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const Pair& p, uint64_t k) { return p.key < k; });
    return (it != pairs_.end() && it->key == key) ? &*it : nullptr;
}

// Inserts at the lower bound, which keeps the list sorted. For a known key the stored pair is
// returned and the other arguments are ignored.
ContactTracker::Pair& ContactTracker::findOrInsert(uint64_t key, Collider* a, Collider* b, bool trigger) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const Pair& p, uint64_t k) { return p.key < k; });
    if (it != pairs_.end() && it->key == key) return *it;
    Pair pair;
    pair.key = key;
    pair.a = a;
    pair.b = b;
    pair.trigger = trigger;
    return *pairs_.insert(it, pair);
}

void ContactTracker::erase(uint64_t key) {
    auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, [](const Pair& p, uint64_t k) { return p.key < k; });
    if (it != pairs_.end() && it->key == key) pairs_.erase(it);
}

void ContactTracker::collect(btCollisionDispatcher& dispatcher, int64_t step) {
    // The solver has already changed the bodies' velocities by now, so the speed of the impact
    // comes from the value saved before the step. A collider without a body counts as at rest.
    auto bodyVelocity = [](const Collider* c) {
        RigidBody* body = c->impl_->body;
        return body ? body->impl_->preStepVelocity : glm::vec3(0.0f);
    };
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        auto* info0 = static_cast<const ObjectInfo*>(o0->getUserPointer());
        auto* info1 = static_cast<const ObjectInfo*>(o1->getUserPointer());
        if (!info0 || !info1) continue;
        const bool trigger = info0->trigger || info1->trigger;
        const float slop = trigger ? 0.0f : kContactSlop;
        for (int j = 0; j < points; ++j) {
            const btManifoldPoint& pt = manifold->getContactPoint(j);
            if (pt.getDistance() > slop) continue;
            Collider* c0 = colliderOf(o0, pt.m_index0);
            Collider* c1 = colliderOf(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const uint32_t s0 = c0->impl_->serial;
            const uint32_t s1 = c1->impl_->serial;
            // The lower serial always becomes side a, whichever order Bullet reports. Serials 7
            // and 3 flip, and the key holds 3 in the high half and 7 in the low half, so both
            // orders find the same pair.
            const bool flip = s0 > s1;
            Collider* a = flip ? c1 : c0;
            Collider* b = flip ? c0 : c1;
            const uint64_t key = (uint64_t(flip ? s1 : s0) << 32) | uint64_t(flip ? s0 : s1);
            Pair& pair = findOrInsert(key, a, b, trigger);
            // Only the first point of a pair in this step resets its data; later points, even from
            // another manifold, add to it.
            if (pair.seenStep != step) {
                pair.seenStep = step;
                pair.contactsOnA.clear();
                pair.impulseOnA = glm::vec3(0.0f);
                pair.velocityA = bodyVelocity(a);
                pair.velocityB = bodyVelocity(b);
            }
            // A trigger pair needs only to be marked as seen; its callbacks carry no contact data.
            if (trigger) continue;
            // Bullet's normal sits on body 1 and points toward body 0.
            glm::vec3 normalToA = toGlm(pt.m_normalWorldOnB) * (flip ? -1.0f : 1.0f);
            ContactPoint cp;
            cp.point = 0.5f * (toGlm(pt.getPositionWorldOnA()) + toGlm(pt.getPositionWorldOnB()));
            cp.normal = normalToA;
            cp.separation = pt.getDistance();
            cp.thisCollider = a;
            cp.otherCollider = b;
            pair.contactsOnA.push(cp);
            // The impulse is summed for every point, including those that the full contact list
            // drops.
            pair.impulseOnA += normalToA * pt.getAppliedImpulse();
        }
    }
    // Pairs not seen this step end; new ones begin.
    events_.clear();
    // The index stays put after an erase, as the next pair moves into the slot. A New pair that is
    // no longer seen goes without an event: its enter was never delivered, so it needs no exit.
    for (std::size_t i = 0; i < pairs_.size();) {
        Pair& p = pairs_[i];
        if (p.seenStep == step) {
            events_.push_back({p.key, p.state == State::New ? EventType::Enter : EventType::Stay});
            ++i;
        } else if (p.state == State::Touching) {
            p.state = State::Leaving;
            events_.push_back({p.key, EventType::Exit});
            ++i;
        } else {
            pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void ContactTracker::dispatch() {
    // Callbacks may add or remove colliders, and with them pairs: look every
    // pair up again by key.
    for (std::size_t i = 0; i < events_.size(); ++i) {
        // Callbacks run by earlier events may have removed the pair or changed its state, so each
        // event must still match the state it was queued for.
        const Event e = events_[i];
        Pair* p = find(e.key);
        if (!p) continue;
        // A collider being rebuilt is briefly out of the world; it may still end a pair.
        if (e.type != EventType::Exit && (!p->a->inWorld() || !p->b->inWorld())) continue;
        switch (e.type) {
            case EventType::Enter:
                if (p->state != State::New) continue;
                // Set before the callbacks run, so that removing a collider inside its own enter
                // callback finds a Touching pair and raises the exit.
                p->state = State::Touching;
                break;
            case EventType::Stay:
                if (p->state != State::Touching) continue;
                break;
            case EventType::Exit:
                if (p->state != State::Leaving) continue;
                break;
        }
        // A callback can insert or erase pairs, which would leave p dangling.
        Pair copy = *p;
        // Erased before delivery, so that an exit callback which removes the collider cannot raise
        // the same exit again.
        if (e.type == EventType::Exit) erase(e.key);
        deliver(copy, e.type);
    }
    events_.clear();
}

void ContactTracker::removeCollider(const Collider& collider) {
    for (std::size_t i = 0; i < pairs_.size();) {
        if (pairs_[i].a != &collider && pairs_[i].b != &collider) {
            ++i;
            continue;
        }
        // Same order as in dispatch(): copy, erase, then deliver. Pairs whose enter was never
        // delivered vanish silently.
        Pair copy = pairs_[i];
        pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(i));
        if (copy.state == State::Touching || copy.state == State::Leaving) {
            deliver(copy, EventType::Exit);
            i = 0;  // callbacks may have changed the list
        }
    }
}

// An exit goes to both sides unconditionally, because its pair has already left the list. For the
// other events side B is called only if the pair is still Touching; otherwise B would get an enter
// or stay after its exit.
void ContactTracker::deliver(const Pair& pair, EventType type) {
    deliverSide(*pair.a, *pair.b, pair, true, type);
    if (type != EventType::Exit) {
        // Side A's callbacks may have ended the pair.
        const Pair* still = find(pair.key);
        if (!still || still->state != State::Touching) return;
    }
    deliverSide(*pair.b, *pair.a, pair, false, type);
}

void ContactTracker::deliverSide(Collider& self, Collider& other, const Pair& pair, bool sideA, EventType type) {
    // On the stack: a callback may raise nested exits with their own.
    Collision c;
    const Collision* collision = nullptr;
    if (!pair.trigger) {
        c.collider = &other;
        c.rigidbody = other.attachedRigidbody();
        c.object = &other.object();
        c.layer = other.object().layer;
        c.contacts.clear();
        if (type == EventType::Exit) {
            c.relativeVelocity = glm::vec3(0.0f);
            c.impulse = glm::vec3(0.0f);
        } else {
            // Other side minus own side: with A moving at 10 along x and B at rest, A receives -10
            // and B receives +10.
            c.relativeVelocity = sideA ? pair.velocityB - pair.velocityA : pair.velocityA - pair.velocityB;
            c.impulse = sideA ? pair.impulseOnA : -pair.impulseOnA;
            for (const ContactPoint& p : pair.contactsOnA) {
                ContactPoint q = p;
                // The points are stored from A's view, so side B needs the normal reversed and the
                // colliders swapped.
                if (!sideA) {
                    q.normal = -p.normal;
                    q.thisCollider = p.otherCollider;
                    q.otherCollider = p.thisCollider;
                }
                c.contacts.push(q);
            }
        }
        collision = &c;
    }
    SceneObject& own = self.object();
    callObject(own, other, collision, pair.trigger, type);
    // Read directly rather than through attachedRigidbody(), which returns null while the collider
    // is out of the world, as it may be during an exit. A collider on a child object notifies its
    // own object first and then the body's.
    RigidBody* body = self.impl_->body;
    if (body && &body->object() != &own && body->alive()) callObject(body->object(), other, collision, pair.trigger, type);
}

void ContactTracker::callObject(SceneObject& object, Collider& other, const Collision* collision, bool trigger,
                                EventType type) {
    // Components added by a callback join in; the list is read by index.
    for (std::size_t i = 0; i < object.components().size(); ++i) {
        Component* c = object.components()[i].get();
        if (!receivesCallbacks(*c)) continue;
        if (trigger) {
            switch (type) {
                case EventType::Enter: engine_.guard(c, "onTriggerEnter", [&] { c->onTriggerEnter(other); }); break;
                case EventType::Stay: engine_.guard(c, "onTriggerStay", [&] { c->onTriggerStay(other); }); break;
                case EventType::Exit: engine_.guard(c, "onTriggerExit", [&] { c->onTriggerExit(other); }); break;
            }
        } else {
            const Collision& col = *collision;
            switch (type) {
                case EventType::Enter: engine_.guard(c, "onCollisionEnter", [&] { c->onCollisionEnter(col); }); break;
                case EventType::Stay: engine_.guard(c, "onCollisionStay", [&] { c->onCollisionStay(col); }); break;
                case EventType::Exit: engine_.guard(c, "onCollisionExit", [&] { c->onCollisionExit(col); }); break;
            }
        }
    }
}

}  // namespace cs::detail
