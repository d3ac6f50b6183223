#pragma once
// Scenes and the scene loader. Scenes are built by code registered under a
// name; loading by name is deferred to the end of the frame.

#include "engine/core/Event.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cs {

class Engine;
class SceneObject;

class Scene {
public:
    Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    // Root objects in order (later roots draw on top in the UI).
    const std::vector<SceneObject*>& roots() const { return roots_; }
    std::size_t objectCount() const { return objects_.size(); }

private:
    friend class Engine;
    friend class SceneObject;
    friend class Transform;
    Engine& engine_;
    std::string name_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
};

class SceneManager {
public:
    using Builder = std::function<void(Scene& scene)>;

    explicit SceneManager(Engine& engine) : engine_(engine) {}

    void registerScene(const std::string& name, Builder builder);
    bool hasScene(const std::string& name) const { return builders_.count(name) > 0; }

    // Asks for the scene to replace the current one at the end of this frame.
    // An empty or unregistered name is refused with a logged error and the
    // current scene stays. Returns whether the request was taken.
    bool loadScene(const std::string& name);

    const std::string& activeSceneName() const;
    const std::string& pendingLoad() const { return pending_; }

    // Raised after the new scene's objects are awake and enabled, before their start.
    Event<const std::string&> sceneLoaded;

private:
    friend class Engine;
    Engine& engine_;
    std::map<std::string, Builder> builders_;
    std::string pending_;
};

}  // namespace cs
