#include "engine/physics/WheelSolver_internal.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld_internal.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace cs::detail {

namespace {

// Below this contact speed and wheel surface speed, with no drive, the tyre
// holds the contact still (m/s).
constexpr float kHoldSpeed = 0.2f;
// The hold's test sqrt(v_x² + v_y²) < kHoldSpeed without the root: the
// smallest square whose root rounds to kHoldSpeed or more. The root rounds
// monotonically, so a square below it is exactly a speed below kHoldSpeed.
const float kHoldSpeedSquared = [] {
    float square = kHoldSpeed * kHoldSpeed;
    while (std::sqrt(square) >= kHoldSpeed) square = std::nextafter(square, 0.0f);
    while (std::sqrt(square) < kHoldSpeed) square = std::nextafter(square, 1.0f);
    return square;
}();
// Floors of the slip denominators (m/s), so slips stay finite near standstill.
constexpr float kForwardSlipFloor = 0.5f;
constexpr float kSidewaysSlipFloor = 1.5f;
// A sane bound on wheel spin (rad/s), far above any car's.
constexpr float kMaxSpin = 2000.0f;
constexpr float kTiny = 1e-9f;
// The steepest ground a tyre stands on: a hit normal at most 60 degrees from
// the car's up (its cosine). A steeper face under the ray is the side of a
// step, not ground.
constexpr float kSteepestGround = 0.5f;
// A calm step: every slip at most this share of its curve's extremum slip,
// every spring slower than kCalmSpringSpeed (m/s), a yaw rate under
// kCalmYawRate (rad/s) and every contact rolling faster than kCalmSpeed
// (m/s): below it the slips' floors and the low-speed hold take over, and
// half the sub-steps moved how the figure eight's slides link.
constexpr float kCalmSlipShare = 0.75f;
constexpr float kCalmSpringSpeed = 0.25f;
constexpr float kCalmYawRate = 0.5f;
constexpr float kCalmSpeed = 5.0f;
// How long a car stays calm before its steps take fewer sub-steps (s). Every
// perturbation of a step, more sub-steps as much as fewer, moved how the
// figure eight's slides link; the eight is never calm this long.
constexpr float kCalmSettle = 2.0f;

float signOf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

WheelSolver::WheelSolver(RigidBody& body, std::vector<WheelPhysics*> wheels)
    : body_(&body), wheels_(std::move(wheels)), contacts_(wheels_.size()), omegas_(wheels_.size(), 0.0f) {}

void WheelSolver::step(WorldImpl& world, float dt) {
    if (wheels_.empty() || dt <= 0.0f) return;
    readInputs(world);
    readChassis();
    computeRestLoads();
    castSuspensionRays(world);
    prepareContacts();
    // Half the sub-steps once the car has stayed calm for a while: brief calm
    // moments between slides keep the full count.
    calmTime_ = calm() ? calmTime_ + dt : 0.0f;
    const int subSteps = calmTime_ > kCalmSettle ? kCalmSubSteps : kSubSteps;
    lastSubSteps_ = subSteps;
    const float h = dt / static_cast<float>(subSteps);
    prepareSpin(h);
    for (int s = 0; s < subSteps; ++s) subStep(h);
    applyImpulsesToBodies(world);
    publishResults(dt);
}

// Stages ---------------------------------------------------------------------

void WheelSolver::readInputs(WorldImpl& world) {
    Transform& bodyTransform = body_->transform();
    const glm::vec3 bodyScale = bodyTransform.lossyScale();
    // The body's pose, read once for the wheels that do not hang straight under it.
    bool posed = false;
    glm::quat bodyTurnBack(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 bodyPosition(0.0f);
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        WheelPhysics& w = *wheels_[i];
        Contact& c = contacts_[i];
        // Each value the car code wrote, or the last finite one; torques fall to zero.
        bool finite = true;
        auto take = [&finite](float value, float& into) {
            if (std::isfinite(value)) {
                into = value;
            } else {
                finite = false;
            }
        };
        auto takeCurve = [&take](const FrictionCurve& from, FrictionCurve& into) {
            take(from.extremumSlip, into.extremumSlip);
            take(from.extremumValue, into.extremumValue);
            take(from.asymptoteSlip, into.asymptoteSlip);
            take(from.asymptoteValue, into.asymptoteValue);
            take(from.stiffness, into.stiffness);
        };
        take(w.radius, c.radius);
        take(w.mass, c.mass);
        take(w.suspensionDistance, c.distance);
        take(w.steerAngle, c.steerAngle);
        take(w.forceAppPointDistance, c.forceAppPointDistance);
        take(w.forwardLoadTransfer, c.forwardLoadTransfer);
        take(w.wheelDampingRate, c.dampingRate);
        take(w.spring.spring, c.spring.spring);
        take(w.spring.damper, c.spring.damper);
        take(w.spring.targetPosition, c.spring.targetPosition);
        takeCurve(w.forwardFriction, c.forwardFriction);
        takeCurve(w.sidewaysFriction, c.sidewaysFriction);
        c.motorTorque = 0.0f;
        c.brakeTorque = 0.0f;
        take(w.motorTorque, c.motorTorque);
        take(w.brakeTorque, c.brakeTorque);
        if (!finite && !w.reportedBadInput_) {
            world.engine.log().error("WheelPhysics on '" + w.object().path() +
                                     "': a non-finite input was ignored; the wheel keeps its last finite values");
        }
        w.reportedBadInput_ = !finite;
        c.radius = std::max(c.radius, 0.01f);
        c.inertia = 0.5f * std::max(c.mass, 0.01f) * c.radius * c.radius;
        c.distance = std::max(c.distance, 0.0f);
        c.brakeTorque = std::max(c.brakeTorque, 0.0f);
        c.dampingRate = std::max(c.dampingRate, 0.0f);
        c.forwardLoadTransfer = std::clamp(c.forwardLoadTransfer, 0.0f, 1.0f);
        const Transform& t = w.transform();
        if (t.parent() == &bodyTransform) {
            c.mountLocal = bodyScale * t.localPosition;
        } else {
            if (!posed) {
                bodyTurnBack = glm::inverse(bodyTransform.rotation());
                bodyPosition = bodyTransform.position();
                posed = true;
            }
            c.mountLocal = bodyTurnBack * (t.position() - bodyPosition);
        }
        omegas_[i] = std::isfinite(w.omega_) ? w.omega_ : 0.0f;
    }
}

void WheelSolver::readChassis() {
    const btRigidBody& rb = *body_->impl_->rigid;
    Chassis& ch = chassis_;
    const btTransform& T = rb.getWorldTransform();
    ch.com = toGlm(T.getOrigin());
    ch.rotation = toGlm(T.getRotation());
    ch.origin = ch.com - ch.rotation * body_->impl_->center;
    ch.up = ch.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    ch.v = toGlm(rb.getLinearVelocity());
    ch.w = toGlm(rb.getAngularVelocity());
    ch.invMass = rb.getInvMass();
    ch.invInertia = toGlm(rb.getInvInertiaTensorWorld());
    ch.linearFactor = toGlm(rb.getLinearFactor());
    ch.angularFactor = toGlm(rb.getAngularFactor());
    ch.unitFactors = ch.linearFactor == glm::vec3(1.0f) && ch.angularFactor == glm::vec3(1.0f);
    ch.acceleration = toGlm(rb.getTotalForce()) * ch.invMass * ch.linearFactor;
    ch.angularAcceleration = (ch.invInertia * toGlm(rb.getTotalTorque())) * ch.angularFactor;
    ch.impulse = glm::vec3(0.0f);
    ch.angularImpulse = glm::vec3(0.0f);
    ch.weight = body_->isKinematic() ? 0.0f : body_->mass() * glm::length(toGlm(rb.getGravity()));
}

void WheelSolver::computeRestLoads() {
    // Static balance of the weight W over the wheels: sum F_i = W and no
    // pitch or roll moment about the centre of mass, sum F_i x_i = sum F_i z_i
    // = 0 (x, z: mount offsets from the centre of mass). Of all such loads take
    // the smallest, F = Aᵀ (A Aᵀ)⁻¹ (W, 0, 0) with rows of A = (1, x_i, z_i):
    // F_i = λ0 + λ1 x_i + λ2 z_i. At rest every spring then carries exactly
    // its F_rest, so the car sits at its target compression.
    const glm::vec3 center = body_->impl_->center;
    const float n = static_cast<float>(contacts_.size());
    float sx = 0, sz = 0, sxx = 0, sxz = 0, szz = 0;
    for (const Contact& c : contacts_) {
        float x = c.mountLocal.x - center.x;
        float z = c.mountLocal.z - center.z;
        sx += x;
        sz += z;
        sxx += x * x;
        sxz += x * z;
        szz += z * z;
    }
    const float W = chassis_.weight;
    glm::vec3 lambda(W / n, 0.0f, 0.0f);
    // glm matrices are built column by column; this one is symmetric.
    glm::mat3 M(n, sx, sz, sx, sxx, sxz, sz, sxz, szz);
    const float det = glm::determinant(M);
    const float scale = std::max(1e-6f, n * (sxx + szz) * (sxx + szz));
    if (std::fabs(det) > 1e-6f * scale) {
        lambda = glm::inverse(M) * glm::vec3(W, 0.0f, 0.0f);
    } else {
        // Wheels in a line: balance along the line only.
        const bool alongZ = szz >= sxx;
        const float s1 = alongZ ? sz : sx;
        const float s11 = alongZ ? szz : sxx;
        const float det2 = n * s11 - s1 * s1;
        if (std::fabs(det2) > 1e-6f * std::max(1e-6f, n * s11)) {
            // [n s1; s1 s11] (l0, l1) = (W, 0).
            const float l0 = W * s11 / det2;
            const float l1 = -W * s1 / det2;
            lambda = alongZ ? glm::vec3(l0, 0.0f, l1) : glm::vec3(l0, l1, 0.0f);
        }
    }
    for (Contact& c : contacts_) {
        float x = c.mountLocal.x - center.x;
        float z = c.mountLocal.z - center.z;
        c.restLoad = std::max(0.0f, lambda.x + lambda.y * x + lambda.z * z);
    }
}

void WheelSolver::castSuspensionRays(WorldImpl& world) {
    const Chassis& ch = chassis_;
    const glm::vec3 down = -ch.up;
    QueryFilter filter;
    filter.ignoreBody = body_;
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        Contact& c = contacts_[i];
        c.wasGrounded = c.grounded;
        c.groundImpulse = glm::vec3(0.0f);
        c.load = 0.0f;
        c.forwardSlip = 0.0f;
        c.sidewaysSlip = 0.0f;
        const glm::vec3 mount = ch.origin + ch.rotation * c.mountLocal;
        const float length = c.distance + c.radius;
        RayResult ray;
        c.grounded = castRay(world, toBt(mount), toBt(mount + down * length), kAllLayers, filter, ray, &c.rayHint);
        if (!c.grounded) continue;
        c.point = mount + down * (length * ray.fraction);
        c.normal = glm::normalize(ray.normal);
        // A ray slanting with the car's lean can meet a kerb's or a block's
        // side below its top edge. The tyre, many times that step's height,
        // rolls over the edge, so it rides it as ground facing the car's up.
        // Taken as ground, the side turned the spring sideways, and its slant
        // multiplied the damper's speed and fired the bump stop every
        // sub-step: a load of MN that threw the car into the air.
        if (glm::dot(c.normal, ch.up) < kSteepestGround) c.normal = ch.up;
        // Wheel axes: a = the car's right turned by the steer angle about up;
        // long = a × n runs forward along the ground, lat = n × long to the right.
        // An unsteered wheel's turn is the identity, which leaves the axis exactly as it is.
        glm::vec3 axleLocal(1.0f, 0.0f, 0.0f);
        if (c.steerAngle != 0.0f) {
            axleLocal = glm::angleAxis(glm::radians(c.steerAngle), glm::vec3(0.0f, 1.0f, 0.0f)) * axleLocal;
        }
        const glm::vec3 axle = ch.rotation * axleLocal;
        const glm::vec3 along = glm::cross(axle, c.normal);
        if (glm::dot(along, along) < 1e-6f) {
            c.grounded = false;  // the axle stands on the ground: no rolling direction
            continue;
        }
        c.forward = glm::normalize(along);
        c.sideways = glm::normalize(glm::cross(c.normal, c.forward));
        c.collider = ray.collider;
        c.rawCompression = length - length * ray.fraction;
        c.groundBody = nullptr;
        c.groundVelocity = glm::vec3(0.0f);
        if (const btRigidBody* ground = btRigidBody::upcast(ray.object)) {
            if (!ground->isStaticObject()) {
                c.groundBody = const_cast<btRigidBody*>(ground);
                c.groundVelocity = toGlm(ground->getVelocityInLocalPoint(toBt(c.point) - ground->getCenterOfMassPosition()));
            }
        }
        c.armMount = mount - ch.com;
        c.armContact = c.point - ch.com;
        c.armForce = mount + ch.up * c.forceAppPointDistance - ch.com;
        // A forward force F acting y above the ground pitches the body by
        // F (h - y), h the centre of mass's height over the contact; the
        // springs take that as F (h - y) / L more load on one axle and less
        // on the other. At y = (1 - share) h they take the share of F h / L.
        if (c.forwardLoadTransfer > 0.0f) {
            const float h = -glm::dot(c.armContact, ch.up);
            c.armForward = c.armContact + ch.up * ((1.0f - c.forwardLoadTransfer) * h);
        } else {
            c.armForward = c.armForce;
        }
        c.kNormal = inverseMassAlong(c.normal, c.armMount, c.armMount);
    }
}

