/*
 * Runs the game loop and governs the life of scenes, objects, components and coroutines. Each
 * frame advances the clocks, then takes systems and components through starts, fixed steps,
 * updates, coroutines, late updates and rendering, and only afterwards frees what was queued for
 * destruction and swaps scenes. New objects are woken through one routine that compares a
 * component's wanted state with the callbacks it has already had, and that also feeds the sorted
 * per-frame lists. Callbacks may create, disable or destroy almost anything, so loops work on
 * copies, handles, ids or indices, and change counters tell them when a list has moved.
 */
#include "engine/core/Engine.h"

#include "engine/prefs/Preferences.h"

#include <algorithm>
#include <functional>

namespace cs {

Engine* Engine::current_ = nullptr;
uint64_t Engine::nextInstanceId_ = 1;

// Helpers the header-only pieces call --------------------------------------

void reportListenerError(const std::string& eventName, const std::string& what) {
    // With no engine alive there is no logger to write to, so the error is dropped.
    if (Engine* e = Engine::currentOrNull()) e->log().error("Listener of " + eventName + " failed: " + what);
}

// The same clock that resumeCoroutines compares ScaledTime waits with; it reads 0 when no engine
// exists instead of throwing as Engine::current() does.
double coroutineScaledNow() {
    Engine* e = Engine::currentOrNull();
    return e ? e->time().time : 0.0;
}

double coroutineRealNow() {
    Engine* e = Engine::currentOrNull();
    return e ? e->time().unscaledTime : 0.0;
}

// Scenes --------------------------------------------------------------------

Scene::~Scene() = default;

// Registering a name again replaces its earlier builder.
void SceneManager::registerScene(const std::string& name, Builder builder) {
    builders_[name] = std::move(builder);
}

// Only notes the request; frame() carries it out after the destroys. A second accepted call in the
// same frame overwrites the first, while a refused one leaves an earlier request standing.
bool SceneManager::loadScene(const std::string& name) {
    if (name.empty()) {
        engine_.log().error("Scene load refused: the scene name is empty");
        return false;
    }
    if (!hasScene(name)) {
        engine_.log().error("Scene load refused: no scene named '" + name + "'");
        return false;
    }
    pending_ = name;
    return true;
}

// Empty until the first load, because the constructor starts with a nameless scene.
const std::string& SceneManager::activeSceneName() const { return engine_.active_->name(); }

// Engine --------------------------------------------------------------------

Engine::Engine() : instanceId_(nextInstanceId_++), scenes_(*this) {
    // Contexts nest: the new engine becomes current and remembers the one before it. They must be
    // destroyed in reverse order of creation, since the destructor puts previous_ back without
    // checking it.
    previous_ = current_;
    current_ = this;
    // A scene must exist from the start, because createObject puts parentless objects into
    // *active_ without a null check.
    active_ = std::make_unique<Scene>(*this, "");
    survivors_ = std::make_unique<Scene>(*this, "DontDestroyOnLoad");
    platform_.systemLanguage = systemLanguageFromEnvironment();
}

Engine::~Engine() {
    // Objects first (their onDestroy may still talk to systems), then systems.
    for (Scene* scene : {active_.get(), survivors_.get()}) {
        // Iterates over a copy, because freeObject erases each root from scene->roots_ during the
        // loop.
        auto roots = scene->roots_;
        for (SceneObject* root : roots) destroyTree(*root);
    }
    // Stopping a coroutine only marks its entry, so frames can still be held here. The entries own
    // them through bare handles, which free nothing by themselves.
    for (auto& c : coroutines_) {
        if (c.handle) c.handle.destroy();
    }
    coroutines_.clear();
    active_.reset();
    survivors_.reset();
    // The lookups hold raw pointers into systems_, so they go before the systems they point to.
    systemLookups_.clear();
    systems_.clear();
    // Restored last, so that onDestroy callbacks and destructors run above still find this engine
    // through Engine::current().
    current_ = previous_;
}

Engine& Engine::current() {
    if (!current_) throw EngineUsageError("No engine context. Create a cs::Engine before running game code.");
    return *current_;
}

Engine* Engine::currentOrNull() { return current_; }

Preferences& Engine::prefs() {
    if (!prefs_) throw EngineUsageError("No preferences store. Call Engine::setPreferences first.");
    return *prefs_;
}

// The component is read only after fn has thrown, to build the message, so it must still be alive
// then. A null component is reported as "engine".
void Engine::guard(const Component* component, const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::string where = component ? component->typeName() + " on '" + component->object().path() + "'" : "engine";
        log_.error(where + " failed in " + what + ": " + e.what());
    } catch (...) {
        log_.error(std::string("unknown error in ") + what);
    }
}

