// The physics world: bodies under gravity, drag and forces; colliders,
// compound bodies, triggers and collision callbacks; ray, line and sphere
// casts with layer masks; bad numbers. Each case uses a fresh engine.

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/HeightFieldCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace cs {
namespace {

// The expected values in this file are worked out with this step, and no test here sets the
// engine's own. It therefore has to match the engine's default fixedDeltaTime, or the step counts
// and speeds would be off.
constexpr float kStep = 0.02f;

BoxCollider& CreateFloor(Engine& engine, std::shared_ptr<PhysicsMaterial> material = nullptr) {
    SceneObject& floor = engine.createObject("Floor");
    // The box is 1 m thick, so lowering its centre by half a metre puts the top at y = 0. Heights
    // in the tests are measured from there, and a 1 m box rests with its centre at 0.5.
    floor.transform().localPosition = {0.0f, -0.5f, 0.0f};
    auto& box = floor.addComponent<BoxCollider>();
    // The floor reaches 200 m from the origin along x and z. One test casts a ray at x = 500 and
    // counts on finding nothing there.
    box.setSize({400.0f, 1.0f, 400.0f});
    box.setMaterial(std::move(material));
    return box;
}

// A dynamic box of the given size and mass, its centre at `position`.
RigidBody& CreateBox(Engine& engine, const std::string& name, glm::vec3 position, glm::vec3 size = glm::vec3(1.0f),
                     float mass = 1.0f) {
    // The name is more than a label: Recorder builds its event strings from it, and the query
    // tests identify the hit object by it.
    SceneObject& o = engine.createObject(name);
    o.transform().localPosition = position;
    o.addComponent<BoxCollider>().setSize(size);
    auto& body = o.addComponent<RigidBody>();
    body.setMass(mass);
    return body;
}

void SimulateSeconds(Engine& engine, float seconds) {
    // Rounded, not truncated, because the quotient of two floats such as 0.2 / 0.02 may come out
    // just under 10 and lose a step.
    const int steps = static_cast<int>(std::lround(seconds / engine.time().fixedDeltaTime));
    // Each frame lasts one fixed step, so frames and physics steps run one to one and a time in
    // seconds turns into a known number of steps.
    for (int i = 0; i < steps; ++i) engine.frame(engine.time().fixedDeltaTime);
}

// Writes down every physics callback its object gets.
class Recorder : public Component {
public:
    // One line for each callback, made of the kind and the other object's name, such as "collision
    // enter Floor". count compares whole strings, so the names have to match exactly.
    std::vector<std::string> events;
    // Copies of the collision data in the order they arrived. Trigger callbacks add no entry, so
    // an index here need not match the same index in events.
    std::vector<Collision> collisions;

    int count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    void onCollisionEnter(const Collision& c) override { note("collision enter", c); }
    void onCollisionStay(const Collision& c) override { note("collision stay", c); }
    void onCollisionExit(const Collision& c) override { note("collision exit", c); }
    // The collider passed in belongs to the other side, so a recorder on the zone writes down the
    // car's name and the one on the car writes down the zone's.
    void onTriggerEnter(Collider& c) override { events.push_back("trigger enter " + c.object().name); }
    void onTriggerStay(Collider& c) override { events.push_back("trigger stay " + c.object().name); }
    void onTriggerExit(Collider& c) override { events.push_back("trigger exit " + c.object().name); }

private:
    void note(const char* what, const Collision& c) {
        // Reads the name through the object pointer without a check, so a collision has to name
        // its other object, also on exit.
        events.push_back(std::string(what) + " " + c.object->name);
        collisions.push_back(c);
    }
};

// Bodies ----------------------------------------------------------------------

TEST(PhysicsWorld, BodiesFallWithGravityAndSlowWithDrag) {
    struct Case {
        const char* name;
        bool useGravity;
        float drag;
        glm::vec3 startVelocity;
        glm::vec3 expectedVelocity;  // after 1 s
    };
    // 50 steps of v' = (v + g dt) / (1 + d dt): gravity alone gives g · 1 s.
    const float dragFactor = std::pow(1.0f / (1.0f + 0.5f * kStep), 50.0f);
    // For the drag case the factor is (1 / 1.01)^50, about 0.608, so 10 m/s falls to about 6.08
    // m/s after one second.
    const Case cases[] = {
        {"gravity", true, 0.0f, {0, 0, 0}, {0, -9.81f, 0}},
        {"no gravity keeps its velocity", false, 0.0f, {1, 2, 3}, {1, 2, 3}},
        {"drag 0.5 per second", false, 0.5f, {0, 0, 10}, {0, 0, 10.0f * dragFactor}},
    };
    for (const Case& c : cases) {
        Engine engine;
        // There is no floor in this engine and the box starts 100 m up, so no contact can change
        // the velocity being measured.
        RigidBody& body = CreateBox(engine, "Box", {0, 100, 0});
        body.setUseGravity(c.useGravity);
        body.setDrag(c.drag);
        body.setVelocity(c.startVelocity);
        SimulateSeconds(engine, 1.0f);
        const glm::vec3 v = body.velocity();
        EXPECT_NEAR(v.x, c.expectedVelocity.x, 1e-3f) << c.name;
        EXPECT_NEAR(v.y, c.expectedVelocity.y, 1e-3f) << c.name;
        EXPECT_NEAR(v.z, c.expectedVelocity.z, 1e-3f) << c.name;
    }
    // The Transform follows the body: semi-implicit Euler falls g dt² · n (n + 1) / 2.
    Engine engine;
    RigidBody& body = CreateBox(engine, "Box", {0, 100, 0});
    SimulateSeconds(engine, 1.0f);
    // The sum is 9.81 * 0.0004 * 1275, about 5.003 m. The exact parabola would give 4.905 m, far
    // outside the tolerance, so the check also pins down that velocity is updated before position.
    EXPECT_NEAR(body.transform().position().y, 100.0f - 9.81f * kStep * kStep * 50.0f * 51.0f / 2.0f, 1e-3f);
}

TEST(PhysicsWorld, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float expected;  // velocity change along x of a 2 kg body after one step
    };
    // A push of 10 on 2 kg over one 0.02 s step: Force divides by mass and multiplies by time (0.1
    // m/s), Acceleration only multiplies by time (0.2), Impulse only divides by mass (5), and
    // VelocityChange does neither (10).
    const Case cases[] = {
        {ForceMode::Force, 10.0f / 2.0f * kStep},
        {ForceMode::Acceleration, 10.0f * kStep},
        {ForceMode::Impulse, 10.0f / 2.0f},
        {ForceMode::VelocityChange, 10.0f},
    };
    for (const Case& c : cases) {
        Engine engine;
        RigidBody& body = CreateBox(engine, "Box", {0, 10, 0}, glm::vec3(1.0f), 2.0f);
        body.setUseGravity(false);
        engine.frame(kStep);
        body.addForce({10.0f, 0.0f, 0.0f}, c.mode);
        engine.frame(kStep);
        EXPECT_NEAR(body.velocity().x, c.expected, 1e-4f) << static_cast<int>(c.mode);
        // The same push in the body's axes, turned a quarter about y, goes along -z.
        Engine turned;
        // A second engine, so the turned body starts from rest and carries nothing over from the
        // push measured above.
        RigidBody& other = CreateBox(turned, "Box", {0, 10, 0}, glm::vec3(1.0f), 2.0f);
        other.setUseGravity(false);
        other.transform().setEulerAngles({0.0f, 90.0f, 0.0f});
        turned.frame(kStep);
        other.addRelativeForce({10.0f, 0.0f, 0.0f}, c.mode);
        turned.frame(kStep);
        EXPECT_NEAR(other.velocity().z, -c.expected, 1e-4f) << static_cast<int>(c.mode);
    }
}

TEST(PhysicsWorld, ForceAtAPointSpinsTheBodyAndPointVelocityFollows) {
    Engine engine;
    RigidBody& body = CreateBox(engine, "Box", {0, 10, 0}, {2.0f, 2.0f, 2.0f}, 6.0f);
    body.setUseGravity(false);
    // Angular drag would shrink the spin in each step and blur the limit measured later in this
    // test.
    body.setAngularDrag(0.0f);
    engine.frame(kStep);
    // Box inertia about y: m (x² + z²) / 12 = 6 · 8 / 12 = 4 kg·m².
    EXPECT_NEAR(body.inertiaTensor().y, 4.0f, 1e-4f);
    // An impulse of 2 N·s along +z at 1 m to the right: spin about y of
    // r × J = (1,0,0) × (0,0,2) = (0,-2,0) → -0.5 rad/s; centre 2/6 m/s along z.
    body.addForceAtPosition({0, 0, 2}, body.worldCenterOfMass() + glm::vec3(1, 0, 0), ForceMode::Impulse);
    // Read without a frame in between: an impulse changes the velocities at once. The spin is the
    // angular impulse -2 divided by the inertia 4.
    EXPECT_NEAR(body.angularVelocity().y, -0.5f, 1e-4f);
    EXPECT_NEAR(body.velocity().z, 2.0f / 6.0f, 1e-4f);
    // A point's velocity is the centre's plus ω × r. Here (0, -0.5, 0) × (1, 0, 0) = (0, 0, 0.5),
    // so the rim moves at about 0.333 + 0.5 = 0.833 m/s along z.
    const glm::vec3 rim = body.getPointVelocity(body.worldCenterOfMass() + glm::vec3(1, 0, 0));
    EXPECT_NEAR(rim.z, 2.0f / 6.0f + 0.5f, 1e-4f);
    // The spin is limited by maxAngularVelocity after each step.
    body.setMaxAngularVelocity(3.0f);
    // The limit is 3 and the spin is set to 50. The value is read after a frame, since it is the
    // step that brings it down.
    body.setAngularVelocity({0, 50, 0});
    engine.frame(kStep);
    EXPECT_NEAR(glm::length(body.angularVelocity()), 3.0f, 1e-3f);
    // The body still turns at 3 rad/s here. Freezing has to clear that spin as well as ignore the
    // new torque, and the comparison with zero is exact.
    body.setFreezeRotation(true);
    body.addTorque({0, 100, 0}, ForceMode::Impulse);
    engine.frame(kStep);
    EXPECT_EQ(body.angularVelocity(), glm::vec3(0.0f));
}

TEST(PhysicsWorld, CompoundBodyTakesItsChildCollidersWhateverTheOrder) {
    // With the body first, each child collider has to join a body that already exists. With it
    // last, the body has to gather colliders that are already there. Both ways must end in the
    // same compound.
    for (bool bodyFirst : {true, false}) {
        Engine engine;
        SceneObject& car = engine.createObject("Car");
        car.transform().localPosition = {0, 20, 0};
        RigidBody* body = nullptr;
        if (bodyFirst) body = &car.addComponent<RigidBody>();
        // Two equal boxes 2 m apart along z and a smaller one ahead: the
        // centre of mass is their volume-weighted centre.
        for (float z : {-1.0f, 1.0f}) {
            SceneObject& part = engine.createObject("Part", &car.transform());
            part.transform().localPosition = {0, 0, z};
            part.addComponent<BoxCollider>().setSize({1, 1, 1});
        }
        SceneObject& nose = engine.createObject("Nose", &car.transform());
        nose.transform().localPosition = {0, 0, 3};
        nose.addComponent<BoxCollider>().setSize({0.5f, 0.5f, 0.5f});
        if (!bodyFirst) body = &car.addComponent<RigidBody>();
        body->setMass(9.0f);
        engine.frame(kStep);
        auto& world = engine.system<PhysicsWorld>();
        // The children have colliders but no bodies of their own, so the world must count one
        // body, not one per part.
        EXPECT_EQ(world.bodyCount(), 1) << bodyFirst;
        // (1 · -1 + 1 · 1 + 0.125 · 3) / 2.125
        EXPECT_NEAR(body->centerOfMass().z, 0.375f / 2.125f, 1e-4f) << bodyFirst;
        RaycastHit hit;
        // The ray comes down at z = 3, where only the nose lies. The hit names the child's
        // collider but the body of the car above it, which is how a caller gets from a part to the
        // whole.
        ASSERT_TRUE(world.raycast({0, 30, 3}, {0, -1, 0}, 20.0f, kAllLayers, hit)) << bodyFirst;
        EXPECT_EQ(hit.collider->object().name, "Nose") << bodyFirst;
        EXPECT_EQ(hit.rigidbody, body) << bodyFirst;
        // All parts fall together.
        SimulateSeconds(engine, 0.5f);
        EXPECT_LT(car.transform().position().y, 19.0f) << bodyFirst;
        // The nose keeps its place along z, so the compound neither turned nor left its child
        // behind while falling.
        EXPECT_NEAR(nose.transform().position().z, 3.0f, 1e-4f) << bodyFirst;
    }
}

TEST(PhysicsWorld, MovingTheTransformTeleportsADynamicBodyAndDrivesAKinematicOne) {
    Engine engine;
    CreateFloor(engine);
    RigidBody& box = CreateBox(engine, "Box", {0, 0.5f, 0});
    SimulateSeconds(engine, 0.5f);
    // Writes the public field directly, without telling the body. The next step has to notice that
    // the Transform differs from the simulated pose and take it over.
    box.transform().localPosition = {10.0f, 1.5f, 0.0f};
    engine.frame(kStep);
    EXPECT_NEAR(box.position().x, 10.0f, 1e-4f);
    // One step of gravity from rest gives about -0.196 m/s. A larger figure would mean that the 10
    // m jump had been turned into a velocity.
    EXPECT_NEAR(box.velocity().y, -9.81f * kStep, 1e-3f) << "falling again from where it was put";
    SimulateSeconds(engine, 1.0f);
    EXPECT_NEAR(box.position().y, 0.5f, 0.01f);

    // A kinematic paddle swept into the box pushes it; gravity and forces leave the paddle alone.
    RigidBody& paddle = CreateBox(engine, "Paddle", {7.0f, 0.5f, 0.0f}, {0.5f, 1.0f, 3.0f});
    paddle.setIsKinematic(true);
    // A kinematic body takes its motion from its Transform, so this force must leave no trace in
    // the paddle's final position.
    paddle.addForce({1000, 0, 0});
    for (int i = 0; i < 50; ++i) {
        // Moves at 4 m/s for 50 steps, which is 4 m, from 7 to 11. Small steps matter: the paddle
        // meets the box along the way instead of being placed beyond it.
        paddle.transform().localPosition.x += 4.0f * kStep;
        engine.frame(kStep);
    }
    EXPECT_NEAR(paddle.position().y, 0.5f, 1e-5f);
    EXPECT_NEAR(paddle.position().x, 11.0f, 1e-3f);
    EXPECT_GT(box.position().x, 11.2f) << "the box was pushed ahead of the paddle";
}

TEST(PhysicsWorld, NonFiniteValuesResetTheBodyAndAreLogged) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below may not capture. They can still use nan
        // and inf, because those are constexpr and merely their values are read.
        void (*inject)(RigidBody&);
    };
    const Case cases[] = {
        {"velocity", [](RigidBody& b) { b.setVelocity({nan, 0, 0}); }},
        {"angular velocity", [](RigidBody& b) { b.setAngularVelocity({0, inf, 0}); }},
        {"force", [](RigidBody& b) { b.addForce({0, 0, nan}); }},
        {"torque", [](RigidBody& b) { b.addTorque({inf, 0, 0}, ForceMode::Acceleration); }},
        {"pose", [](RigidBody& b) { b.transform().localPosition.y = inf; }},
        {"rotation", [](RigidBody& b) { b.transform().localRotation.w = nan; }},
    };
    for (const Case& c : cases) {
        Engine engine;
        // The errors are expected, so they are kept off the console. The capture still receives
        // them.
        engine.log().consoleEnabled = false;
        LogCapture log(engine.log());
        CreateFloor(engine);
        RigidBody& box = CreateBox(engine, "Box", {0, 0.5f, 0});
        SimulateSeconds(engine, 0.5f);
        // The last good pose, taken after the box has settled. The recovered body is measured
        // against it.
        const glm::vec3 rest = box.position();
        // Gives the body an ordinary finite motion before the bad value goes in. At 1 m/s the five
        // steps that follow cover at most 0.1 m, so the limit of 0.2 m holds whether the reset
        // keeps this speed or drops it.
        box.setVelocity({1, 0, 0});
        c.inject(box);
        SimulateSeconds(engine, 0.1f);
        const glm::vec3 p = box.position();
        // Finite alone is not enough, as a body reset to some far place would pass as well. The
        // distance check below closes that gap.
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << c.name;
        EXPECT_TRUE(std::isfinite(glm::length(box.velocity()))) << c.name;
        EXPECT_LT(glm::length(p - rest), 0.2f) << c.name;
        EXPECT_TRUE(log.contains("non-finite", LogLevel::Error)) << c.name;
    }
}