void WheelSolver::prepareSpin(float h) {
    // The spin's terms of one sub-step of length h.
    for (Contact& c : contacts_) {
        c.motorImpulse = h * c.motorTorque;
        c.inverseInertia = 1.0f / c.inertia;
        c.brakeStep = c.brakeTorque * h / c.inertia;
        c.dampingFactor = 1.0f / (1.0f + h * c.dampingRate / c.inertia);
    }
}

bool WheelSolver::calm() const {
    if (std::fabs(glm::dot(chassis_.w, chassis_.up)) > kCalmYawRate) return false;
    // Every wheel on the ground or every one in the air, as in the last step:
    // a wheel landing or lifting changes the loads within the step.
    const bool grounded = contacts_.front().grounded;
    for (const Contact& c : contacts_) {
        if (c.grounded != grounded || c.wasGrounded != c.grounded) return false;
    }
    if (!grounded) return true;
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        const Contact& c = contacts_[i];
        // On the bump stop, or a spring moving fast.
        if (c.rawCompression >= c.distance || std::fabs(c.rate) > kCalmSpringSpeed) return false;
        // The slips the tyre pass would see now, each short of its curve's peak.
        float vx, vy;
        contactSpeed(chassis_, c, vx, vy);
        const float speed = std::fabs(vx);
        if (speed < kCalmSpeed) return false;
        const float wr = omegas_[i] * c.radius;
        // |ω r - v_x| / max(|v_x|, |ω r|) within the share, without the division.
        const float limitX = kCalmSlipShare * c.forwardFriction.extremumSlip;
        if (std::fabs(wr - vx) > limitX * std::max(speed, std::fabs(wr))) return false;
        // atan2(|v_y|, |v_x|) <= |v_y| / |v_x|: a ratio within the share keeps the angle within it.
        const float limitY = kCalmSlipShare * c.sidewaysFriction.extremumSlip;
        if (std::fabs(vy) > limitY * speed) return false;
    }
    return true;
}

