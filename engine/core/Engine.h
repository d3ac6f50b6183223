#pragma once
// The engine context: owns the scenes, the clocks, input, resources, the
// preferences store, the logger and the systems (physics, UI, renderer), and
// runs the frame. Tests create a fresh context each; game code reaches the
// current one through Engine::current() or a component's engine().

#include "engine/core/Component.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/Event.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Platform.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace cs {

class Preferences;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The context the game code runs in; throws when none exists.
    static Engine& current();
    static Engine* currentOrNull();
    // Distinct for every context made in this process (a new context may reuse
    // an old one's address); caches tied to a context compare it.
    uint64_t instanceId() const { return instanceId_; }

    Logger& log() { return log_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    Resources& resources() { return resources_; }
    SceneManager& scenes() { return scenes_; }
    Platform& platform() { return platform_; }

    // Work done only for the picture (the wheel models placed on the
    // suspension, the calipers following them) runs while a renderer draws
    // into a context (see sceneShown). Tests and tools that read those poses
    // without drawing set this to have it done anyway.
    bool showHeadless = false;

    // The preferences store. Throws when none was set.
    Preferences& prefs();
    Preferences* preferencesOrNull() const { return prefs_; }
    void setPreferences(Preferences* prefs) { prefs_ = prefs; }

    // Runs one frame of the given real duration (seconds): input → physics
    // steps → update → coroutines → late update → render → destroys and scene
    // loads. See engine/README.md.
    void frame(float realDeltaSeconds);

    // Loads a scene at once (the first scene of a run, tests). Same refusals
    // as SceneManager::loadScene.
    bool loadSceneNow(const std::string& name);

    // Objects.
    SceneObject& createObject(const std::string& name, Transform* parent = nullptr);
    // Instantiates a template at a world pose; awake and onEnable of its active
    // components run before this returns. Throws MissingResourceError for an
    // unknown name.
    Ref<SceneObject> instantiate(const std::string& templateName, const glm::vec3& position,
                                 const glm::quat& rotation, Transform* parent = nullptr);
    Ref<SceneObject> instantiate(const Template& tmpl, const glm::vec3& position,
                                 const glm::quat& rotation, Transform* parent = nullptr);
    void destroy(SceneObject& object) { object.destroy(); }
    void destroy(Component& component);

    // Objects created while a build scope is open wake (awake, onEnable)
    // together when the outermost scope ends, so builders can wire fields first.
    class BuildScope {
    public:
        explicit BuildScope(Engine& engine);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        Engine& engine_;
    };

    // Finds an object by its path of names from a root ("Canvas/Showroom/Next")
    // in the active scene, then among the survivors.
    SceneObject* findObject(const std::string& path, bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        forEachRoot([&](SceneObject& root) {
            for (T* t : root.getComponentsInChildren<T>(includeInactive)) out.push_back(t);
        });
        return out;
    }
    template <typename T>
    T* findObjectOfType(bool includeInactive = false) const {
        auto all = findObjectsOfType<T>(includeInactive);
        return all.empty() ? nullptr : all.front();
    }
    Scene& activeScene() { return *active_; }
    Scene& survivorScene() { return *survivors_; }

    // Grows whenever objects or components are freed: a list of handles
    // kept elsewhere needs sweeping only when it has moved.
    uint64_t deaths() const { return deaths_; }

    // The system of type T, created on first use.
    template <typename T>
    T& system() {
        if (T* found = findSystem<T>()) return *found;
        systems_.push_back(std::make_unique<T>(*this));
        return static_cast<T&>(*systems_.back());
    }
    // Components ask for their systems every frame: the answer is
    // remembered by the type asked for (systems are only ever added, so the
    // first match stays the first, and a type not found is looked for again
    // only among systems added since).
    template <typename T>
    T* findSystem() const {
        SystemLookup* known = nullptr;
        for (SystemLookup& l : systemLookups_) {
            if (l.type == &typeid(T)) {
                known = &l;
                break;
            }
        }
        if (!known) {
            for (SystemLookup& l : systemLookups_) {
                if (*l.type == typeid(T)) {
                    known = &l;
                    break;
                }
            }
        }
        if (known && known->system) return static_cast<T*>(known->system);
        if (known && known->searched == systems_.size()) return nullptr;
        for (std::size_t i = known ? known->searched : 0; i < systems_.size(); ++i) {
            if (auto* t = dynamic_cast<T*>(systems_[i].get())) {
                if (known) {
                    known->system = t;
                } else {
                    systemLookups_.push_back({&typeid(T), t, 0});
                }
                return t;
            }
        }
        if (known) {
            known->searched = systems_.size();
        } else {
            systemLookups_.push_back({&typeid(T), nullptr, systems_.size()});
        }
        return nullptr;
    }

    // Runs a callback of game code; an error it throws is logged with the
    // component and the callback's name, and the game goes on.
    void guard(const Component* component, const char* what, const std::function<void()>& fn);
    void guard(const std::string& where, const std::function<void()>& fn);

    // Coroutines (Component::startCoroutine forwards here).
    CoroutineId startCoroutine(Component& owner, Coroutine routine);
    void stopCoroutine(CoroutineId id);
    void stopCoroutinesOf(const Component& owner);
    std::size_t runningCoroutines() const { return coroutines_.size(); }

    // Set by game code to end the run after this frame.
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // The player asked the window to close: the game's listeners ask first
    // (a quit dialog); with none listening the run ends.
    void requestClose() {
        if (closeRequested.listenerCount() == 0) {
            requestQuit();
        } else {
            closeRequested.invoke();
        }
    }
    Event<> closeRequested;

private:
    friend class SceneObject;
    friend class Component;
    friend class Scene;
    friend class SceneManager;
    friend class Transform;

    void forEachRoot(const std::function<void(SceneObject&)>& fn) const;
    void forEachSystem(const char* what, void (EngineSystem::*hook)());
    void runStarts();
    void runFixedSteps();
    // A per-frame list: the enabled components of active objects (onEnable
    // ran, onDisable has not), in creation order, so a pass never looks at
    // the many that sit disabled or on inactive objects.
    struct LiveEntry {
        Ref<Component> component;
        uint64_t order;  // the component's creation number
    };
    using LiveList = std::vector<LiveEntry>;
    // Joins or leaves the per-frame lists when onEnable or onDisable is due.
    void setLive(Component& c, bool live);
    // Takes a live component out of one per-frame list, or puts it back.
    void setResting(Component& c, uint8_t bit, bool resting);
    // Calls one per-frame callback of every started, active and enabled
    // component that implements it, in creation order.
    void forEachLive(LiveList& list, uint8_t bit, void (Component::*callback)(), const char* what);
    // Runs fn as guard() does, without wrapping it in a std::function.
    template <typename F>
    void guarded(const Component* component, const char* what, F&& fn) {
        try {
            fn();
        } catch (...) {
            reportFailure(component, what, std::current_exception());
        }
    }
    void reportFailure(const Component* component, const char* what, std::exception_ptr error);
    // Runs an engine hook as guard(where, fn) does, without a std::function
    // or a std::string made for every call.
    template <typename F>
    void guardedHook(const char* where, F&& fn) {
        try {
            fn();
        } catch (...) {
            reportHookFailure(where, std::current_exception());
        }
    }
    void reportHookFailure(const char* where, std::exception_ptr error);
    void resumeCoroutines();
    void processDestroys();
    void performSceneLoad(const std::string& name);

    // Object lifecycle helpers.
    void registerObject(SceneObject& object);
    void wakeComponent(Component& c);
    void propagateActivation(SceneObject& object);
    void destroyTree(SceneObject& object);
    void freeObject(SceneObject& object);

    static Engine* current_;
    static uint64_t nextInstanceId_;
    Engine* previous_ = nullptr;
    uint64_t instanceId_;

    Logger log_;
    Time time_;
    Input input_;
    Platform platform_;
    Resources resources_;
    SceneManager scenes_;
    Preferences* prefs_ = nullptr;

    std::unique_ptr<Scene> active_;
    std::unique_ptr<Scene> survivors_;
    std::vector<Ref<Component>> components_;  // every live component, in creation order
    // Those that may implement each per-frame callback, in creation order; a
    // component leaves a list once the callback turns out to be the default,
    // and while it is disabled or its object inactive.
    LiveList fixedUpdaters_, updaters_, lateUpdaters_;
    uint64_t liveChanges_ = 0;      // counts joins and leaves, so a pass sees them
    uint64_t nextComponentOrder_ = 1;
    std::vector<Ref<Component>> starting_;    // awoken, start not yet run
    // Counts components queued to start; the count and liveChanges_ when the
    // last look at the queue found none ready.
    uint64_t startsQueued_ = 0, startsQueuedSeen_ = UINT64_MAX, startsChangesSeen_ = 0;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    bool componentsDied_ = false;  // since the last sweep of the component lists
    uint64_t deaths_ = 0;          // counts frees of objects and components
    int buildDepth_ = 0;
    std::vector<Ref<SceneObject>> building_;

    struct CoroutineEntry {
        CoroutineId id;
        Ref<Component> owner;
        Coroutine::Handle handle;
        bool stopped = false;
        int64_t startFrame = 0;
    };
    std::vector<CoroutineEntry> coroutines_;
    std::vector<CoroutineId> dueCoroutines_;  // kept between frames: no allocation per frame
    CoroutineId nextCoroutineId_ = 1;
    CoroutineId runningCoroutine_ = 0;

    double fixedAccumulator_ = 0.0;
    std::vector<std::unique_ptr<EngineSystem>> systems_;
    // The type asked for and the system found for it, or how many systems
    // were searched in vain; filled by findSystem.
    struct SystemLookup {
        const std::type_info* type;
        EngineSystem* system;
        std::size_t searched;
    };
    mutable std::vector<SystemLookup> systemLookups_;
    bool quitRequested_ = false;
};

}  // namespace cs
