#pragma once
// Bullet's own ray-cast vehicle in a bare Bullet world: the yardstick the
// physics benchmark measures WheelPhysics against. Not used by the game; it
// sits here because only engine/physics may include Bullet.

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace cs {

class BulletVehicleReference {
public:
    BulletVehicleReference();
    ~BulletVehicleReference();
    BulletVehicleReference(const BulletVehicleReference&) = delete;
    BulletVehicleReference& operator=(const BulletVehicleReference&) = delete;

    // Grounds are static rigid bodies, which the vehicle's wheel rays hit.
    void addBoxGround(const glm::vec3& size, const glm::vec3& center);
    void addMeshGround(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices);
    // A 1200 kg car with a 1.8 × 0.6 × 4.2 m chassis and four wheels of
    // 0.33 m, standing at `position`; returns its index.
    int addCar(const glm::vec3& position);
    // Engine force per rear wheel (N), steer of the front wheels (radians,
    // Bullet's sign), brake per wheel.
    void setDrive(int car, float engineForce, float steer, float brake);
    float speed(int car) const;
    glm::vec3 position(int car) const;
    // Wheels of the car whose ray hit the ground in the last step (0..4).
    int wheelsInContact(int car) const;
    int carCount() const;
    // One simulation step of exactly dt.
    void step(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cs