void WheelSolver::prepareContacts() {
    // What every sub-step would compute again from the step's inputs.
    for (Contact& c : contacts_) {
        if (!c.grounded) continue;
        c.inverseSlant = 1.0f / std::max(glm::dot(-chassis_.up, -c.normal), kSteepestGround);
        c.restCompression = std::clamp(c.spring.targetPosition, 0.0f, 1.0f) * c.distance;
        c.forwardCurve.prepare(c.forwardFriction);
        c.sidewaysCurve.prepare(c.sidewaysFriction);
        // (ω × arm) · d = ω · (arm × d).
        c.turnDown = glm::cross(c.armMount, -c.normal);
        c.groundDown = glm::dot(c.groundVelocity, -c.normal);
        c.turnForward = glm::cross(c.armContact, c.forward);
        c.turnSideways = glm::cross(c.armContact, c.sideways);
        c.groundForward = glm::dot(c.groundVelocity, c.forward);
        c.groundSideways = glm::dot(c.groundVelocity, c.sideways);
        c.momentForward = glm::cross(c.armForward, c.forward);
        c.momentSideways = glm::cross(c.armForce, c.sideways);
        const Motion& m = chassis_;
        c.pushForward = c.forward * m.invMass * m.linearFactor;
        c.pushSideways = c.sideways * m.invMass * m.linearFactor;
        c.spinForward = (m.invInertia * c.momentForward) * m.angularFactor;
        c.spinSideways = (m.invInertia * c.momentSideways) * m.angularFactor;
        // The tyre impulses' turning effects are those spins.
        c.kForward = responseAlong(c.forward, c.spinForward, c.armContact);
        c.kSideways = responseAlong(c.sideways, c.spinSideways, c.armContact);
        c.stopXDivisor = c.radius * c.radius / c.inertia + std::max(c.kForward, 0.0f);
        const FrictionCurve& fwd = c.forwardFriction;
        const FrictionCurve& side = c.sidewaysFriction;
        c.forwardShare = fwd.stiffness * fwd.peak() > 0.0f ? 1.0f / fwd.peak() : 0.0f;
        c.sidewaysShare = side.stiffness * side.peak() > 0.0f ? 1.0f / side.peak() : 0.0f;
        c.holdForward = c.kForward > kTiny ? 1.0f / c.kForward : 0.0f;
        c.holdSideways = c.kSideways > kTiny ? 1.0f / c.kSideways : 0.0f;
        c.momentNormal = glm::cross(c.armForce, c.normal);
        c.pushNormal = c.normal * m.invMass * m.linearFactor;
        c.spinNormal = (m.invInertia * c.momentNormal) * m.angularFactor;
        c.rate = compressionRate(c);
    }
}