// Contacts ----------------------------------------------------------------------

TEST(PhysicsWorld, CollisionCallbacksReportTheOtherSideContactsAndImpact) {
    Engine engine;
    Recorder& floorLog = CreateFloor(engine).object().addComponent<Recorder>();
    // The box is 1 m high and starts with its centre at 3, so its underside falls 2.5 m. It lands
    // after about 0.71 s, which leaves nearly 40 of the 75 steps for stay callbacks.
    RigidBody& box = CreateBox(engine, "Box", {0, 3.0f, 0});
    // A layer different from the floor's 0, so the two sides of the collision can be told apart by
    // the layer they report.
    box.object().layer = 5;
    Recorder& boxLog = box.object().addComponent<Recorder>();
    SimulateSeconds(engine, 1.5f);

    // Asserted rather than expected, because the lines below read the first recorded collision,
    // which would not exist without this event.
    ASSERT_EQ(boxLog.count("collision enter Floor"), 1);
    EXPECT_GT(boxLog.count("collision stay Floor"), 10);
    EXPECT_EQ(floorLog.count("collision enter Box"), 1);
    EXPECT_NEAR(box.position().y, 0.5f, 0.02f) << "resting on the floor";
    // The first entry is the enter callback, so its velocity and impulse describe the landing and
    // not the rest that follows.
    const Collision& hit = boxLog.collisions.front();
    EXPECT_EQ(hit.rigidbody, nullptr) << "the floor is static";
    EXPECT_EQ(hit.layer, 0);
    ASSERT_FALSE(hit.contacts.empty());
    for (const ContactPoint& p : hit.contacts) {
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f) << "from the floor toward the box";
        EXPECT_NEAR(p.point.y, 0.0f, 0.15f) << "at the floor, less the step's penetration";
        EXPECT_EQ(&p.otherCollider->object(), &floorLog.object());
    }
    // Falling 2.5 m: about sqrt(2 g h) = 7 m/s, the floor moving up relative to the box.
    EXPECT_NEAR(hit.relativeVelocity.y, std::sqrt(2.0f * 9.81f * 2.5f), 0.3f);
    EXPECT_GT(hit.impulse.y, 0.0f);
    // The floor's side sees the same contact the other way round.
    const Collision& mirrored = floorLog.collisions.front();
    EXPECT_EQ(mirrored.rigidbody, &box);
    EXPECT_EQ(mirrored.layer, 5);
    EXPECT_NEAR(mirrored.contacts[0].normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(mirrored.relativeVelocity.y, -hit.relativeVelocity.y, 1e-4f);

    // Lifting the box away ends the contact once.
    box.setPosition({0, 10, 0});
    box.setVelocity({0, 0, 0});
    // Two frames leave room for the contact to be found gone and the exit to be delivered. The
    // count of 1 also shows that the second frame does not repeat it.
    engine.frame(kStep);
    engine.frame(kStep);
    EXPECT_EQ(boxLog.count("collision exit Floor"), 1);
    EXPECT_EQ(floorLog.count("collision exit Box"), 1);
    // On exit the sides no longer touch, so a handler must not expect a contact point to read.
    EXPECT_TRUE(boxLog.collisions.back().contacts.empty());
}

