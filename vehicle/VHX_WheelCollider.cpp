#include "vehicle/VHX_WheelCollider.h"

#include "engine/core/Engine.h"
#include "engine/math/MathUtil.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/SceneShown.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_Settings.h"
#include "vehicle/VHX_Skidmarks.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace cs {

namespace {

// std::fmod(degrees, 360): a value within two turns either way is one turn
// off at most, and taking that turn off is exact (both lie within a factor
// of two), so only larger values need the library call.
float withinOneTurn(float degrees) {
    if (std::fabs(degrees) < 360.0f) return degrees;
    if (degrees > 360.0f && degrees < 720.0f) return degrees - 360.0f;
    if (degrees < -360.0f && degrees > -720.0f) return degrees + 360.0f;
    return std::fmod(degrees, 360.0f);
}

struct Preset {
    float forward[4];   // extremum slip, extremum value, asymptote slip, asymptote value
    float sideways[4];
    float forceMin, forceMax;  // range of the force application point distance
};

// Tyre curves per behaviour type; Custom keeps the template's.
const Preset* presetOf(VHX_Settings::BehaviorType type) {
    using B = VHX_Settings::BehaviorType;
    static const Preset simulator{{0.2f, 1.0f, 0.8f, 0.75f}, {0.25f, 1.0f, 0.5f, 0.75f}, 0.1f, 1.0f};
    static const Preset racing{{0.2f, 1.0f, 0.8f, 0.75f}, {0.3f, 1.0f, 0.25f, 0.75f}, 0.25f, 1.0f};
    static const Preset semiArcade{{0.2f, 2.0f, 2.0f, 2.0f}, {0.25f, 2.0f, 2.0f, 2.0f}, 0.35f, 1.0f};
    static const Preset drift{{0.2f, 1.0f, 0.8f, 0.75f}, {0.9f, 1.0f, 0.7f, 2.0f}, 0.15f, 1.0f};
    static const Preset fun{{0.2f, 2.0f, 2.0f, 2.0f}, {0.25f, 2.0f, 2.0f, 2.0f}, 0.75f, 2.0f};
    switch (type) {
        case B::Simulator: return &simulator;
        case B::Racing: return &racing;
        case B::SemiArcade: return &semiArcade;
        case B::Drift: return &drift;
        case B::Fun: return &fun;
        case B::Custom: return nullptr;
    }
    return nullptr;
}

const std::string kNoClip;

}  // namespace

WheelPhysics& VHX_WheelCollider::wheelCollider() {
    if (!_wheelCollider) _wheelCollider = object().getComponent<WheelPhysics>();
    if (!_wheelCollider) {
        throw NullReferenceError("the wheel '" + object().path() + "' has no WheelPhysics on its object");
    }
    return *_wheelCollider;
}

void VHX_WheelCollider::setWheelCollider(WheelPhysics* wheel) { _wheelCollider.reset(wheel); }

FrictionCurve VHX_WheelCollider::SetFrictionCurves(const FrictionCurve& curve, float extremumSlip, float extremumValue,
                                                   float asymptoteSlip, float asymptoteValue) {
    FrictionCurve c = curve;
    c.extremumSlip = extremumSlip;
    c.extremumValue = extremumValue;
    c.asymptoteSlip = asymptoteSlip;
    c.asymptoteValue = asymptoteValue;
    return c;
}

bool VHX_WheelCollider::isFrontWheel() const {
    const VHX_CarControllerV3* car = carController.get();
    return car && (car->FrontLeftWheelCollider.get() == this || car->FrontRightWheelCollider.get() == this);
}

bool VHX_WheelCollider::controllerRuns() const {
    const VHX_CarControllerV3* car = carController.get();
    return car && car->isActiveAndEnabled();
}

// Creation -----------------------------------------------------------------------------

