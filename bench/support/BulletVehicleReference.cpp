/*
 * Simulates reference cars in a bare Bullet world: grounds and cars are added first, setDrive
 * stores controls in a car's vehicle, and step lets the world act on them. Each vehicle is
 * registered as a world action, so its wheel rays, suspension and drive run inside the step, and
 * the getters read what the last step left. The Bullet objects refer to one another by raw
 * pointer, so Impl owns them all and takes bodies and actions out of the world before they are
 * freed.
 */
#include "bench/support/BulletVehicleReference.h"

#include "engine/physics/BulletConvert_internal.h"

#include <btBulletDynamicsCommon.h>

namespace cs {

using detail::toBt;
using detail::toGlm;

struct BulletVehicleReference::Impl {
    // Each member points at ones declared above it, and destruction runs in reverse, so the
    // vehicle goes before its ray caster and chassis, and the chassis before its shapes.
    struct Car {
        std::unique_ptr<btBoxShape> box;
        std::unique_ptr<btCompoundShape> chassisShape;
        std::unique_ptr<btRigidBody> chassis;
        std::unique_ptr<btVehicleRaycaster> raycaster;
        std::unique_ptr<btRaycastVehicle> vehicle;
    };

    // The world keeps pointers to the four objects above it, so it must stay declared after them
    // to be destroyed first.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> groundShapes;
    std::unique_ptr<btTriangleIndexVertexArray> groundMesh;
    // Bullet's triangle array keeps pointers into these two buffers instead of copying them, so
    // they are held here with the world.
    std::vector<float> groundVertices;
    std::vector<int> groundIndices;
    std::vector<std::unique_ptr<btRigidBody>> grounds;
    std::vector<Car> cars;

    // Cars and grounds are declared after the world and so are freed before it; unless removed
    // here, the world's destructor would walk over dead bodies.
    ~Impl() {
        for (Car& c : cars) {
            world.removeAction(c.vehicle.get());
            world.removeRigidBody(c.chassis.get());
        }
        for (auto& g : grounds) world.removeRigidBody(g.get());
    }

    // The ground is a static rigid body (mass 0): Bullet's vehicle ray caster
    // only reports hits on rigid bodies, so on a plain collision object every
    // wheel ray would miss and the cars would rest on their chassis.
    void addGround(std::unique_ptr<btCollisionShape> shape, const glm::vec3& center) {
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, shape.get());
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), toBt(center));
        info.m_friction = 1.0f;
        auto object = std::make_unique<btRigidBody>(info);
        world.addRigidBody(object.get());
        groundShapes.push_back(std::move(shape));
        grounds.push_back(std::move(object));
    }
};

BulletVehicleReference::BulletVehicleReference() : impl_(std::make_unique<Impl>()) {
    impl_->world.setGravity(btVector3(0, -9.81f, 0));
}

BulletVehicleReference::~BulletVehicleReference() = default;

void BulletVehicleReference::addBoxGround(const glm::vec3& size, const glm::vec3& center) {
    // Bullet takes half extents: a size of 20 × 1 × 20 m becomes (10, 0.5, 10).
    impl_->addGround(std::make_unique<btBoxShape>(toBt(size * 0.5f)), center);
}

void BulletVehicleReference::addMeshGround(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices) {
    for (const glm::vec3& v : vertices) impl_->groundVertices.insert(impl_->groundVertices.end(), {v.x, v.y, v.z});
    impl_->groundIndices = indices;
    // Three indices make a triangle and three packed floats a vertex, which gives the two strides.
    // The ground is placed at the origin, so vertices are world coordinates.
    impl_->groundMesh = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(indices.size() / 3), impl_->groundIndices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(vertices.size()), impl_->groundVertices.data(), static_cast<int>(3 * sizeof(float)));
    impl_->addGround(std::make_unique<btBvhTriangleMeshShape>(impl_->groundMesh.get(), true), glm::vec3(0.0f));
}