TEST(PhysicsWorld, ABodyRestingOnStaticGeometryFollowsItAsItGoesAndComesBack) {
    // Static colliders are kept in the broadphase apart from the bodies: a
    // contact with one must end when it leaves, whichever way it leaves, and
    // start again when it comes back, with nothing left of the old pair.
    Engine engine;
    CreateFloor(engine);
    SceneObject& step = engine.createObject("Step");
    // The step is 1 m high and stands on the floor, so its top is at y = 1 and the box on it rests
    // at 1.5. The box starts at 1.6, just clear of it.
    step.transform().localPosition = {0.0f, 0.5f, 0.0f};
    auto& stepBox = step.addComponent<BoxCollider>();
    stepBox.setSize({4.0f, 1.0f, 4.0f});
    RigidBody& box = CreateBox(engine, "Box", {0, 1.6f, 0});
    Recorder& log = box.object().addComponent<Recorder>();
    SimulateSeconds(engine, 1.0f);
    ASSERT_EQ(log.count("collision enter Step"), 1);
    EXPECT_NEAR(box.position().y, 1.5f, 0.02f) << "on the step";

    // The first way of leaving: the collider goes while its object stays. The box must lose its
    // support and fall the metre to the floor.
    stepBox.setEnabled(false);
    SimulateSeconds(engine, 1.0f);
    EXPECT_EQ(log.count("collision exit Step"), 1);
    EXPECT_NEAR(box.position().y, 0.5f, 0.02f) << "fell to the floor";
    EXPECT_EQ(log.count("collision enter Floor"), 1);

    // The box is lifted above the step's place before the collider returns. Enabled first, the
    // step would appear around the box still lying on the floor.
    box.setPosition({0, 1.6f, 0});
    box.setVelocity({0, 0, 0});
    stepBox.setEnabled(true);
    SimulateSeconds(engine, 1.0f);
    // The count goes to 2, so the pair that ended earlier is reported as new and not taken for a
    // continued contact.
    EXPECT_EQ(log.count("collision enter Step"), 2);
    EXPECT_NEAR(box.position().y, 1.5f, 0.02f) << "back on the step";

    // The second way of leaving: the whole object is destroyed. The exit must still arrive, with
    // the name of an object that is on its way out.
    step.destroy();
    SimulateSeconds(engine, 1.0f);
    EXPECT_EQ(log.count("collision exit Step"), 2);
    EXPECT_NEAR(box.position().y, 0.5f, 0.02f) << "on the floor once more";
}