void WheelSolver::subStep(float h) {
    suspensionPass(h);
    // Gravity and the step's forces on the local copy (Bullet adds the same
    // to the body itself after the wheels), after the springs and before the
    // tyres, so that at rest each sub-step's spring impulse and weight cancel
    // and the tyres hold what gravity adds along the ground.
    chassis_.v += chassis_.acceleration * h;
    chassis_.w += chassis_.angularAcceleration * h;
    tyrePass(h);
    holdPasses();
    spinPass(h);
    advanceCompression(h);
}

void WheelSolver::suspensionPass(float h) {
    // N = max(0, F_rest + k (c - target d) + damper ċ), with ċ the rate at
    // which the compression changes, taken at the start of the sub-step
    // (compressionRate): no wheel's spring sees another's in its damper.
    Velocities body = chassis_;
    for (Contact& c : contacts_) {
        c.load = 0.0f;
        if (!c.grounded) continue;
        const SuspensionSpring& spring = c.spring;
        const float compression = std::clamp(c.rawCompression, 0.0f, c.distance);
        const float cdot = c.rate;
        const float load = c.restLoad + spring.spring * (compression - c.restCompression) + spring.damper * cdot;
        c.load = std::isfinite(load) ? std::max(0.0f, load) : 0.0f;
        if (c.load <= 0.0f) continue;
        const float jn = c.load * h;
        body.v += c.pushNormal * jn;
        body.w += c.spinNormal * jn;
        body.impulse += c.normal * jn;
        body.angularImpulse += c.momentNormal * jn;
        if (c.groundBody) c.groundImpulse += c.normal * jn;
    }
    static_cast<Velocities&>(chassis_) = body;
    // Bump stop at full compression: the impulse J = u / k_n along the ground
    // normal at the mount ends the mount's speed u toward the ground; its load
    // goes through the tyre. A contact pushes along its normal: along the
    // car's up, a ground leaning under the car took a sideways kick besides.
    for (Contact& c : contacts_) {
        if (!c.grounded || c.rawCompression < c.distance || c.kNormal <= kTiny) continue;
        const float approach = approachSpeed(c);
        if (approach <= 0.0f) continue;
        const float stop = approach / c.kNormal;
        applyImpulse(c, c.normal * stop, c.armMount);
        c.load += stop / h;
    }
}