void VHX_WheelCollider::awake() {
    // 1. The car, its shared settings (the car checks them and says so once
    // when they are missing: the wheel then stays still), its body and this
    // wheel's physics.
    carController = object().getComponentInParent<VHX_CarControllerV3>();
    if (!carController) throw NullReferenceError("the wheel '" + object().path() + "' is not under a VHX_CarControllerV3");
    if (!carController->takeSharedAssets()) {
        setEnabled(false);
        return;
    }
    assets_ = carController->sharedAssets();
    const VHX_Settings& settings = *assets_.settings;
    rigid = object().getComponentInParent<RigidBody>();
    if (!rigid) throw NullReferenceError("the wheel '" + object().path() + "' is not under a RigidBody");
    WheelPhysics& wheel = wheelCollider();
    physics_ = &engine().system<PhysicsWorld>();

    // 2. The scene's skid mark manager.
    if (!settings.dontUseSkidmarks) findSkidmarks();

    // 3. A wheel weighs a fifteenth of the body.
    wheel.mass = rigid->mass() / 15.0f;

    // 4. Working copies of the tyre curves.
    forwardFrictionCurve = wheel.forwardFriction;
    sidewaysFrictionCurve = wheel.sidewaysFriction;

    // 5. The behaviour type's tyre curves and force point range.
    if (const Preset* p = presetOf(settings.behaviorType)) {
        forwardFrictionCurve =
            SetFrictionCurves(forwardFrictionCurve, p->forward[0], p->forward[1], p->forward[2], p->forward[3]);
        sidewaysFrictionCurve =
            SetFrictionCurves(sidewaysFrictionCurve, p->sideways[0], p->sideways[1], p->sideways[2], p->sideways[3]);
        wheel.forceAppPointDistance = std::clamp(wheel.forceAppPointDistance, p->forceMin, p->forceMax);
    }
    // Driving moves load onto the rear tyres as on a real car; the brakes
    // set their own share while they act.
    wheel.forwardLoadTransfer = VHX_CarControllerV3::kDrivingLoadTransfer;

    // 6. Drifting needs driven rear wheels; the first wheel created switches the car.
    if (settings.behaviorType == VHX_Settings::BehaviorType::Drift &&
        carController->_wheelTypeChoise == VHX_CarControllerV3::WheelType::FWD) {
        engine().log().error("Current behavior mode is ''Drift'', but your vehicle named " + carController->object().name +
                             " was FWD. You have to use RWD, AWD, or BIASED to rear wheels. Setting it to *RWD* now. ");
        carController->_wheelTypeChoise = VHX_CarControllerV3::WheelType::RWD;
    }

    // 7. The creation stiffness, used on unknown ground and in the air.
    orgForwardStiffness = forwardFrictionCurve.stiffness;
    orgSidewaysStiffness = sidewaysFrictionCurve.stiffness;
    wheel.forwardFriction = forwardFrictionCurve;
    wheel.sidewaysFriction = sidewaysFrictionCurve;

    // 8. The skid sound's source belongs to the vehicle sound effects; its
    // volume and pitch are kept here (Audio).

    // 9. One surface effect per ground entry.
    const VHX_GroundMaterials& ground = *assets_.ground;
    matches_.reserve(ground.frictions.size());
    onShow_ = engine().scenes().activeSceneName() == "Garage_scene";
    if (!settings.dontUseAnyParticleEffects) createParticles(ground);
}

