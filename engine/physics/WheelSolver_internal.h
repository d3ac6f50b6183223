#pragma once
// The wheels of one car body, stepped together before Bullet solves the step:
// suspension rays, then sub-steps on a local copy of the body's velocity in
// which every wheel in turn applies its spring, tyre and spin, then the summed
// impulses go to Bullet in one piece. Once the steps have been calm for two
// seconds (every tyre inside its grip, springs slow, no bump stop, no wheel
// landing or lifting, little yaw) a step takes 4 sub-steps, else 8.

#include "engine/physics/FrictionCurve.h"
#include "engine/physics/StaticRayCache_internal.h"
#include "engine/physics/WheelPhysics.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <vector>

class btRigidBody;

namespace cs {
class Collider;
class RigidBody;
class WheelPhysics;
}  // namespace cs

namespace cs::detail {

struct WorldImpl;

class WheelSolver {
public:
    static constexpr int kSubSteps = 8;
    static constexpr int kCalmSubSteps = 4;

    WheelSolver(RigidBody& body, std::vector<WheelPhysics*> wheels);

    // One physics step of dt seconds for every wheel of the body.
    void step(WorldImpl& world, float dt);

    RigidBody& body() const { return *body_; }
    // How many sub-steps the last step took.
    int lastSubSteps() const { return lastSubSteps_; }
    const std::vector<WheelPhysics*>& wheels() const { return wheels_; }

private:
    // What the tyre impulses change: the body's velocities and the impulses' sums.
    struct Velocities {
        glm::vec3 v{0.0f};
        glm::vec3 w{0.0f};
        glm::vec3 impulse{0.0f};              // sum of the wheels' impulses
        glm::vec3 angularImpulse{0.0f};       // their moments about the centre of mass
    };

    // How the body moves and takes impulses during the sub-steps.
    struct Motion : Velocities {
        float invMass = 0.0f;
        glm::mat3 invInertia{0.0f};    // world axes
        glm::vec3 linearFactor{1.0f};
        glm::vec3 angularFactor{1.0f};
        bool unitFactors = true;              // both factors all ones: the products can be skipped

        // An impulse at `arm`: the velocities change and it joins the sums.
        [[gnu::always_inline]] void push(const glm::vec3& j, const glm::vec3& arm);
    };

    // The local copy of the body the sub-steps work on.
    struct Chassis : Motion {
        glm::vec3 com{0.0f};           // world centre of mass
        glm::vec3 origin{0.0f};        // world origin of the body's object
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 up{0.0f, 1.0f, 0.0f};
        glm::vec3 acceleration{0.0f};         // gravity and forces of the step
        glm::vec3 angularAcceleration{0.0f};
        float weight = 0.0f;                  // N
    };

    // A friction curve as the sub-steps read it: FrictionCurve::evaluate with
    // its divisions (by the extremum slip, by the easing span) turned into
    // products once per step, so none waits in the chain from one wheel's
    // impulse to the next.
    struct Curve {
        float extremumSlip = 0.0f;
        float extremumValue = 0.0f;
        float asymptoteSlip = 0.0f;
        float asymptoteValue = 0.0f;
        float inverseExtremumSlip = 0.0f;
        float inverseSpan = 0.0f;
        void prepare(const FrictionCurve& f);
        float evaluate(float slip) const;
    };