void WheelSolver::tyrePass(float h) {
    // Each wheel's impulse moves the body the next wheel reads: a local copy
    // keeps that chain in registers instead of going through memory.
    Velocities body = chassis_;
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        Contact& c = contacts_[i];
        c.jx = 0.0f;
        c.jy = 0.0f;
        c.holding = false;
        if (!c.grounded || c.load <= 0.0f) continue;
        const float r = c.radius;
        const float load = c.load;
        float vx, vy;
        contactSpeed(body, c, vx, vy);
        const float wr = omegas_[i] * r;
        const FrictionCurve& fwd = c.forwardFriction;
        const FrictionCurve& side = c.sidewaysFriction;
        // Slips: s_x = (ω r - v_x) / max(|v_x|, |ω r|, 0.5), s_y = atan2(v_y, max(|v_x|, 1.5)).
        c.forwardSlip = (wr - vx) / std::max({std::fabs(vx), std::fabs(wr), kForwardSlipFloor});
        c.sidewaysSlip = atan2Right(vy, std::max(std::fabs(vx), kSidewaysSlipFloor));

        c.holding = c.motorTorque == 0.0f && vx * vx + vy * vy < kHoldSpeedSquared && std::fabs(wr) < kHoldSpeed;
        if (c.holding) {
            // Low-speed hold: the impulse that stops the contact, J = -v / k
            // on each axis, within the grip ellipse of this sub-step.
            c.holdMaxX = std::max(load * fwd.stiffness * fwd.peak(), 0.0f) * h;
            c.holdMaxY = std::max(load * side.stiffness * side.peak(), 0.0f) * h;
            c.holdShareX = c.holdMaxX > 0.0f ? 1.0f / c.holdMaxX : 0.0f;
            c.holdShareY = c.holdMaxY > 0.0f ? 1.0f / c.holdMaxY : 0.0f;
        } else {
            // Curve forces: F_x = sign(s_x) f_fwd(|s_x|) stiffness N,
            // F_y = -sign(s_y) f_side(|s_y|) stiffness N, as impulses F h.
            const float fx = signOf(c.forwardSlip) * c.forwardCurve.evaluate(c.forwardSlip);
            const float fy = -signOf(c.sidewaysSlip) * c.sidewaysCurve.evaluate(c.sidewaysSlip);
            c.jx = fx * (fwd.stiffness * load * h);
            c.jy = fy * (side.stiffness * load * h);
            // Friction ellipse: (F_x/F_xmax)² + (F_y/F_ymax)² <= 1, where
            // F/F_max = f / the curve's peak (F_max = N stiffness peak).
            const float ex = fx * c.forwardShare;
            const float ey = fy * c.sidewaysShare;
            const float e = ex * ex + ey * ey;
            if (e > 1.0f) {
                const float s = 1.0f / std::sqrt(e);
                c.jx *= s;
                c.jy *= s;
            }
            // Stop clamp: no more than the impulse that ends the slip in this
            // sub-step. Along long, J moves ω r by -J r²/I and v_x by J k, so
            // u = ω r - v_x stops at J = u / (r²/I + k); across, v_y stops at
            // J = -v_y / k.
            const float stopX = (wr - vx) / c.stopXDivisor;
            if (std::fabs(c.jx) > std::fabs(stopX)) c.jx = stopX;
            if (c.kSideways > kTiny) {
                const float stopY = -vy / c.kSideways;
                if (std::fabs(c.jy) > std::fabs(stopY)) c.jy = stopY;
            }
            pushTyre(body, c, c.jx, c.jy);
        }
    }
    static_cast<Velocities&>(chassis_) = body;
}

