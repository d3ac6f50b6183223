#pragma once
// A part of the engine with a hook in the frame: physics, UI pointer
// dispatch, rendering, audio. Systems are created on first use through
// Engine::system<T>() and are called in the order they were created.

namespace cs {

class Engine;

class EngineSystem {
public:
    explicit EngineSystem(Engine& engine) : engine_(engine) {}
    virtual ~EngineSystem() = default;
    EngineSystem(const EngineSystem&) = delete;
    EngineSystem& operator=(const EngineSystem&) = delete;

    virtual void beginFrame() {}              // after input, before physics steps
    virtual void physicsStep(float /*dt*/) {}  // after every fixedUpdate of a step
    virtual void afterPhysicsStep() {}        // collision and trigger callbacks
    virtual void render() {}
    virtual void endFrame() {}                // after destroys and scene loads

protected:
    Engine& engine_;
};

}  // namespace cs