TEST(PhysicsWorld, MaterialsSetBounceAndSlidingFriction) {
    struct Case {
        float friction;
        float bounciness;
    };
    const Case cases[] = {{0.6f, 0.0f}, {0.3f, 0.0f}, {0.6f, 0.9f}};
    for (const Case& c : cases) {
        Engine engine;
        // Both friction values are the same and the material is shared by floor and box. The
        // expected distance uses the friction as it stands, so combining two equal surfaces has to
        // give that same value.
        auto surface = std::make_shared<PhysicsMaterial>(PhysicsMaterial{"Test", c.friction, c.friction, c.bounciness});
        CreateFloor(engine, surface);
        RigidBody& box = CreateBox(engine, "Box", {0, 0.5f, 0});
        box.object().getComponent<BoxCollider>()->setMaterial(surface);
        // Friction acts at the underside, below the centre of mass. Free to turn, the box could
        // tip, and the distance would no longer follow from sliding alone.
        box.setFreezeRotation(true);
        SimulateSeconds(engine, 0.5f);
        if (c.bounciness > 0.0f) {
            box.setPosition({0, 3.0f, 0});
            float highest = 0.0f;
            bool landed = false;
            for (int i = 0; i < 150; ++i) {
                engine.frame(kStep);
                // An upward velocity is taken as the sign of the bounce. Heights count from then
                // on, since otherwise the 3 m starting point would be the highest and the check
                // would pass without a bounce.
                if (box.velocity().y > 0.0f) landed = true;
                if (landed) highest = std::max(highest, box.position().y);
            }
            // A bounce of e = 0.9 returns to about e² of the 2.5 m drop.
            EXPECT_GT(highest, 0.5f + 0.6f * 2.5f) << "bounciness " << c.bounciness;
            continue;
        }
        // Sliding from 5 m/s stops after v² / (2 μ g) (Bullet's solver within 15 %).
        box.setVelocity({5.0f, 0.0f, 0.0f});
        const float start = box.position().x;
        SimulateSeconds(engine, 3.0f);
        const float slid = box.position().x - start;
        // At 5 m/s this gives about 2.12 m for friction 0.6 and 4.25 m for 0.3. The box stops
        // after about 0.85 s and 1.7 s, well within the 3 s simulated.
        const float expected = 25.0f / (2.0f * c.friction * 9.81f);
        EXPECT_NEAR(slid, expected, 0.15f * expected) << "friction " << c.friction;
    }
}