void WheelSolver::holdPasses() {
    // The holding wheels share one rigid body, so each one's impulse moves
    // the others' contacts: a few rounds, each wheel's total kept inside its
    // ellipse, leave no creep to speak of.
    constexpr int kRounds = 6;
    if (std::none_of(contacts_.begin(), contacts_.end(), [](const Contact& c) { return c.holding; })) return;
    Velocities body = chassis_;
    for (int round = 0; round < kRounds; ++round) {
        for (Contact& c : contacts_) {
            if (!c.holding) continue;
            float vx, vy;
            contactSpeed(body, c, vx, vy);
            float jx = c.jx - vx * c.holdForward;
            float jy = c.jy - vy * c.holdSideways;
            if (c.holdMaxX <= 0.0f) jx = 0.0f;
            if (c.holdMaxY <= 0.0f) jy = 0.0f;
            const float ex = jx * c.holdShareX;
            const float ey = jy * c.holdShareY;
            const float e = ex * ex + ey * ey;
            if (e > 1.0f) {
                const float s = 1.0f / std::sqrt(e);
                jx *= s;
                jy *= s;
            }
            pushTyre(body, c, jx - c.jx, jy - c.jy);
            c.jx = jx;
            c.jy = jy;
        }
    }
    static_cast<Velocities&>(chassis_) = body;
}