void VHX_WheelCollider::findSkidmarks() {
    if (VHX_Skidmarks* existing = engine().findObjectOfType<VHX_Skidmarks>()) {
        skidmarks = existing;
        return;
    }
    engine().log().info("No skidmarks object found. Creating new one...");
    const std::string& name = assets_.settings->skidmarksManager;
    Ref<SceneObject> created;
    if (!name.empty() && engine().resources().findTemplate(name)) {
        created = engine().instantiate(name, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    } else {
        // Without the manager template the marks are still recorded, by a bare manager.
        engine().log().warning("The skid mark manager template '" + name + "' is not registered; using a plain one");
        SceneObject& o = engine().createObject("Skidmarks");
        o.addComponent<VHX_Skidmarks>();
        created = &o;
    }
    skidmarks = created->getComponentInChildren<VHX_Skidmarks>();
}

void VHX_WheelCollider::createParticles(const VHX_GroundMaterials& ground) {
    allWheelParticles.clear();
    effectEmitters_.clear();
    for (const GroundMaterialFrictions& entry : ground.frictions) {
        Ref<SceneObject> particles;
        Ref<ParticleEmitter> emitter;
        if (!entry.groundParticles.empty()) {
            particles = engine().instantiate(entry.groundParticles, transform().position(), transform().rotation(),
                                             &transform());
            particles->transform().localPosition = glm::vec3(0.0f);
            particles->transform().localRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            emitter = particles->getComponentInChildren<ParticleEmitter>(true);
        }
        allWheelParticles.push_back(particles);
        effectEmitters_.push_back(emitter);
        switchEffect(allWheelParticles.size() - 1, false);
    }
}

bool VHX_WheelCollider::effectOn(std::size_t i) const {
    const SceneObject* p = allWheelParticles[i].get();
    if (!p || !p->activeSelf()) return false;
    const ParticleEmitter* e = effectEmitters_[i].get();
    return !e || e->emitting();
}

void VHX_WheelCollider::switchEffect(std::size_t i, bool on) {
    // Settling on the turntable when it is placed is not a slide.
    if (on && onShow_) return;
    SceneObject* p = allWheelParticles[i].get();
    if (!p || effectOn(i) == on) return;
    if (ParticleEmitter* e = effectEmitters_[i].get()) {
        e->setEmitting(on);
        if (!p->activeSelf()) p->setActive(true);
    } else {
        p->setActive(on);
    }
}

void VHX_WheelCollider::start() {
    allWheelColliders.clear();
    for (const Ref<VHX_WheelCollider>& w : carController->allWheelColliders) {
        if (w.get() != this) allWheelColliders.push_back(w);
    }
}

// Physics step ---------------------------------------------------------------------------

void VHX_WheelCollider::fixedUpdate() {
    if (!controllerRuns()) return;
    WheelPhysics& wheel = wheelCollider();
    const VHX_CarControllerV3& car = *carController;

    // The contact, steer angle and spin this step starts from.
    WheelHit hit;
    isGrounded = wheel.getGroundHit(hit);
    steerAngle = wheel.steerAngle;
    rpm = wheel.rpm();

    // Rolling speed from the spin; wheelspin (positive forward slip) counts
    // up to a quarter less, a locked or sliding wheel in full.
    const float t = std::clamp(hit.forwardSlip, 0.0f, 1.0f);
    wheelRPMToSpeed = rpm * wheel.radius / 2.8f * (1.0f - 0.25f * t) * rigid->transform().lossyScale().y;

    // The axle's camber from the car's tuning.
    camber = isFrontWheel() ? car.frontCamber : car.rearCamber;

    // Slips and marks are refreshed every fourth step.
    if (counterSkids == 3) {
        SkidMarks();
        counterSkids = 0;
    } else {
        counterSkids += 1;
    }

    // Grip from the surface under the wheel, then the skid sound.
    Frictions();
    Audio();
}

void VHX_WheelCollider::SkidMarks() {
    WheelHit hit;
    wheelCollider().getGroundHit(hit);
    wheelSlipAmountSideways = std::fabs(hit.sidewaysSlip);
    wheelSlipAmountForward = std::fabs(hit.forwardSlip);
    totalSlip = wheelSlipAmountSideways + 0.5f * wheelSlipAmountForward;

    if (!skidmarks) return;
    const glm::vec3 velocity = rigid->velocity();
    // A mark needs a slide and a moving car: wheelspin at rest leaves none.
    if ((wheelSlipAmountSideways > startSlipValue || wheelSlipAmountForward > 2.0f * startSlipValue) &&
        glm::length(velocity) > 1.0f) {
        // Laid a little ahead, where the wheel will be when the mark shows.
        const glm::vec3 at = hit.point + velocity * 2.0f * engine().time().fixedDeltaTime;
        lastSkidmark = skidmarks->AddSkidMark(at, hit.normal, 0.5f * wheelSlipAmountSideways + 0.5f * wheelSlipAmountForward,
                                              lastSkidmark);
    } else {
        lastSkidmark = -1;
    }
}

// Grip by surface ----------------------------------------------------------------------------

void VHX_WheelCollider::matchSurface(const VHX_GroundMaterials& ground, const PhysicsMaterial* material) {
    if (matchValid_ && material == matchedMaterial_ && &ground == matchedGround_) return;
    // Surfaces are told apart by material name; the result is kept until the
    // wheel touches another material, so the step compares no names.
    matches_.clear();
    for (std::size_t i = 0; i < ground.frictions.size(); ++i) {
        const std::string& name = ground.frictions[i].groundMaterial;
        const bool same = material ? name == material->name : name.empty();
        if (same) matches_.push_back(static_cast<int>(i));
    }
    matchedMaterial_ = material;
    matchedGround_ = &ground;
    matchValid_ = true;
}

void VHX_WheelCollider::setEmitting(int index, bool on) {
    if (index < 0 || index >= static_cast<int>(allWheelParticles.size())) return;
    emission = index;
    switchEffect(static_cast<std::size_t>(index), on);
}

void VHX_WheelCollider::applySurface(const VHX_GroundMaterials& ground, int entry, float forwardStiffness,
                                     float sidewaysStiffness, bool drift) {
    const GroundMaterialFrictions& f = ground.frictions.at(static_cast<std::size_t>(entry));
    WheelPhysics& wheel = wheelCollider();
    // A sports tyre grips every surface by the same share more than a plain one.
    forwardFrictionCurve.stiffness = forwardStiffness * tyreGrip;
    sidewaysFrictionCurve.stiffness = sidewaysStiffness * tyreGrip;
    if (drift) Drift(0.0f);
    wheel.forwardFriction = forwardFrictionCurve;
    wheel.sidewaysFriction = sidewaysFrictionCurve;
    wheel.wheelDampingRate = f.damp;
    audioSurface = entry;
    if (!allWheelParticles.empty()) {
        setEmitting(entry, wheelSlipAmountSideways > f.slip || wheelSlipAmountForward > f.slip);
    }
}

void VHX_WheelCollider::Frictions() {
    const VHX_GroundMaterials& ground = *assets_.ground;
    const bool drift = assets_.settings->behaviorType == VHX_Settings::BehaviorType::Drift;

    WheelHit hit;
    wheelCollider().getGroundHit(hit);
    const bool touching = hit.point != glm::vec3(0.0f);
    bool known = false;

    // 1. Every entry of the touched surface in turn; the last one wins.
    if (touching) {
        matchSurface(ground, hit.material);
        for (int i : matches_) {
            const GroundMaterialFrictions& f = ground.frictions[static_cast<std::size_t>(i)];
            applySurface(ground, i, f.forwardStiffness, f.sidewaysStiffness * tractionHelpedSidewaysStiffness, drift);
            known = true;
        }
    }

    // 2. By terrain texture: the engine's terrain carries no layer weights,
    // so no terrain cell ever names a surface here.

    // 3. Unknown surface or in the air: the creation stiffness and entry 0.
    if (!known) {
        applySurface(ground, 0, orgForwardStiffness, orgSidewaysStiffness * tractionHelpedSidewaysStiffness, drift);
    }

    // 4. No slip, no smoke.
    if (!allWheelParticles.empty() && wheelSlipAmountSideways <= startSlipValue &&
        wheelSlipAmountForward <= startSlipValue) {
        for (std::size_t i = 0; i < allWheelParticles.size(); ++i) switchEffect(i, false);
    }
}

void VHX_WheelCollider::Drift(float) {
    // Sideways speed of the body across this wheel; k grows with its square.
    const float v = transform().inverseTransformDirection(rigid->velocity()).x;
    const float k = v * v / 15.0f;
    if (isFrontWheel()) {
        forwardFrictionCurve.extremumValue = clampRange(1.0f - k, 0.3f, maxForwardStiffness);
        forwardFrictionCurve.asymptoteValue = clampRange(0.75f - k * 0.5f, 0.3f, minForwardStiffness);
        sidewaysFrictionCurve.extremumValue = clampRange(1.0f - k, 0.7f, maxSidewaysStiffness);
        sidewaysFrictionCurve.asymptoteValue = clampRange(0.75f - k * 0.5f, 0.7f, minSidewaysStiffness);
    } else {
        forwardFrictionCurve.extremumValue = clampRange(1.0f - k, 0.75f, maxForwardStiffness);
        forwardFrictionCurve.asymptoteValue = clampRange(0.75f - k * 0.5f, 0.75f, minForwardStiffness);
        sidewaysFrictionCurve.extremumValue = clampRange(1.0f - k, 0.5f, maxSidewaysStiffness);
        sidewaysFrictionCurve.asymptoteValue = clampRange(0.75f - k * 0.5f, 0.3f, minSidewaysStiffness);
    }
}

// Skid sound ------------------------------------------------------------------------------------

bool VHX_WheelCollider::isSkidding() const {
    for (const Ref<VHX_WheelCollider>& other : allWheelColliders) {
        if (const VHX_WheelCollider* w = other.get(); w && w->totalSlip > totalSlip) return true;
    }
    return false;
}

const std::string& VHX_WheelCollider::audioClip() const {
    const VHX_GroundMaterials* ground = assets_.ground.get();
    if (!ground || audioSurface < 0 || audioSurface >= static_cast<int>(ground->frictions.size())) return kNoClip;
    return ground->frictions[static_cast<std::size_t>(audioSurface)].groundSound;
}

void VHX_WheelCollider::Audio() {
    // With one shared source the wheel that slips most owns it.
    if (assets_.settings->useSharedAudioSources && isSkidding()) return;
    const float step = 5.0f * engine().time().fixedDeltaTime;
    if (totalSlip > startSlipValue) {
        skidPlaying = true;
        if (glm::length(rigid->velocity()) > 1.0f) {
            skidVolume = lerp(skidVolume, clamp01(totalSlip - startSlipValue), step);
            skidPitch = 1.0f - 0.2f * skidVolume;
        } else {
            skidVolume = lerp(skidVolume, 0.0f, step);
        }
    } else {
        skidVolume = lerp(skidVolume, 0.0f, step);
        if (skidVolume <= 0.05f) skidPlaying = false;
    }
}

// Frame -----------------------------------------------------------------------------------------

void VHX_WheelCollider::update() {
    if (!controllerRuns() || carController->sleepingRigid) return;
    WheelAlign();
    if (!enabled()) return;  // disabled for a missing model
    WheelCamber();
}

void VHX_WheelCollider::WheelAlign() {
    // A wheel disabled for a missing model stays still (and is reported once),
    // also when the steering asks it to align.
    if (!enabled()) return;
    if (!wheelModel) {
        engine().log().error(object().name + " wheel of the " +
                             (carController ? carController->object().name : std::string("car")) +
                             " is missing wheel model. This wheel is disabled");
        setEnabled(false);
        return;
    }
    // rpm × 6 degrees per second, kept in one turn so the angle stays precise.
    // The spin advances with the frame only: a front wheel that the steering
    // also aligns during the physics step would otherwise turn twice as fast.
    const float dt = engine().time().deltaTime;
    if (!engine().time().inFixedStep) wheelRotation = withinOneTurn(wheelRotation + rpm * 6.0f * dt);
    WheelPhysics& wheel = wheelCollider();
    Transform& t = transform();
    const float scaleY = t.localScale.y;
    const glm::vec3 centre = t.position();
    const glm::quat turn = t.rotation();
    const glm::vec3 up = turn * glm::vec3(0.0f, 1.0f, 0.0f);
    const GroundProbe& probe = probeGround(centre, -up, (wheel.suspensionDistance + wheel.radius) * scaleY);
    // The model is only seen: nothing else reads its pose (the wheel's
    // contact is its wheel physics'), so with nothing drawn it stays put.
    // Its ground ray is still cast: a ray makes the physics world take in
    // what is pending (the first one enters the freshly spawned car before
    // the first step instead of at it), and without it the drive changes.
    if (!sceneShown(engine())) return;

    // The tyre sits on the ground below the mount when it reaches it,
    // otherwise the model eases toward full extension.
    Transform& model = wheelModel->transform();
    const Transform& carRoot = carController->transform();
    const bool onGround = probe.hit && probe.collider && !probe.collider->transform().isChildOf(carRoot);
    if (onGround) {
        model.setPosition(probe.point + up * (wheel.radius * scaleY));
    } else {
        const glm::vec3 extended = centre - up * (wheel.suspensionDistance * scaleY);
        const glm::vec3 current = model.position();
        model.setPosition(current + (extended - current) * std::min(dt * 10.0f, 1.0f));
    }

    // Spin about the axle first, then steer about up, in the wheel's frame.
    // The steer's turn is worked out again only when the angle changed (to the bit).
    if (!steerTurnValid_ || std::bit_cast<uint32_t>(wheel.steerAngle) != std::bit_cast<uint32_t>(steerTurnAngle_)) {
        steerTurn_ = glm::angleAxis(glm::radians(wheel.steerAngle), glm::vec3(0.0f, 1.0f, 0.0f));
        steerTurnAngle_ = wheel.steerAngle;
        steerTurnValid_ = true;
    }
    const glm::quat& steer = steerTurn_;
    const glm::quat spin = glm::angleAxis(glm::radians(wheelRotation), glm::vec3(1.0f, 0.0f, 0.0f));
    model.setRotation(turn * steer * spin);
}

const VHX_WheelCollider::GroundProbe& VHX_WheelCollider::probeGround(const glm::vec3& origin,
                                                                    const glm::vec3& direction, float length) {
    GroundProbe& p = probe_;
    if (!physics_) {
        p = GroundProbe{};
        return p;
    }
    // The steering aligns the front wheels before the step from where the
    // frame left them, and a frame without a step finds the car where it
    // was: the same ray in an unchanged world hits the same place.
    const uint64_t revision = physics_->queryRevision(rigid.get());
    if (p.valid && p.world == physics_ && p.ignored == rigid.get() && p.revision == revision && p.origin == origin &&
        p.direction == direction && p.length == length) {
        return p;
    }
    RaycastHit hit;
    QueryFilter filter;
    filter.hitTriggers = false;
    filter.ignoreBody = rigid.get();
    p.hit = physics_->raycast(origin, direction, length, kAllLayers, hit, filter);
    p.point = hit.point;
    p.collider = p.hit ? hit.collider : nullptr;
    p.origin = origin;
    p.direction = direction;
    p.length = length;
    p.world = physics_;
    p.ignored = rigid.get();
    p.revision = revision;
    p.valid = true;
    return p;
}

void VHX_WheelCollider::WheelCamber() {
    Transform& t = transform();
    const glm::vec3 e = t.localEulerAngles();
    // Left wheels roll the other way, so a positive camber leans both tops inward.
    const float roll = t.localPosition.x < 0.0f ? -camber : camber;
    t.setLocalEulerAngles(glm::vec3(e.x, e.y, roll));
}

// Placement ----------------------------------------------------------------------------------------

void VHX_WheelCollider::startWheelPosition() { startPosition = transform().localPosition; }

void VHX_WheelCollider::Offset(float o) {
    Transform& t = transform();
    t.localPosition = glm::vec3(startPosition.x + o, t.localPosition.y, t.localPosition.z);
}

}  // namespace cs