// Triggers ----------------------------------------------------------------------

struct TriggerScene {
    // These pointers refer to objects owned by the engine. They hold as long as it does, and only
    // until the object behind them is destroyed.
    Recorder* zone = nullptr;   // on the trigger's object
    Recorder* car = nullptr;    // on the body's object
    Recorder* bumper = nullptr; // on the body's child collider
    Collider* trigger = nullptr;
    RigidBody* body = nullptr;
};

// A trigger zone on the floor and a body (with a child collider) resting in it.
TriggerScene CreateTriggerScene(Engine& engine) {
    TriggerScene s;
    CreateFloor(engine);
    SceneObject& zone = engine.createObject("Zone");
    // The zone spans 2 m to either side along x and z, and y from 0 to 2, so the car and its
    // bumper lie wholly inside from the start.
    zone.transform().localPosition = {0, 1, 0};
    auto& box = zone.addComponent<BoxCollider>();
    box.setSize({4, 2, 4});
    box.setIsTrigger(true);
    s.trigger = &box;
    s.zone = &zone.addComponent<Recorder>();
    s.body = &CreateBox(engine, "Car", {0, 0.5f, 0});
    s.car = &s.body->object().addComponent<Recorder>();
    SceneObject& bumper = engine.createObject("Bumper", &s.body->transform());
    // The bumper reaches from z = 0.5 to 1.0 and touches the car's front face. It has no body of
    // its own, so it belongs to the car's and moves with it.
    bumper.transform().localPosition = {0, 0, 0.75f};
    bumper.addComponent<BoxCollider>().setSize({1.0f, 0.5f, 0.5f});
    s.bumper = &bumper.addComponent<Recorder>();
    return s;
}

TEST(PhysicsWorld, TriggersReportEnterStayAndExitToBothSides) {
    Engine engine;
    TriggerScene s = CreateTriggerScene(engine);
    SimulateSeconds(engine, 0.2f);
    // The zone sees each of the body's colliders; the body's object hears of
    // both, the bumper of its own.
    EXPECT_EQ(s.zone->count("trigger enter Car"), 1);
    EXPECT_EQ(s.zone->count("trigger enter Bumper"), 1);
    // Two enters, one for each collider of the body. Code on the car's object that counts zones
    // must allow for that, as one zone is reported once per part.
    EXPECT_EQ(s.car->count("trigger enter Zone"), 2);
    EXPECT_EQ(s.bumper->count("trigger enter Zone"), 1);
    EXPECT_GT(s.zone->count("trigger stay Car"), 3);
    EXPECT_EQ(s.car->count("collision enter Zone"), 0) << "a trigger never collides";
    EXPECT_NEAR(s.body->position().y, 0.5f, 0.02f) << "the body rests on the floor, not on the trigger";

    // A jump of 20 m takes both colliders out at once, so each owes the zone an exit and the car's
    // object hears two.
    s.body->setPosition({20, 0.5f, 0});
    engine.frame(kStep);
    engine.frame(kStep);
    EXPECT_EQ(s.zone->count("trigger exit Car"), 1);
    EXPECT_EQ(s.zone->count("trigger exit Bumper"), 1);
    EXPECT_EQ(s.car->count("trigger exit Zone"), 2);
}

TEST(PhysicsWorld, TriggerExitComesWhenOneSideGoes) {
    struct Case {
        const char* name;
        void (*remove)(Engine&, TriggerScene&);
        // Also tells whether the recorder may be read at all: once its object is destroyed the
        // pointer in the scene is no longer valid. A side that was deactivated is not checked
        // either.
        bool zoneHears;  // the zone's own recorder is still there to hear it
        bool carHears;
    };
    // In the rigid body case the car's colliders stay where they are, inside the zone, and exits
    // are still due because the body they belonged to is gone. In the last case the zone moves to
    // x = 8..12 while the car stays at the origin.
    const Case cases[] = {
        {"body object destroyed", [](Engine& e, TriggerScene& s) { e.destroy(s.body->object()); }, true, false},
        {"body object deactivated", [](Engine&, TriggerScene& s) { s.body->object().setActive(false); }, true, false},
        {"trigger collider disabled", [](Engine&, TriggerScene& s) { s.trigger->setEnabled(false); }, true, true},
        {"trigger object destroyed", [](Engine& e, TriggerScene& s) { e.destroy(s.trigger->object()); }, false, true},
        {"rigid body destroyed", [](Engine& e, TriggerScene& s) { e.destroy(*s.body); }, true, true},
        {"trigger moved off the body", [](Engine&, TriggerScene& s) { s.trigger->setCenter({10, 0, 0}); }, true, true},
    };
    for (const Case& c : cases) {
        Engine engine;
        TriggerScene s = CreateTriggerScene(engine);
        SimulateSeconds(engine, 0.2f);
        // Without an enter there would be no exit to wait for, and a failure below would point at
        // the wrong cause.
        ASSERT_EQ(s.zone->count("trigger enter Car"), 1) << c.name;
        c.remove(engine, s);
        engine.frame(kStep);  // destroys happen at the end of the frame
        engine.frame(kStep);
        // The flag is tested before the pointer is used, so a recorder destroyed together with its
        // object is not touched.
        if (c.zoneHears) {
            EXPECT_EQ(s.zone->count("trigger exit Car"), 1) << c.name;
        }
        if (c.carHears) {
            EXPECT_EQ(s.car->count("trigger exit Zone"), 2) << c.name;
        }
    }
}