void WheelSolver::spinPass(float h) {
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        const Contact& c = contacts_[i];
        float& omega = omegas_[i];
        // ω += h (T_motor - F_x r) / I, the tyre's part being its impulse J_x = F_x h.
        omega += (c.motorImpulse - c.jx * c.radius) * c.inverseInertia;
        // Brake: a clamp toward zero that never reverses the wheel.
        const float brake = c.brakeStep;
        omega = std::fabs(omega) <= brake ? 0.0f : omega - std::copysign(brake, omega);
        // Damping torque -rate ω, implicit: ω' = ω / (1 + h rate / I).
        omega *= c.dampingFactor;
        omega = std::clamp(omega, -kMaxSpin, kMaxSpin);
    }
}

void WheelSolver::advanceCompression(float h) {
    // The compression follows the mount's motion through the sub-steps. The
    // rate is also the next sub-step's damper speed: nothing moves the body
    // in between.
    for (Contact& c : contacts_) {
        if (!c.grounded) continue;
        c.rate = compressionRate(c);
        c.rawCompression += c.rate * h;
    }
}

void WheelSolver::applyImpulsesToBodies(WorldImpl& world) {
    btRigidBody& rb = *body_->impl_->rigid;
    const bool finite = isFinite(chassis_.impulse) && isFinite(chassis_.angularImpulse);
    if (!finite) {
        world.engine.log().error("WheelPhysics on '" + body_->object().path() +
                                 "': a non-finite wheel force was dropped and the wheels stopped");
        for (float& omega : omegas_) omega = 0.0f;
        return;
    }
    if (!body_->isKinematic()) {
        rb.applyCentralImpulse(toBt(chassis_.impulse));
        rb.applyTorqueImpulse(toBt(chassis_.angularImpulse));
    }
    // Newton's third law for a car standing on another moving body.
    for (const Contact& c : contacts_) {
        if (!c.grounded || !c.groundBody || c.groundBody->isKinematicObject()) continue;
        if (!isFinite(c.groundImpulse)) continue;
        c.groundBody->applyImpulse(toBt(-c.groundImpulse), toBt(c.point) - c.groundBody->getCenterOfMassPosition());
    }
}

void WheelSolver::publishResults(float dt) {
    for (std::size_t i = 0; i < wheels_.size(); ++i) {
        WheelPhysics& w = *wheels_[i];
        const Contact& c = contacts_[i];
        const float omega = omegas_[i];
        w.omega_ = omega;
        w.spinAngle_ = std::fmod(w.spinAngle_ + omega * dt, glm::two_pi<float>());
        if (w.spinAngle_ < 0.0f) w.spinAngle_ += glm::two_pi<float>();
        w.restLoad_ = c.restLoad;
        w.subSteps_ = lastSubSteps_;
        w.grounded_ = c.grounded;
        w.compression_ = c.grounded ? std::clamp(c.rawCompression, 0.0f, c.distance) : 0.0f;
        if (c.grounded) {
            WheelHit& hit = w.hit_;
            hit.point = c.point;
            hit.normal = c.normal;
            hit.forwardDir = c.forward;
            hit.sidewaysDir = c.sideways;
            hit.collider = c.collider;
            hit.material = c.collider ? c.collider->material().get() : nullptr;
            hit.forwardSlip = c.forwardSlip;
            hit.sidewaysSlip = c.sidewaysSlip;
            hit.force = c.load;
        } else {
            w.hit_ = WheelHit{};
        }
    }
}