    // What one wheel knows during the step.
    struct Contact {
        // Inputs, read once per step; a non-finite one keeps its last finite value.
        float radius = 0.5f;
        float mass = 20.0f;
        float inertia = 1.0f;        // ½ m r²
        float distance = 0.3f;
        float motorTorque = 0.0f;
        float brakeTorque = 0.0f;
        float steerAngle = 0.0f;
        float forceAppPointDistance = 0.0f;
        float forwardLoadTransfer = 0.0f;      // 0..1
        float dampingRate = 0.25f;
        SuspensionSpring spring;
        FrictionCurve forwardFriction;
        FrictionCurve sidewaysFriction;
        glm::vec3 mountLocal{0.0f};  // in the body object's axes
        float restLoad = 0.0f;
        // The ray, and where the static geometry it met was found last step.
        StaticRayCache::Hint rayHint;
        bool grounded = false;
        bool wasGrounded = false;              // last step's
        glm::vec3 point{0.0f};
        glm::vec3 normal{0.0f, 1.0f, 0.0f};
        glm::vec3 forward{0.0f, 0.0f, 1.0f};   // long
        glm::vec3 sideways{1.0f, 0.0f, 0.0f};  // lat
        Collider* collider = nullptr;
        btRigidBody* groundBody = nullptr;     // a moving body under the wheel, or null
        glm::vec3 groundVelocity{0.0f};
        float rawCompression = 0.0f;           // may exceed the distance when bottomed out
        // Lever arms from the centre of mass.
        glm::vec3 armMount{0.0f};
        glm::vec3 armContact{0.0f};
        glm::vec3 armForce{0.0f};              // force application point
        glm::vec3 armForward{0.0f};            // where the forward force acts
        // Velocity change at the contact per unit impulse at the force point.
        float kForward = 0.0f;
        float kSideways = 0.0f;
        float kNormal = 0.0f;                  // at the mount along the ground normal
        // This sub-step's tyre impulses along forward and sideways, and
        // whether the low-speed hold is on (with its impulse limits).
        float jx = 0.0f;
        float jy = 0.0f;
        bool holding = false;
        float holdMaxX = 0.0f;
        float holdMaxY = 0.0f;
        float holdShareX = 0.0f;   // 1 / holdMaxX (0 without grip)
        float holdShareY = 0.0f;
        // Results of the last sub-step.
        float load = 0.0f;
        float forwardSlip = 0.0f;
        float sidewaysSlip = 0.0f;
        glm::vec3 groundImpulse{0.0f};         // handed to a moving ground body
        // Per step, the same in every sub-step: the compression rate's factor
        // (one over the ray's slant to the ground), the rest compression, the
        // stop clamp's divisor along long, the two curves, and the spin's
        // motor impulse, one over its inertia, brake step and damping factor
        // of one sub-step.
        float inverseSlant = 1.0f;
        float restCompression = 0.0f;
        float stopXDivisor = 1.0f;
        Curve forwardCurve;
        Curve sidewaysCurve;
        float motorImpulse = 0.0f;
        float inverseInertia = 1.0f;
        float brakeStep = 0.0f;
        float dampingFactor = 1.0f;
        // The tyre's impulses along forward (x) and sideways (y) as the body
        // takes them, worked out once per step so that a sub-step only scales
        // them: v_x = v · forward + ω · turnForward - groundForward (the
        // same for y); an impulse (j_x, j_y) adds pushForward j_x +
        // pushSideways j_y to v, spinForward j_x + spinSideways j_y to ω and
        // momentForward j_x + momentSideways j_y to the moments' sum.
        glm::vec3 turnForward{0.0f};
        glm::vec3 turnSideways{0.0f};
        float groundForward = 0.0f;
        float groundSideways = 0.0f;
        glm::vec3 pushForward{0.0f};
        glm::vec3 pushSideways{0.0f};
        glm::vec3 spinForward{0.0f};
        glm::vec3 spinSideways{0.0f};
        glm::vec3 momentForward{0.0f};
        glm::vec3 momentSideways{0.0f};
        // The same for the spring's impulse along the ground normal, and the
        // mount's speed toward the ground: ċ = (v · -n + ω · turnDown - groundDown) / slant.
        glm::vec3 pushNormal{0.0f};
        glm::vec3 spinNormal{0.0f};
        glm::vec3 momentNormal{0.0f};
        glm::vec3 turnDown{0.0f};
        float groundDown = 0.0f;
        // One over each curve's peak, for the friction ellipse (0 without grip).
        float forwardShare = 0.0f;
        float sidewaysShare = 0.0f;
        // The hold's impulse per m/s of contact speed, 1 / k (0 when the body cannot be pushed).
        float holdForward = 0.0f;
        float holdSideways = 0.0f;
        // The compression rate at the start of the sub-step (m/s).
        float rate = 0.0f;
    };

    void readInputs(WorldImpl& world);
    void readChassis();
    void computeRestLoads();
    void castSuspensionRays(WorldImpl& world);
    void prepareContacts();
    // Whether this step is calm enough for fewer sub-steps.
    bool calm() const;
    void prepareSpin(float h);
    void subStep(float h);
    void suspensionPass(float h);
    void tyrePass(float h);
    void holdPasses();
    void spinPass(float h);
    void advanceCompression(float h);
    void applyImpulsesToBodies(WorldImpl& world);
    // The contact's velocity along the ground, v_p = v + ω × arm - v_ground,
    // along forward (x) and sideways (y).
    [[gnu::always_inline]] static void contactSpeed(const Velocities& body, const Contact& c, float& vx, float& vy);
    // A tyre impulse (j_x, j_y) on the body, its sums and a moving ground.
    [[gnu::always_inline]] static void pushTyre(Velocities& body, Contact& c, float jx, float jy);
    void publishResults(float dt);

    // How fast the wheel's compression grows (m/s), from the mount's motion toward the ground.
    [[gnu::always_inline]] float compressionRate(const Contact& c) const;
    // The mount's speed toward the ground along its normal (m/s).
    [[gnu::always_inline]] float approachSpeed(const Contact& c) const;
    // Velocity change along dir at `observed` per unit impulse along dir at `applied`.
    float inverseMassAlong(const glm::vec3& dir, const glm::vec3& applied, const glm::vec3& observed) const;
    // The same for an impulse along dir whose turning effect, I⁻¹ (r_a × dir), is `spin`.
    float responseAlong(const glm::vec3& dir, const glm::vec3& spin, const glm::vec3& observed) const;
    [[gnu::always_inline]] void applyImpulse(Contact& c, const glm::vec3& impulse, const glm::vec3& arm);

    RigidBody* body_;
    std::vector<WheelPhysics*> wheels_;
    std::vector<Contact> contacts_;
    std::vector<float> omegas_;
    Chassis chassis_;
    int lastSubSteps_ = 0;
    float calmTime_ = 0.0f;   // how long every step has been calm (s)
};

}  // namespace cs::detail