TEST(PhysicsWorld, ACallbackMayDestroyOrDisableWhatItTouches) {
    // A zone that removes whatever enters it: the world keeps going.
    class Shredder : public Component {
    public:
        void onTriggerEnter(Collider& other) override {
            // Takes the whole body away while the world is still handing out callbacks for this
            // step, possibly with the body's other collider yet to come. A collider without a body
            // is left alone.
            if (RigidBody* body = other.attachedRigidbody()) body->object().setActive(false);
        }
    };
    Engine engine;
    TriggerScene s = CreateTriggerScene(engine);
    s.trigger->object().addComponent<Shredder>();
    SimulateSeconds(engine, 0.2f);
    EXPECT_FALSE(s.body->object().activeSelf());
    // Compares sums because the number of enters is not fixed: the body vanishes during the first
    // one, and the second collider may or may not have been reported by then. Whatever was
    // reported must be closed again.
    EXPECT_EQ(s.zone->count("trigger exit Car") + s.zone->count("trigger exit Bumper"),
              s.zone->count("trigger enter Car") + s.zone->count("trigger enter Bumper"))
        << "every enter the zone heard gets its exit";
    SimulateSeconds(engine, 0.2f);
    // A deactivated object's body has to leave the world, not just stop being called.
    EXPECT_EQ(engine.system<PhysicsWorld>().bodyCount(), 0);
}

// Queries ----------------------------------------------------------------------

TEST(PhysicsWorld, RaycastHonoursLayerMasksTriggersAndTheIgnoredBody) {
    Engine engine;
    auto asphalt = std::make_shared<PhysicsMaterial>(PhysicsMaterial{"Asphalt", 0.9f, 0.9f, 0.0f});
    CreateFloor(engine, asphalt);
    // Stacks the boxes in one column above the origin: Sign at 8, Crate at 6, Ramp at 4 and the
    // floor at 0. A ray from above meets them in that order, so the name it returns shows what the
    // mask and filter let through.
    auto place = [&](const char* name, float y, int layer, bool trigger) -> SceneObject& {
        SceneObject& o = engine.createObject(name);
        o.transform().localPosition = {0, y, 0};
        o.layer = layer;
        auto& box = o.addComponent<BoxCollider>();
        box.setIsTrigger(trigger);
        return o;
    };
    place("Sign", 8.0f, 0, true);
    SceneObject& crate = place("Crate", 6.0f, 3, false);
    RigidBody& crateBody = crate.addComponent<RigidBody>();
    // Kinematic, so the crate hangs at its height through the frame below instead of falling
    // towards the ramp.
    crateBody.setIsKinematic(true);
    place("Ramp", 4.0f, 8, false);
    engine.frame(kStep);

    struct Case {
        LayerMask mask;
        QueryFilter filter;
        const char* expected;  // null: no hit
    };
    // The sign is on layer 0 too, so the row with that layer alone passes it over as a trigger,
    // not because of the mask. In the filter, the first value asks for triggers and the second
    // names the body to ignore.
    const Case cases[] = {
        {kAllLayers, {}, "Crate"},                          // triggers are skipped
        {kAllLayers, {true, nullptr}, "Sign"},              // unless asked for
        {layerBit(8) | layerBit(0), {}, "Ramp"},            // the crate's layer is left out
        {layerBit(0), {}, "Floor"},
        {0u, {}, nullptr},
        {kAllLayers, {false, &crateBody}, "Ramp"},          // the caster's own body
    };
    auto& world = engine.system<PhysicsWorld>();
    for (const Case& c : cases) {
        RaycastHit hit;
        // The direction has length 2 on purpose: callers need not pass a unit vector.
        const bool found = world.raycast({0.2f, 10, 0.1f}, {0, -2, 0}, 20.0f, c.mask, hit, c.filter);
        ASSERT_EQ(found, c.expected != nullptr) << c.mask;
        // After a miss the hit holds nothing to check.
        if (!found) continue;
        EXPECT_EQ(hit.collider->object().name, c.expected) << c.mask;
    }
    RaycastHit hit;
    ASSERT_TRUE(world.raycast({0.2f, 10, 0.1f}, {0, -1, 0}, 20.0f, layerBit(0), hit));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // The hit returns the very material object given to the collider, so it can be compared by
    // address.
    EXPECT_EQ(hit.material, asphalt.get());
    EXPECT_EQ(hit.rigidbody, nullptr);
    ASSERT_TRUE(world.raycast({0.2f, 10, 0.1f}, {0, -1, 0}, 20.0f, kAllLayers, hit));
    EXPECT_EQ(hit.rigidbody, &crateBody);
    // The same hit variable held asphalt a moment ago. The crate has no material, so the query
    // must overwrite the old pointer and not leave it standing.
    EXPECT_EQ(hit.material, nullptr);
}