// The logging half of guarded(): the template catches everything and hands it over as an
// exception_ptr, and rethrowing it here is what recovers the type and its message.
void Engine::reportFailure(const Component* component, const char* what, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::string where = component ? component->typeName() + " on '" + component->object().path() + "'" : "engine";
        log_.error(where + " failed in " + what + ": " + e.what());
    } catch (...) {
        log_.error(std::string("unknown error in ") + what);
    }
}

void Engine::reportHookFailure(const char* where, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log_.error(std::string(where) + " failed: " + e.what());
    } catch (...) {
        log_.error(std::string(where) + " failed with an unknown error");
    }
}

void Engine::guard(const std::string& where, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log_.error(where + " failed: " + e.what());
    } catch (...) {
        log_.error(where + " failed with an unknown error");
    }
}

// Objects and their lifecycle -----------------------------------------------

SceneObject& Engine::createObject(const std::string& name, Transform* parent) {
    // A child always joins its parent's scene, so a tree stays within one scene; freeObject relies
    // on this when it sweeps a single object list.
    Scene& scene = parent ? parent->object().scene() : *active_;
    // The scene owns the object through a pointer, so its address stays put when the vector grows;
    // the parent, child and root links are raw pointers to it.
    scene.objects_.push_back(std::make_unique<SceneObject>(*this, scene, name));
    SceneObject& object = *scene.objects_.back();
    if (parent) {
        object.transform_.parent_ = parent;
        parent->children_.push_back(&object.transform_);
        // Taken from the parent at once, so that a child made under an inactive parent is not
        // woken as if it were active.
        object.activeInHierarchy_ = parent->object().activeInHierarchy_;
    } else {
        scene.roots_.push_back(&object);
    }
    registerObject(object);
    return object;
}

// While a build scope is open the object counts as unbuilt, and propagateActivation passes over
// it, so toggling its active state in a builder wakes nothing early. Outside a scope it is built
// from the start.
void Engine::registerObject(SceneObject& object) {
    if (buildDepth_ > 0) {
        object.built_ = false;
        building_.emplace_back(&object);
    } else {
        object.built_ = true;
    }
}

Engine::BuildScope::BuildScope(Engine& engine) : engine_(engine) { ++engine_.buildDepth_; }

Engine::BuildScope::~BuildScope() {
    // Only the outermost scope wakes objects. With two scopes open, closing the inner one takes
    // the depth from 2 to 1 and returns; closing the outer one reaches 0 and goes on.
    if (--engine_.buildDepth_ > 0) return;
    // Taken out of the engine first, because an awake below may open a scope of its own, which
    // fills building_ afresh and wakes its objects before this loop continues.
    auto built = std::move(engine_.building_);
    engine_.building_.clear();
    // All objects are marked built before the first one wakes, so an awake that activates another
    // object of the same batch is not ignored by propagateActivation.
    for (auto& ref : built) {
        if (SceneObject* o = ref.get()) o->built_ = true;
    }
    for (auto& ref : built) {
        SceneObject* o = ref.get();
        if (!o) continue;
        // By index with the size read each time, because an awake may add components to the same
        // object and move the vector's storage.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            engine_.wakeComponent(*o->components_[i]);
            // The callback may have freed the object, for instance by loading a scene at once; o
            // would then dangle, so the loop ends before touching it.
            if (!ref) break;
        }
    }
}

