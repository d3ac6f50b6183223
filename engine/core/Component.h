#pragma once
// Components: behaviour attached to a scene object. The engine calls the
// virtual callbacks at fixed moments (see engine/README.md for the frame order
// and what each callback may change).

#include "engine/core/Coroutine.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <string>

namespace cs {

class Engine;
class SceneObject;
class Transform;
struct Collision;
class Collider;

using CoroutineId = int;

class Component : public Tracked {
public:
    Component() = default;
    ~Component() override = default;

    // Lifecycle, in the order the engine calls them.
    virtual void awake() {}        // once, when the object is first active
    virtual void onEnable() {}     // each time the component becomes active and enabled
    virtual void start() {}        // once, before the first update
    // The per-frame callbacks. The defaults here mark the callback as not
    // implemented, and the engine stops calling it for this component: only
    // components that override a callback are called every frame for it.
    virtual void fixedUpdate() { notImplemented_ |= kFixedUpdate; }  // every physics step
    virtual void update() { notImplemented_ |= kUpdate; }            // every frame
    virtual void lateUpdate() { notImplemented_ |= kLateUpdate; }    // every frame, after update and coroutines
    virtual void onDisable() {}    // each time it stops being active and enabled
    virtual void onDestroy() {}    // once, before it is freed

    // Physics callbacks, raised after each physics step.
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionStay(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;
    const std::string& name() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Starts a routine; it runs at once up to its first wait. It stops when it
    // ends, when stopped, or when this component's object is deactivated or
    // destroyed.
    CoroutineId startCoroutine(Coroutine routine);
    void stopCoroutine(CoroutineId id);
    void stopAllCoroutines();

    // Name of the concrete type, for logs.
    std::string typeName() const;

    // Bits of the per-frame callbacks.
    enum : uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4 };

protected:
    // A component whose update has nothing to do for a while (it would
    // change nothing) can rest from it: the engine stops calling update until
    // it wakes again. Waking during the update pass, before its turn, gets it
    // called in this pass, as if it had never rested.
    void restFromUpdate(bool resting);

private:
    friend class SceneObject;
    friend class Engine;
    SceneObject* object_ = nullptr;
    uint64_t order_ = 0;             // creation number: the order of the per-frame calls
    uint8_t notImplemented_ = 0;  // per-frame callbacks found to be the defaults
    uint8_t resting_ = 0;         // per-frame callbacks it rests from (restFromUpdate)
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // onEnable ran and onDisable has not yet
    bool pendingDestroy_ = false;
};

}  // namespace cs