// Helpers ---------------------------------------------------------------------

void WheelSolver::Curve::prepare(const FrictionCurve& f) {
    extremumSlip = f.extremumSlip;
    extremumValue = f.extremumValue;
    asymptoteSlip = f.asymptoteSlip;
    asymptoteValue = f.asymptoteValue;
    inverseExtremumSlip = extremumSlip > 0.0f ? 1.0f / extremumSlip : 0.0f;
    inverseSpan = asymptoteSlip > extremumSlip ? 1.0f / (asymptoteSlip - extremumSlip) : 0.0f;
}

inline float WheelSolver::Curve::evaluate(float slip) const {
    // As FrictionCurve::evaluate.
    const float s = std::fabs(slip);
    if (s <= extremumSlip) {
        if (extremumSlip <= 0.0f) return extremumValue;
        const float t = s * inverseExtremumSlip;
        return extremumValue * t * (2.0f - t);
    }
    if (asymptoteSlip <= extremumSlip || s >= asymptoteSlip) return asymptoteValue;
    const float t = (s - extremumSlip) * inverseSpan;
    return extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
}

inline void WheelSolver::contactSpeed(const Velocities& body, const Contact& c, float& vx, float& vy) {
    // (ω × arm) · d = ω · (arm × d), with arm × d kept per step.
    vx = glm::dot(body.v, c.forward) + glm::dot(body.w, c.turnForward) - c.groundForward;
    vy = glm::dot(body.v, c.sideways) + glm::dot(body.w, c.turnSideways) - c.groundSideways;
}

inline void WheelSolver::pushTyre(Velocities& body, Contact& c, float jx, float jy) {
    body.v += c.pushForward * jx + c.pushSideways * jy;
    body.w += c.spinForward * jx + c.spinSideways * jy;
    const glm::vec3 j = c.forward * jx + c.sideways * jy;
    body.impulse += j;
    body.angularImpulse += c.momentForward * jx + c.momentSideways * jy;
    if (c.groundBody) c.groundImpulse += j;
}


inline float WheelSolver::compressionRate(const Contact& c) const {
    // The ray runs along the car's down axis d and meets the ground plane
    // (normal n) at a distance h / (d · -n) from a mount h above it, so the
    // compression changes at ċ = (v · -n) / (d · -n): only motion toward the
    // ground counts. Taking v · d instead made a pitched car (front and rear
    // ride heights that differ) read its forward speed as compression, and
    // the damper lifted it off the road as it went faster.
    return approachSpeed(c) * c.inverseSlant;
}

inline float WheelSolver::approachSpeed(const Contact& c) const {
    const Motion& m = chassis_;
    return glm::dot(m.v, -c.normal) + glm::dot(m.w, c.turnDown) - c.groundDown;
}

float WheelSolver::inverseMassAlong(const glm::vec3& dir, const glm::vec3& applied, const glm::vec3& observed) const {
    // Δv = J/m (linear) + (I⁻¹ (r_a × J)) × r_o (turning), read along dir.
    return responseAlong(dir, (chassis_.invInertia * glm::cross(applied, dir)) * chassis_.angularFactor, observed);
}

float WheelSolver::responseAlong(const glm::vec3& dir, const glm::vec3& spin, const glm::vec3& observed) const {
    return chassis_.invMass * glm::dot(dir, chassis_.linearFactor * dir) + glm::dot(glm::cross(spin, observed), dir);
}

inline void WheelSolver::Motion::push(const glm::vec3& j, const glm::vec3& arm) {
    const glm::vec3 moment = glm::cross(arm, j);
    // A factor of one changes nothing, so skipping its product leaves every bit as it was.
    if (unitFactors) {
        v += j * invMass;
        w += invInertia * moment;
    } else {
        v += j * invMass * linearFactor;
        w += (invInertia * moment) * angularFactor;
    }
    impulse += j;
    angularImpulse += moment;
}

inline void WheelSolver::applyImpulse(Contact& c, const glm::vec3& impulse, const glm::vec3& arm) {
    chassis_.push(impulse, arm);
    if (c.groundBody) c.groundImpulse += impulse;  // only a moving ground is pushed back
}

}  // namespace cs::detail