// Brings a component in line with its present state: awake once, then onEnable or onDisable if
// due. The flags record which callbacks it has had, so calling this again with nothing changed
// calls nothing twice.
void Engine::wakeComponent(Component& c) {
    Ref<Component> ref(&c);
    if (c.pendingDestroy_) return;
    if (!c.object_->activeInHierarchy()) {
        if (c.enabledCalled_) {
            // Cleared before the callback, so that a nested call made from onDisable does not run
            // onDisable a second time.
            c.enabledCalled_ = false;
            setLive(c, false);
            guard(&c, "onDisable", [&] { c.onDisable(); });
        }
        // An inactive object stops its components' coroutines. The branch at the end for a
        // component that is merely disabled does not stop them.
        if (ref) stopCoroutinesOf(c);
        return;
    }
    if (!c.awoken_) {
        // Marked and queued before awake runs, so awake is not repeated by a nested call and start
        // stays due even if awake throws. enabled_ is not looked at here: a disabled component on
        // an active object gets its awake too, and its start waits in the queue.
        c.awoken_ = true;
        starting_.push_back(ref);
        ++startsQueued_;
        guard(&c, "awake", [&] { c.awake(); });
        // Awake may have destroyed the component or deactivated its object. The handle must be
        // tested first, since c is not valid once it is empty. After a deactivation, onEnable is
        // left to a later call.
        if (!ref || !c.object_->activeInHierarchy()) return;
    }
    // enabled_ is the wanted state and enabledCalled_ the one the component was last told about; a
    // callback is due only when they differ.
    if (c.enabled_ && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        setLive(c, true);
        guard(&c, "onEnable", [&] { c.onEnable(); });
    } else if (!c.enabled_ && c.enabledCalled_) {
        c.enabledCalled_ = false;
        setLive(c, false);
        guard(&c, "onDisable", [&] { c.onDisable(); });
    }
}

void Engine::propagateActivation(SceneObject& object) {
    // The tree is gathered as handles before anything wakes, parents ahead of children, because
    // callbacks may reparent, add or free objects while the loop runs.
    std::vector<Ref<SceneObject>> tree;
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        tree.emplace_back(&o);
        for (Transform* t : o.transform_.children()) collect(t->object());
    };
    collect(object);
    for (auto& ref : tree) {
        SceneObject* o = ref.get();
        if (!o || !o->built_) continue;
        for (std::size_t i = 0; i < o->components_.size() && ref; ++i) wakeComponent(*o->components_[i]);
    }
}

Ref<SceneObject> Engine::instantiate(const std::string& templateName, const glm::vec3& position,
                                     const glm::quat& rotation, Transform* parent) {
    const Template* tmpl = resources_.findTemplate(templateName);
    if (!tmpl) throw MissingResourceError("No template named '" + templateName + "'");
    return instantiate(*tmpl, position, rotation, parent);
}

Ref<SceneObject> Engine::instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                                     Transform* parent) {
    Ref<SceneObject> root;
    {
        BuildScope scope(*this);
        SceneObject& object = createObject(tmpl.objectName, parent);
        // Kept as a handle because an awake run at the end of the scope may destroy the object;
        // the caller then receives an empty one.
        root.reset(&object);
        if (tmpl.build) tmpl.build(object);
        // Placed after build, so the requested pose replaces one that build gave the root, and
        // before the scope ends, so that awake already sees the final pose.
        object.transform().setPosition(position);
        object.transform().setRotation(rotation);
    }
    return root;
}

// Queues the component for processDestroys, so it stays valid until then. The flag keeps a second
// call from queueing it twice and stops wakeComponent from enabling it again.
void Engine::destroy(Component& component) {
    if (component.pendingDestroy_) return;
    component.pendingDestroy_ = true;
    componentDestroyQueue_.emplace_back(&component);
}