TEST(PhysicsWorld, ShortRaysFollowStaticGeometryThatAppearsMovesAndGoes) {
    // Wheel-length rays cast over and over at one place, as a parked car's
    // are, while static geometry under them changes: each answer must be
    // the world as it is now, also once the geometry has settled in.
    Engine engine;
    CreateFloor(engine);
    auto& world = engine.system<PhysicsWorld>();
    auto groundUnder = [&](float x) -> std::string {
        RaycastHit hit;
        // The ray starts 1 m up and is 1.5 m long, so it ends half a metre below the floor's top.
        // Anything lower counts as nothing.
        if (!world.raycast({x, 1.0f, 0.0f}, {0, -1, 0}, 1.5f, kAllLayers, hit)) return "nothing";
        // Name and distance in whole centimetres form one string: the floor at 1 m reads
        // "Floor@100", and the step, whose top is at 0.5, reads "Step@50". Rounding keeps float
        // noise out of the comparison.
        return hit.collider->object().name + "@" + std::to_string(std::lround(hit.distance * 100.0f));
    };
    // Ten steps without change give the world time to treat the geometry as settled, so the same
    // question is asked both right after a change and later.
    auto settle = [&] { SimulateSeconds(engine, 0.2f); };
    settle();
    EXPECT_EQ(groundUnder(0.0f), "Floor@100");
    SceneObject& step = engine.createObject("Step");
    step.transform().localPosition = {0.0f, 0.25f, 0.0f};
    auto& box = step.addComponent<BoxCollider>();
    box.setSize({1.0f, 0.5f, 1.0f});
    // No frame has run since the collider was added and resized, yet the ray must already find it.
    EXPECT_EQ(groundUnder(0.0f), "Step@50") << "at once";
    settle();
    EXPECT_EQ(groundUnder(0.0f), "Step@50") << "after some steps";
    EXPECT_EQ(groundUnder(2.0f), "Floor@100");
    step.transform().localPosition = {2.0f, 0.25f, 0.0f};
    // Writing the field does not notify the world, and no frame runs before the next ray, so the
    // new place has to be taken over explicitly.
    world.syncTransforms();
    EXPECT_EQ(groundUnder(0.0f), "Floor@100") << "moved away";
    EXPECT_EQ(groundUnder(2.0f), "Step@50") << "moved here";
    settle();
    EXPECT_EQ(groundUnder(2.0f), "Step@50");
    box.setEnabled(false);
    // Unlike the move, this needs neither a sync nor a frame: the query must respect the switch
    // straight away.
    EXPECT_EQ(groundUnder(2.0f), "Floor@100") << "disabled";
    box.setEnabled(true);
    settle();
    step.destroy();
    // destroy takes effect at the end of a frame, so one has to pass before the step can be
    // expected gone.
    engine.frame(kStep);
    EXPECT_EQ(groundUnder(2.0f), "Floor@100") << "destroyed";
    EXPECT_EQ(groundUnder(500.0f), "nothing") << "off the floor";
}

TEST(PhysicsWorld, WheelRaysOnAMeshFollowItsSlopesAndAMeshPutInItsPlace) {
    // A ridged mesh: rays held at one place and swept across it land on the
    // triangle under them; a mesh destroyed and replaced by another (which
    // may take its memory) is the one hit next.
    Engine engine;
    auto& world = engine.system<PhysicsWorld>();
    // Height 0.5 x along x in 0..2, then back down to 0 at x = 4, over z -2..2.
    auto ridge = [&](float lift) -> SceneObject& {
        // Six points make two slopes that meet at x = 2, each split into two triangles. The corner
        // order turns their normals upward, towards the rays. lift raises the whole mesh, which
        // tells the second one from the first.
        SceneObject& o = engine.createObject("Ridge");
        o.transform().localPosition = {0, lift, 0};
        o.addComponent<MeshCollider>().setMesh(
            {{0, 0, -2}, {2, 1, -2}, {4, 0, -2}, {0, 0, 2}, {2, 1, 2}, {4, 0, 2}}, {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5});
        return o;
    };
    SceneObject& first = ridge(0.0f);
    SimulateSeconds(engine, 0.1f);
    auto heightAt = [&](float x) {
        RaycastHit hit;
        // The ray runs from y = 3 down to -1, past both meshes. Their surfaces lie between 0 and
        // 2, so -1 cannot be a real height and can stand for a miss.
        return world.raycast({x, 3.0f, 0.3f}, {0, -1, 0}, 4.0f, kAllLayers, hit) ? hit.point.y : -1.0f;
    };
    // Each new round jumps from the far slope back to the near one, so an answer remembered from
    // the previous ray would give the wrong height.
    for (int round = 0; round < 3; ++round) {
        for (float x = 0.1f; x < 4.0f; x += 0.3f) {
            // The height rises by half a metre per metre up to x = 2 and falls the same way after
            // it: x = 1 and x = 3 both give 0.5.
            const float want = x <= 2.0f ? 0.5f * x : 0.5f * (4.0f - x);
            EXPECT_NEAR(heightAt(x), want, 1e-4f) << "x " << x << " round " << round;
        }
    }
    EXPECT_EQ(heightAt(4.5f), -1.0f) << "past the mesh";
    first.destroy();
    engine.frame(kStep);
    ridge(1.0f);
    // The old mesh had 0.5 at this place, and the new one, lifted by 1, has 1.5. A result kept for
    // the old mesh would be a metre too low.
    EXPECT_NEAR(heightAt(1.0f), 1.5f, 1e-4f) << "the new mesh, at once";
    SimulateSeconds(engine, 0.1f);
    EXPECT_NEAR(heightAt(3.0f), 1.5f, 1e-4f);
}