int BulletVehicleReference::addCar(const glm::vec3& position) {
    Impl::Car car;
    car.box = std::make_unique<btBoxShape>(btVector3(0.9f, 0.3f, 2.1f));
    car.chassisShape = std::make_unique<btCompoundShape>();
    // The chassis box sits 0.2 m above the body origin, the centre of mass 0.1 m below it.
    car.chassisShape->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.3f, 0)), car.box.get());
    const float mass = 1200.0f;
    btVector3 inertia;
    // Inertia is taken about the box's own centre, without the 0.3 m offset: about 1800, 2088 and
    // 360 kg·m² around x, y and z.
    car.box->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, car.chassisShape.get(), inertia);
    car.chassis = std::make_unique<btRigidBody>(info);
    // With position.y = 1.0 the centre of mass starts at 0.9 and the box centre at 0.9 + 0.3 =
    // 1.2.
    car.chassis->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(position + glm::vec3(0, -0.1f, 0))));
    // A car at rest would otherwise be put to sleep, and wheel impulses do not wake a body.
    car.chassis->setActivationState(DISABLE_DEACTIVATION);
    impl_->world.addRigidBody(car.chassis.get());

    car.raycaster = std::make_unique<btDefaultVehicleRaycaster>(&impl_->world);
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = 29.0f;  // per kg of the car: 35 kN/m over 1200 kg
    tuning.m_suspensionCompression = 3.0f;
    tuning.m_suspensionDamping = 3.7f;
    tuning.m_frictionSlip = 1.0f;
    // Limit per wheel in newtons; standing still, a wheel carries about 1200 × 9.81 / 4 = 2943.
    tuning.m_maxSuspensionForce = 20000.0f;
    car.vehicle = std::make_unique<btRaycastVehicle>(tuning, car.chassis.get(), car.raycaster.get());
    // Axis indices for right, up and forward: x, y and z.
    car.vehicle->setCoordinateSystem(0, 1, 2);
    const btVector3 down(0, -1, 0);
    const btVector3 axle(-1, 0, 0);
    for (int i = 0; i < 4; ++i) {
        // Wheels 0 and 1 are in front (z = 1.35), 2 and 3 at the rear; even ones sit at negative
        // x. setDrive relies on this numbering.
        const btVector3 mount(i % 2 == 0 ? -0.8f : 0.8f, 0.0f, i < 2 ? 1.35f : -1.35f);
        car.vehicle->addWheel(mount, down, axle, 0.2f, 0.33f, tuning, i < 2);
    }
    impl_->world.addAction(car.vehicle.get());
    // Moving the car only moves its owning pointers, so the addresses given to Bullet stay valid.
    // Cars are never removed, so an index stays good.
    impl_->cars.push_back(std::move(car));
    return static_cast<int>(impl_->cars.size() - 1);
}

void BulletVehicleReference::setDrive(int car, float engineForce, float steer, float brake) {
    // A bad index throws std::out_of_range, a negative one too, since it turns into a huge
    // unsigned value.
    btRaycastVehicle& v = *impl_->cars.at(static_cast<std::size_t>(car)).vehicle;
    for (int i = 0; i < 4; ++i) {
        // Every wheel is written on each call, so nothing of an earlier setting remains, and the
        // values hold until the next call. The force counts per rear wheel: 1500 pushes the car
        // with 3000 N.
        v.applyEngineForce(i < 2 ? 0.0f : engineForce, i);
        v.setSteeringValue(i < 2 ? steer : 0.0f, i);
        v.setBrake(brake, i);
    }
}

float BulletVehicleReference::speed(int car) const {
    // Length of the whole velocity vector, so falling counts and reversing is positive.
    return impl_->cars.at(static_cast<std::size_t>(car)).chassis->getLinearVelocity().length();
}

glm::vec3 BulletVehicleReference::position(int car) const {
    // This is the centre of mass, which starts 0.1 m below the position given to addCar.
    return toGlm(impl_->cars.at(static_cast<std::size_t>(car)).chassis->getCenterOfMassPosition());
}

int BulletVehicleReference::wheelsInContact(int car) const {
    const btRaycastVehicle& v = *impl_->cars.at(static_cast<std::size_t>(car)).vehicle;
    int n = 0;
    for (int i = 0; i < v.getNumWheels(); ++i) n += v.getWheelInfo(i).m_raycastInfo.m_isInContact ? 1 : 0;
    return n;
}

int BulletVehicleReference::carCount() const { return static_cast<int>(impl_->cars.size()); }

// With zero substeps Bullet bypasses its time accumulator and advances once by dt. A positive
// maximum would cut time into fixed slices, and one call could run none or several.
void BulletVehicleReference::step(float dt) { impl_->world.stepSimulation(dt, 0, dt); }

}  // namespace cs