void Engine::destroyTree(SceneObject& root) {
    std::vector<Ref<SceneObject>> tree;
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        tree.emplace_back(&o);
        for (Transform* t : o.transform_.children()) collect(t->object());
    };
    collect(root);
    // Two passes: each onDisable in the tree runs before the first onDestroy, so while an
    // onDestroy runs, the other components of the tree have been disabled but not yet freed.
    for (auto& ref : tree) {
        if (!ref) continue;
        for (auto& c : ref->components_) {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                setLive(*c, false);
                guard(c.get(), "onDisable", [&] { c->onDisable(); });
            }
        }
    }
    for (auto& ref : tree) {
        if (!ref) continue;
        for (auto& c : ref->components_) {
            stopCoroutinesOf(*c);
            // A component that never awoke gets no onDestroy. Clearing the flag first means that a
            // destroy begun from inside the callback does not call it again.
            if (c->awoken_) {
                c->awoken_ = false;
                guard(c.get(), "onDestroy", [&] { c->onDestroy(); });
            }
        }
    }
    if (root.alive()) freeObject(root);
}

void Engine::freeObject(SceneObject& root) {
    Scene& scene = root.scene();
    // Unlinked first, so that neither the parent's children nor the scene's root list keeps a
    // pointer to freed memory.
    if (Transform* parent = root.transform_.parent_) {
        std::erase(parent->children_, &root.transform_);
    } else {
        std::erase(scene.roots_, &root);
    }
    std::vector<SceneObject*> tree;
    std::function<void(SceneObject&)> collect = [&](SceneObject& o) {
        tree.push_back(&o);
        for (Transform* t : o.transform_.children()) collect(t->object());
    };
    collect(root);
    // The whole tree is marked dead before anything is freed, so one pass over the scene's objects
    // removes it: freeing a tree of 3 in a scene of 100 scans the list once, not three times.
    for (SceneObject* o : tree) o->markDead();
    componentsDied_ = true;
    // Rises by one for the whole tree, not for each object; it shows that something died, not how
    // much.
    ++deaths_;
    std::erase_if(scene.objects_, [](const std::unique_ptr<SceneObject>& p) { return !p->alive(); });
}

void Engine::processDestroys() {
    // onDestroy may destroy more; go on until the queues are empty.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        // Moved to a local first, so that a destroy called from a callback lands in the emptied
        // queue and is handled in the next round instead of disturbing this loop.
        auto components = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (auto& ref : components) {
            Component* c = ref.get();
            if (!c) continue;
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                setLive(*c, false);
                guard(c, "onDisable", [&] { c->onDisable(); });
            }
            stopCoroutinesOf(*c);
            if (c->awoken_) {
                c->awoken_ = false;
                guard(c, "onDestroy", [&] { c->onDestroy(); });
            }
            auto& list = c->object_->components_;
            // This erases the owning pointer and frees the component; c must not be used after it.
            std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
            componentsDied_ = true;
            ++deaths_;
        }
        auto objects = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& ref : objects) {
            // An object freed earlier with its parent's tree leaves an empty handle and is
            // skipped, so queueing both parent and child is harmless.
            if (SceneObject* o = ref.get()) destroyTree(*o);
        }
    }
    // The lists hold every live component: sweep them only after deaths.
    if (!componentsDied_) return;
    componentsDied_ = false;
    std::erase_if(components_, [](const Ref<Component>& r) { return !r; });
    for (auto* list : {&fixedUpdaters_, &updaters_, &lateUpdaters_}) {
        // Counted only when entries really went, so that a death alone does not make runStarts
        // look through its queue again.
        if (std::erase_if(*list, [](const LiveEntry& e) { return !e.component; }) > 0) ++liveChanges_;
    }
    std::erase_if(starting_, [](const Ref<Component>& r) { return !r; });
}

// Finding ---------------------------------------------------------------------

