#pragma once
// Scene objects: a name, an active flag, a transform and components. Objects
// belong to their scene; game code holds Ref<SceneObject> handles.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace cs {

class Scene;

// Position, rotation and scale relative to the parent, with the world pose
// derived. Axes: x right, y up, z forward; a positive rotation about y turns
// right seen from above. Euler angles are degrees applied z, then x, then y.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& object() const { return owner_; }

    glm::vec3 localPosition{0.0f};
    glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale{1.0f};

    glm::vec3 position() const;
    void setPosition(const glm::vec3& world);
    glm::quat rotation() const;
    void setRotation(const glm::quat& world);
    glm::vec3 lossyScale() const;

    glm::vec3 eulerAngles() const;
    void setEulerAngles(const glm::vec3& degrees);
    glm::vec3 localEulerAngles() const;
    void setLocalEulerAngles(const glm::vec3& degrees);

    glm::vec3 forward() const;
    glm::vec3 right() const;
    glm::vec3 up() const;

    glm::mat4 localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::vec3 transformPoint(const glm::vec3& local) const;
    glm::vec3 inverseTransformPoint(const glm::vec3& world) const;
    glm::vec3 transformDirection(const glm::vec3& local) const;         // rotation only
    glm::vec3 inverseTransformDirection(const glm::vec3& world) const;  // rotation only
    void rotate(const glm::vec3& eulerDegrees);  // in local space
    void lookAt(const glm::vec3& worldTarget, const glm::vec3& worldUp = {0.0f, 1.0f, 0.0f});

    Transform* parent() const { return parent_; }
    // Reparents; with worldPositionStays the world pose is kept, otherwise the
    // local values are kept. A null parent makes it a root of its scene.
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform& child(int index) const { return *children_.at(index); }
    const std::vector<Transform*>& children() const { return children_; }
    // Finds a descendant by name or by a path of names joined with "/".
    Transform* find(const std::string& path) const;
    int siblingIndex() const;
    Transform& root();
    bool isChildOf(const Transform& other) const;

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;

    // The world matrix and rotation are kept from the last time they were
    // asked for, with the local values and the parent's stamp they came
    // from; they are worked out again only when one of those differs (the
    // local values are public fields, so a change is seen by comparing).
    // A stamp counts how often each was worked out.
    struct WorldCache {
        // The local position, rotation (x, y, z, w) and scale it came from,
        // four floats each (the last of position and scale 0), so that one
        // comparison of four floats at a time tells whether they still hold.
        alignas(16) float local[12] = {};
        const Transform* parent = nullptr;
        uint64_t parentStamp = 0;
        uint64_t stamp = 0;  // 0: never worked out
    };
    const glm::mat4& worldMatrix() const;
    const glm::mat4& inverseWorldMatrix() const;
    const glm::quat& worldRotation() const;
    // The cold halves of the two above: work the pose out and remember it.
    const glm::mat4& rebuildWorldMatrix(const glm::mat4* parentMatrix, uint64_t parentStamp) const;
    const glm::quat& rebuildWorldRotation(const glm::quat* parentRotation, uint64_t parentStamp) const;
    uint64_t matrixStamp() const { return matrixCache_.stamp; }

    mutable WorldCache matrixCache_, rotationCache_;
    mutable glm::mat4 matrix_{1.0f};
    mutable glm::mat4 inverse_{1.0f};
    mutable uint64_t inverseStamp_ = 0;  // the matrix stamp inverse_ was made from
    mutable glm::quat rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    // The last conversions between Euler angles and rotations, kept because
    // game code reads the same angles several times a frame and writes back
    // what it read. Inputs match bit for bit (a signed zero or a NaN is its
    // own key), so the answer is always what converting anew would give.
    struct EulerMemo {
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 degrees{0.0f};
        bool valid = false;
    };
    mutable EulerMemo worldEuler_, localEuler_, fromEuler_;
    glm::vec3 eulerOf(const glm::quat& q, EulerMemo& memo) const;
    glm::quat rotationOf(const glm::vec3& degrees) const;

    SceneObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
};

class SceneObject : public Tracked {
public:
    SceneObject(Engine& engine, Scene& scene, std::string name);
    ~SceneObject() override;

    std::string name;
    std::string tag;
    int layer = 0;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Engine& engine() const { return engine_; }
    Scene& scene() const { return *scene_; }

    bool activeSelf() const { return activeSelf_; }
    // Active itself and every parent; kept up to date by setActive and
    // setParent, so reading it costs no walk up the parents.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // Adds a component. Outside a build scope it wakes at once (awake, and
    // onEnable when active); inside one it wakes when the scope ends.
    template <typename T, typename... Args>
    T& addComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "components derive from cs::Component");
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        attach(std::move(owned));
        return ref;
    }

    template <typename T>
    T* getComponent() const {
        for (auto& c : components_) {
            if (c->pendingDestroy_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_) {
            if (c->pendingDestroy_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    // Searches this object and its descendants, depth first.
    template <typename T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = getComponent<T>()) return t;
        for (Transform* c : transform_.children()) {
            if (T* t = c->object().getComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <typename T>
    T* getComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent()) {
            if (T* c = t->object().getComponent<T>()) return c;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Marks this object (and its children) for destruction at the end of the frame.
    void destroy();
    bool pendingDestroy() const { return pendingDestroy_; }
    // Keeps this object (a root) alive across scene loads.
    void dontDestroyOnLoad();

    // "Parent/Child" path from the scene root.
    std::string path() const;

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    friend class Component;

    template <typename T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : getComponents<T>()) out.push_back(t);
        for (Transform* c : transform_.children()) c->object().collectInChildren<T>(out, includeInactive);
    }

    void attach(std::unique_ptr<Component> component);
    // Recomputes activeInHierarchy for this object and its descendants.
    void refreshActiveInHierarchy();

    Engine& engine_;
    Scene* scene_;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool pendingDestroy_ = false;
    bool built_ = false;  // false while its build scope is open
};

}  // namespace cs
