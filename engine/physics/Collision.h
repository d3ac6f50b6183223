#pragma once
// What a collision callback receives: the other side of the contact, the
// contact points and how fast the two came together.

#include <glm/vec3.hpp>

#include <array>
#include <cstddef>

namespace cs {

class Collider;
class RigidBody;
class SceneObject;

struct ContactPoint {
    glm::vec3 point{0.0f};   // world position, midway between the two surfaces
    glm::vec3 normal{0.0f};  // unit, pointing from the other collider toward this one
    float separation = 0.0f; // metres; negative when the surfaces overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// A short list of contact points held in place (a pair has at most a few).
class ContactList {
public:
    static constexpr std::size_t capacity = 8;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const ContactPoint& operator[](std::size_t i) const { return points_[i]; }
    const ContactPoint* begin() const { return points_.data(); }
    const ContactPoint* end() const { return points_.data() + count_; }

    void clear() { count_ = 0; }
    // Drops the point when the list is full.
    void push(const ContactPoint& p) {
        if (count_ < capacity) points_[count_++] = p;
    }

private:
    std::array<ContactPoint, capacity> points_{};
    std::size_t count_ = 0;
};

struct Collision {
    Collider* collider = nullptr;    // the other side's collider
    RigidBody* rigidbody = nullptr;  // the other side's body; null for static geometry
    SceneObject* object = nullptr;   // the other collider's object
    int layer = 0;                   // that object's layer
    // The other side's velocity minus this side's, taken before the step
    // resolved the contact (m/s); its length says how hard the hit was.
    glm::vec3 relativeVelocity{0.0f};
    // Impulse the contact applied to this side during the step (N·s).
    glm::vec3 impulse{0.0f};
    ContactList contacts;  // empty in an exit
};

}  // namespace cs