void Engine::forEachRoot(const std::function<void(SceneObject&)>& fn) const {
    for (const Scene* scene : {active_.get(), survivors_.get()}) {
        // Copied because fn may create or destroy roots.
        auto roots = scene->roots_;
        for (SceneObject* r : roots) fn(*r);
    }
}

SceneObject* Engine::findObject(const std::string& path, bool includeInactive) const {
    std::string::size_type slash = path.find('/');
    // "Canvas/Showroom/Next" splits into the root name "Canvas" and the rest "Showroom/Next".
    // Without a slash, substr(0, npos) keeps the whole path as the root name.
    std::string head = path.substr(0, slash);
    for (const Scene* scene : {active_.get(), survivors_.get()}) {
        for (SceneObject* root : scene->roots_) {
            if (root->name != head) continue;
            SceneObject* found = root;
            if (slash != std::string::npos) {
                Transform* t = root->transform().find(path.substr(slash + 1));
                found = t ? &t->object() : nullptr;
            }
            // Several roots may share a name: when one lacks the rest of the path, or its match is
            // inactive and not wanted, the search goes on with the next.
            if (found && (includeInactive || found->activeInHierarchy())) return found;
        }
    }
    return nullptr;
}

// The frame ---------------------------------------------------------------------

void Engine::frame(float realDeltaSeconds) {
    // A negative duration counts as zero, so the clocks never run backwards from it.
    float real = std::max(0.0f, realDeltaSeconds);
    time_.unscaledDeltaTime = real;
    // The cap applies before the scale, and only to game time. With maximumDeltaTime 0.1 and
    // timeScale 0.5, a real 0.25 s gives a deltaTime of 0.05, while unscaledTime still gains 0.25.
    time_.deltaTime = std::min(real, time_.maximumDeltaTime) * time_.timeScale;
    time_.unscaledTime += real;
    time_.time += time_.deltaTime;
    ++time_.frameCount;

    input_.beginFrame(real);
    forEachSystem("system beginFrame", &EngineSystem::beginFrame);
    runStarts();
    runFixedSteps();
    // Run again because fixed steps may have created or enabled components, and forEachLive skips
    // those not yet started; this way they get their first update in this same frame.
    runStarts();
    forEachLive(updaters_, Component::kUpdate, &Component::update, "update");
    resumeCoroutines();
    forEachLive(lateUpdaters_, Component::kLateUpdate, &Component::lateUpdate, "lateUpdate");
    forEachSystem("system render", &EngineSystem::render);
    processDestroys();
    if (!scenes_.pending_.empty()) {
        // The name is taken and pending_ cleared before the load, so that a loadScene called while
        // the new scene is being built survives as a request for the next frame.
        std::string name = std::move(scenes_.pending_);
        scenes_.pending_.clear();
        performSceneLoad(name);
    }
    forEachSystem("system endFrame", &EngineSystem::endFrame);
}

void Engine::forEachSystem(const char* what, void (EngineSystem::*hook)()) {
    // By index: a system created inside a hook joins from the next call on.
    for (std::size_t i = 0, n = systems_.size(); i < n; ++i) {
        // The system is fetched from systems_ inside the call because an earlier hook may have
        // grown the vector. One that throws is logged and the rest still run.
        guardedHook(what, [&] { (systems_[i].get()->*hook)(); });
    }
}

void Engine::runStarts() {
    // A waiting component becomes ready only by being enabled or activated,
    // which changes the live lists: with nothing queued and no such change
    // since the last look, none is ready.
    if (starting_.empty() || (startsQueued_ == startsQueuedSeen_ && liveChanges_ == startsChangesSeen_)) return;
    // Starts may create components that also need starting; take turns.
    while (!starting_.empty()) {
        std::vector<Ref<Component>> ready;
        std::vector<Ref<Component>> waiting;
        for (auto& ref : starting_) {
            Component* c = ref.get();
            if (!c) continue;
            if (c->isActiveAndEnabled()) {
                ready.push_back(ref);
            } else {
                waiting.push_back(ref);
            }
        }
        // The queue is replaced before the first start runs, so components awoken by a start are
        // appended to it and picked up in the next round.
        starting_ = std::move(waiting);
        if (ready.empty()) {
            // Remembers the state in which nothing was ready, which lets the check at the top skip
            // the scan on later calls until either counter moves.
            startsQueuedSeen_ = startsQueued_;
            startsChangesSeen_ = liveChanges_;
            return;
        }
        for (auto& ref : ready) {
            Component* c = ref.get();
            if (!c || c->started_) continue;
            c->started_ = true;
            guard(c, "start", [&] { c->start(); });
        }
    }
}