TEST(PhysicsWorld, LinecastAndSphereCastMeasureFromTheirStart) {
    Engine engine;
    SceneObject& wall = engine.createObject("Wall");
    wall.transform().localPosition = {0, 0, 10};
    wall.addComponent<BoxCollider>().setSize({10, 10, 1});
    SceneObject& post = engine.createObject("Post");
    post.transform().localPosition = {-3, 0, 5};
    auto& capsule = post.addComponent<CapsuleCollider>();
    capsule.setRadius(0.25f);
    // The height includes the rounded ends: the post reaches from y = -2 to 2, so a line coming
    // down from y = 5 meets the cap after 3 m.
    capsule.setHeight(4.0f);
    SceneObject& ball = engine.createObject("Ball");
    ball.transform().localPosition = {3, 0, 5};
    ball.addComponent<SphereCollider>().setRadius(0.5f);
    auto& world = engine.system<PhysicsWorld>();

    struct Case {
        const char* name;
        glm::vec3 from, to;
        float radius;  // 0: a line
        const char* expected;
        float distance;
    };
    // A sphere's distance is how far its centre travels: a radius of 1 meets the wall face at 9.5
    // after 8.5. In the grazing case the centres pass 1.2 apart with radii adding to 1.5, so
    // contact comes sqrt(2.25 - 1.44) = 0.9 before the ball's centre, at 4.1.
    const Case cases[] = {
        {"line reaches the wall", {0, 0, 0}, {0, 0, 20}, 0.0f, "Wall", 9.5f},
        {"line stops short", {0, 0, 0}, {0, 0, 9}, 0.0f, nullptr, 0.0f},
        {"line hits the post's side", {-3, 0, 0}, {-3, 0, 20}, 0.0f, "Post", 4.75f},
        {"line hits the post's cap", {-3, 5, 5}, {-3, -5, 5}, 0.0f, "Post", 3.0f},
        {"line hits the ball", {3, 0, 0}, {3, 0, 20}, 0.0f, "Ball", 4.5f},
        {"line from inside the ball misses it", {3, 0, 5}, {3, 0, 6}, 0.0f, nullptr, 0.0f},
        {"sphere touches the wall", {0, 0, 0}, {0, 0, 20}, 1.0f, "Wall", 8.5f},
        {"sphere grazes the ball a line misses", {4.2f, 0, 0}, {4.2f, 0, 20}, 1.0f, "Ball", 5.0f - std::sqrt(1.5f * 1.5f - 1.2f * 1.2f)},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        const glm::vec3 dir = c.to - c.from;
        // The direction goes in with its full length and the reach is passed beside it. Were it
        // not normalized inside, the reported distance would be scaled by that length.
        const bool found = c.radius > 0.0f ? world.sphereCast(c.from, c.radius, dir, glm::length(dir), kAllLayers, hit)
                                           : world.linecast(c.from, c.to, kAllLayers, hit);
        ASSERT_EQ(found, c.expected != nullptr) << c.name;
        if (!found) continue;
        EXPECT_EQ(hit.collider->object().name, c.expected) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 2e-3f) << c.name;
    }
}

TEST(PhysicsWorld, MeshAndHeightFieldGroundsAreHitWhereTheyAre) {
    Engine engine;
    engine.log().consoleEnabled = false;
    LogCapture log(engine.log());
    // A 10 × 10 m mesh square at y = 1, two triangles.
    SceneObject& deck = engine.createObject("Deck");
    deck.transform().localPosition = {0, 1, 0};
    deck.addComponent<MeshCollider>().setMesh({{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}}, {0, 2, 1, 0, 3, 2});
    // A 3 × 3 sample hill at x 20..24, z 0..4, 2 m cells, peak 3 m in the middle.
    SceneObject& hill = engine.createObject("Hill");
    hill.transform().localPosition = {20, 0, 0};
    // Nine heights for a 3 by 3 grid, the fifth being the middle one. Three samples span two
    // cells, so the hill covers 4 m each way and starts at the object's position rather than being
    // centred on it.
    hill.addComponent<HeightFieldCollider>().setHeights(3, 3, {2.0f, 2.0f}, {0, 0, 0, 0, 3, 0, 0, 0, 0});
    auto& world = engine.system<PhysicsWorld>();

    RaycastHit hit;
    ASSERT_TRUE(world.raycast({1, 10, 1}, {0, -1, 0}, 20, kAllLayers, hit));
    EXPECT_EQ(hit.collider->object().name, "Deck");
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
    // Tells which triangle of the mesh was hit, so a valid index must not be negative.
    EXPECT_GE(hit.triangleIndex, 0);
    ASSERT_TRUE(world.raycast({22, 10, 2}, {0, -1, 0}, 20, kAllLayers, hit));
    EXPECT_EQ(hit.collider->object().name, "Hill");
    EXPECT_NEAR(hit.point.y, 3.0f, 1e-3f) << "the peak sample";
    ASSERT_TRUE(world.raycast({21, 10, 2}, {0, -1, 0}, 20, kAllLayers, hit));
    // One metre from the edge is half of a 2 m cell, so the height is interpolated to half the 3 m
    // peak.
    EXPECT_NEAR(hit.point.y, 1.5f, 1e-3f) << "halfway down the slope";
    EXPECT_FALSE(world.raycast({25, 10, 2}, {0, -1, 0}, 20, kAllLayers, hit)) << "past the grid";

    // A ball dropped on the deck comes to rest on it.
    SceneObject& ball = engine.createObject("Ball");
    ball.transform().localPosition = {0, 3, 0};
    ball.addComponent<SphereCollider>().setRadius(0.5f);
    ball.addComponent<RigidBody>();
    SimulateSeconds(engine, 2.0f);
    // The deck is at 1 and the ball's radius is 0.5, so it rests at 1.5. It lands on the diagonal
    // shared by the deck's two triangles, a place where a gap between them would let it through.
    EXPECT_NEAR(ball.transform().position().y, 1.5f, 0.03f);

    // A triangle mesh cannot move: under a body it is left out, with an error.
    SceneObject& cart = engine.createObject("Cart");
    cart.addComponent<RigidBody>();
    // The shell has no body itself. It is the one on the cart above it that makes this mesh part
    // of something movable.
    SceneObject& shell = engine.createObject("Shell", &cart.transform());
    auto& shellMesh = shell.addComponent<MeshCollider>();
    shellMesh.setMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1});
    engine.frame(kStep);
    // The refusal can be read from the collider, so code may ask whether a mesh takes part instead
    // of searching the log.
    EXPECT_FALSE(shellMesh.inWorld());
    EXPECT_TRUE(log.contains("static geometry only", LogLevel::Error));
}

}  // namespace
}  // namespace cs