void Engine::runFixedSteps() {
    // The lower bound keeps the loop finite: with a step of zero the accumulator would never
    // shrink.
    float step = std::max(time_.fixedDeltaTime, 1e-4f);
    fixedAccumulator_ += time_.deltaTime;
    float frameDelta = time_.deltaTime;
    // The remainder carries over between frames. With a step of 0.02 and a deltaTime of 0.05, the
    // first frame runs 2 steps and keeps 0.01; the next has 0.06 and runs 3. The small tolerance
    // keeps rounding from putting off a step that is due.
    while (fixedAccumulator_ >= step - 1e-7) {
        fixedAccumulator_ -= step;
        time_.inFixedStep = true;
        // Callbacks in a fixed step read the step length from deltaTime; the frame's own value is
        // put back after the loop for update and what follows.
        time_.deltaTime = step;
        time_.fixedTime += step;
        forEachLive(fixedUpdaters_, Component::kFixedUpdate, &Component::fixedUpdate, "fixedUpdate");
        // A system created inside a hook joins from the next call on.
        for (std::size_t i = 0, n = systems_.size(); i < n; ++i) {
            guardedHook("physics step", [&] { systems_[i]->physicsStep(step); });
        }
        forEachSystem("physics callbacks", &EngineSystem::afterPhysicsStep);
        time_.inFixedStep = false;
        step = std::max(time_.fixedDeltaTime, 1e-4f);  // a car start may change it
    }
    time_.deltaTime = frameDelta;
}

void Engine::setLive(Component& c, bool live) {
    const auto byOrder = [](const LiveEntry& e, uint64_t order) { return e.order < order; };
    const std::pair<LiveList*, uint8_t> lists[] = {
        {&fixedUpdaters_, Component::kFixedUpdate}, {&updaters_, Component::kUpdate}, {&lateUpdaters_, Component::kLateUpdate}};
    for (auto [list, bit] : lists) {
        // The lists are sorted by creation number, so a binary search finds either the entry or
        // the place that keeps the order.
        auto at = std::lower_bound(list->begin(), list->end(), c.order_, byOrder);
        const bool there = at != list->end() && at->order == c.order_;
        // A callback known to be unimplemented stays out for good, even when the component is
        // enabled again, and a resting one stays out until setResting lifts it.
        if (live && !there && !((c.notImplemented_ | c.resting_) & bit)) {
            list->insert(at, LiveEntry{Ref<Component>(&c), c.order_});
        } else if (!live && there) {
            list->erase(at);
        }
    }
    // Counted even if no list changed: a component with no per-frame callbacks may still be
    // waiting for its start, and runStarts learns from this counter that it was enabled.
    ++liveChanges_;
}

void Engine::setResting(Component& c, uint8_t bit, bool resting) {
    const uint8_t was = c.resting_;
    c.resting_ = resting ? static_cast<uint8_t>(was | bit) : static_cast<uint8_t>(was & ~bit);
    // The bit is recorded even for a component that is not enabled; setLive reads it when the
    // component is enabled later, so only the list work is skipped here.
    if (c.resting_ == was || !c.enabledCalled_ || (c.notImplemented_ & bit)) return;
    LiveList& list = bit == Component::kFixedUpdate ? fixedUpdaters_ : bit == Component::kUpdate ? updaters_ : lateUpdaters_;
    const auto at = std::lower_bound(list.begin(), list.end(), c.order_,
                                     [](const LiveEntry& e, uint64_t order) { return e.order < order; });
    const bool there = at != list.end() && at->order == c.order_;
    if (!resting && !there) {
        list.insert(at, LiveEntry{Ref<Component>(&c), c.order_});
    } else if (resting && there) {
        list.erase(at);
    }
    ++liveChanges_;
}

void Engine::forEachLive(LiveList& list, uint8_t bit, void (Component::*callback)(), const char* what) {
    // Components created during this pass wait for the next one. A callback
    // may enable or disable others: the pass goes on after the one it called,
    // by creation order.
    const uint64_t newest = nextComponentOrder_;
    bool defaultsFound = false;
    uint64_t changes = liveChanges_;
    for (std::size_t i = 0; i < list.size();) {
        const uint64_t order = list[i].order;
        if (order >= newest) break;
        Component* c = list[i].component.get();
        if (c && c->started_ && c->isActiveAndEnabled()) {
            guarded(c, what, [&] { (c->*callback)(); });
            // The callback may have destroyed it: ask the handle again.
            if (Component* still = list[i].component.get(); still && changes == liveChanges_ && (still->notImplemented_ & bit)) {
                defaultsFound = true;
            }
        }
        if (changes != liveChanges_) {
            changes = liveChanges_;
            // The index means nothing once the list has changed, so the place is found again by
            // order. With orders 2, 5, 9, if 5 disables 2, the list becomes 5, 9 and the search
            // after 5 gives index 1, which is 9; a plain ++i would have moved to 2 and missed it.
            i = static_cast<std::size_t>(std::upper_bound(list.begin(), list.end(), order,
                                                          [](uint64_t o, const LiveEntry& e) { return o < e.order; }) -
                                         list.begin());
            defaultsFound = true;  // look again below: the entry may have moved
        } else {
            ++i;
        }
    }
    if (defaultsFound) {
        // Unimplemented callbacks are removed after the pass, not during it, so the index stays
        // steady. Entries whose component has died are left for processDestroys.
        if (std::erase_if(list, [bit](const LiveEntry& e) {
                const Component* c = e.component.get();
                return c && (c->notImplemented_ & bit);
            }) > 0) {
            ++liveChanges_;
        }
    }
}

// Coroutines --------------------------------------------------------------------

CoroutineId Engine::startCoroutine(Component& owner, Coroutine routine) {
    Coroutine::Handle handle = routine.release();
    // 0 is the id for no coroutine; real ids start at 1.
    if (!handle) return 0;
    CoroutineId id = nextCoroutineId_++;
    // Entered before the first resume, so that the routine can already be stopped by id or by
    // owner while it runs.
    coroutines_.push_back({id, Ref<Component>(&owner), handle, false, time_.frameCount});
    // Run at once up to the first wait.
    CoroutineId outer = runningCoroutine_;
    runningCoroutine_ = id;
    // Resumed through the local handle, because the routine may start others and make coroutines_
    // move its entries. The outer id is saved for the same nesting.
    handle.resume();
    runningCoroutine_ = outer;
    if (handle.done()) {
        if (handle.promise().error) {
            try {
                std::rethrow_exception(handle.promise().error);
            } catch (const std::exception& e) {
                log_.error("Coroutine of " + owner.typeName() + " on '" + owner.object().path() + "' failed: " + e.what());
            }
        }
        for (auto& e : coroutines_) {
            // A routine that finishes at once is only marked; its frame is freed by the sweep in
            // resumeCoroutines, and until then runningCoroutines() counts it. The caller still
            // gets its id.
            if (e.id == id) e.stopped = true;
        }
    }
    return id;
}

// Only marks the entry, so a routine may stop itself without its running frame being destroyed
// under it. An unknown id does nothing.
void Engine::stopCoroutine(CoroutineId id) {
    for (auto& e : coroutines_) {
        if (e.id == id) e.stopped = true;
    }
}

void Engine::stopCoroutinesOf(const Component& owner) {
    for (auto& e : coroutines_) {
        if (e.owner.get() == &owner) e.stopped = true;
    }
}

void Engine::resumeCoroutines() {
    const double scaledNow = time_.time;
    const double realNow = time_.unscaledTime;
    constexpr double eps = 1e-7;
    // Works in two steps: the due ids are gathered first and resumed afterwards, because a resumed
    // routine may add entries and invalidate a loop over coroutines_.
    std::vector<CoroutineId>& due = dueCoroutines_;
    due.clear();
    for (auto& e : coroutines_) {
        // A routine started during this frame waits at least until the next one.
        if (e.stopped || !e.owner || e.startFrame == time_.frameCount) continue;
        const auto& p = e.handle.promise();
        bool ready = false;
        switch (p.wait) {
            case WaitKind::None:
            case WaitKind::NextFrame: ready = true; break;
            // The tolerance absorbs rounding in the summed clock: a wait until 1.0 is over at
            // 0.99999995 instead of costing one more frame.
            case WaitKind::ScaledTime: ready = scaledNow + eps >= p.resumeAt; break;
            case WaitKind::RealTime: ready = realNow + eps >= p.resumeAt; break;
        }
        if (ready) due.push_back(e.id);
    }
    for (CoroutineId id : due) {
        // Looked up anew by id, since a routine resumed earlier in this loop may have moved the
        // entries, stopped this one or caused its owner to be freed.
        auto it = std::find_if(coroutines_.begin(), coroutines_.end(), [id](const CoroutineEntry& e) { return e.id == id; });
        if (it == coroutines_.end() || it->stopped || !it->owner) continue;
        Coroutine::Handle handle = it->handle;
        Ref<Component> owner = it->owner;
        runningCoroutine_ = id;
        handle.resume();
        runningCoroutine_ = 0;
        if (handle.done()) {
            if (handle.promise().error) {
                // Named after the run: the owner lives on to the end of the frame
                // (destroys wait until then) unless a scene was loaded at once.
                const std::string where = owner ? owner->typeName() + " on '" + owner->object().path() + "'"
                                                : std::string("a component destroyed while it ran");
                try {
                    std::rethrow_exception(handle.promise().error);
                } catch (const std::exception& e) {
                    log_.error("Coroutine of " + where + " failed: " + e.what());
                }
            }
            stopCoroutine(id);
        }
    }
    // Frames of stopped, finished and ownerless routines are freed here, after the resume loop, so
    // none is destroyed by the loop that is running it.
    std::erase_if(coroutines_, [](CoroutineEntry& e) {
        if (e.stopped || !e.owner) {
            e.handle.destroy();
            return true;
        }
        return false;
    });
}

// Scene loading -----------------------------------------------------------------

bool Engine::loadSceneNow(const std::string& name) {
    // Goes through loadScene for its checks, then clears the request it left, or frame() would
    // load the scene a second time. An earlier pending request is dropped with it.
    if (!scenes_.loadScene(name)) return false;
    scenes_.pending_.clear();
    performSceneLoad(name);
    return true;
}

void Engine::performSceneLoad(const std::string& name) {
    auto roots = active_->roots_;
    for (SceneObject* root : roots) {
        if (root->alive()) destroyTree(*root);
    }
    // Flushes the queues while the old scene still exists, so that its last callbacks run and dead
    // handles are swept before the new scene takes its place. The survivors' scene is kept.
    processDestroys();
    active_ = std::make_unique<Scene>(*this, name);
    ++deaths_;
    {
        // Objects made by the builder wake together when this block ends, so sceneLoaded listeners
        // find them awake. If the builder throws, the error is logged and what it had built by
        // then still wakes.
        BuildScope scope(*this);
        auto& builder = scenes_.builders_.at(name);
        guard("building scene '" + name + "'", [&] { builder(*active_); });
    }
    log_.info("Scene loaded: " + name);
    scenes_.sceneLoaded.invoke(name);
}

}  // namespace cs
