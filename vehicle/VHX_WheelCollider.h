#pragma once
// One wheel of a car, on the wheel's own object beside the engine's
// WheelPhysics. It gives the tyre its character: friction curves by the shared
// behaviour type, grip by the ground surface under the wheel, the drift
// schedule that loosens the tyres with sideways speed, slip measurement, skid
// marks, and the visible wheel model kept on the suspension with spin, steer
// and camber. The car controller steers and drives it and reads its state.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/physics/FrictionCurve.h"
#include "engine/render/ParticleEmitter.h"
#include "vehicle/VHX_Settings.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace cs {

class Collider;
class PhysicsWorld;
class RigidBody;
class SceneObject;
class VHX_CarControllerV3;
class VHX_Skidmarks;
class WheelPhysics;
struct PhysicsMaterial;

class VHX_WheelCollider : public Component {
public:
    // Fields, in declaration order.
    Ref<VHX_CarControllerV3> carController;  // the nearest controller above this wheel
    Ref<RigidBody> rigid;                    // the car's body
    Ref<WheelPhysics> _wheelCollider;        // the wheel physics on this object; see wheelCollider()
    std::vector<Ref<VHX_WheelCollider>> allWheelColliders;  // the car's other wheels
    Ref<SceneObject> wheelModel;             // the visible wheel, given by the controller
    float wheelRotation = 0.0f;              // degrees of spin of the model, kept in 0..360
    float camber = 0.0f;                     // degrees, the controller's front or rear camber
    float steerAngle = 0.0f;                 // degrees, copy of the wheel physics' steer angle
    bool isGrounded = false;
    float totalSlip = 0.0f;                  // sideways + 0.5 × forward slip amount
    float rpm = 0.0f;                        // copy of the wheel physics' rpm
    float wheelRPMToSpeed = 0.0f;            // rolling speed estimate, comparable with the gear speeds
    Ref<VHX_Skidmarks> skidmarks;            // the scene's skid marks; null when they are off
    static constexpr float startSlipValue = 0.2f;  // slip above which marks, smoke and sound start
    int lastSkidmark = -1;                   // last mark section of the current strip, -1 = none
    float wheelSlipAmountSideways = 0.0f;
    float wheelSlipAmountForward = 0.0f;
    float orgSidewaysStiffness = 1.0f;       // stiffness after the creation preset
    float orgForwardStiffness = 1.0f;
    FrictionCurve forwardFrictionCurve;      // working copies, written to the wheel physics every step
    FrictionCurve sidewaysFrictionCurve;
    // One particle object per ground entry, same order; null where the entry has none.
    std::vector<Ref<SceneObject>> allWheelParticles;
    int emission = -1;                       // index of the particle object switched last
    float tractionHelpedSidewaysStiffness = 1.0f;  // sideways grip factor of the traction helper
    float tyreGrip = 1.0f;  // the fitted tyre's compound: scales the grip of every surface (template)
    // Bounds of the drift schedule, fixed for every car.
    static constexpr float minForwardStiffness = 0.8f;
    static constexpr float maxForwardStiffness = 1.0f;
    static constexpr float minSidewaysStiffness = 0.02f;
    static constexpr float maxSidewaysStiffness = 0.99f;
    glm::vec3 startPosition{0.0f};           // local position at car creation, the base of Offset
    int counterSkids = 0;                    // physics steps since the last slip and mark update, 0..3

    // The skid sound, as a sound source would play it: the surface's clip,
    // its volume and pitch, and whether it plays.
    int audioSurface = 0;     // ground entry whose clip is in force
    float skidVolume = 0.0f;
    float skidPitch = 1.0f;
    bool skidPlaying = false;

    // The wheel physics of this wheel, fetched on first use.
    WheelPhysics& wheelCollider();
    void setWheelCollider(WheelPhysics* wheel);

    // A copy of curve with the extremum and asymptote replaced, stiffness kept.
    static FrictionCurve SetFrictionCurves(const FrictionCurve& curve, float extremumSlip, float extremumValue,
                                           float asymptoteSlip, float asymptoteValue);

    // Remembers the current local position as the base of Offset.
    void startWheelPosition();
    // Moves the wheel o metres along the car's sideways axis from its start
    // position, keeping its current height and length coordinates.
    void Offset(float o);
    // Places the visible model on the suspension with spin and steer.
    void WheelAlign();
    // Tilts the wheel object by its camber, the top toward the car's centre line.
    void WheelCamber();
    // Slip amounts and skid marks.
    void SkidMarks();
    // Grip by the ground surface under the wheel.
    void Frictions();
    // The drift schedule: loosens the curves with sideways speed (the argument is not used).
    void Drift(float unused);
    // The skid sound's volume and pitch.
    void Audio();
    // True when another wheel of the car slips more, so it owns the shared skid sound.
    bool isSkidding() const;

    // The sound clip of the surface under the wheel (empty when none).
    const std::string& audioClip() const;

    void awake() override;
    void start() override;
    void fixedUpdate() override;
    void update() override;

private:
    bool isFrontWheel() const;
    bool controllerRuns() const;
    void findSkidmarks();
    void createParticles(const VHX_GroundMaterials& ground);
    // Entries whose surface is the material under the wheel, cached per material.
    void matchSurface(const VHX_GroundMaterials& ground, const PhysicsMaterial* material);
    void applySurface(const VHX_GroundMaterials& ground, int entry, float forwardStiffness, float sidewaysStiffness,
                      bool drift);
    void setEmitting(int index, bool on);
    // Whether effect i emits, and switching it (see effectEmitters_).
    bool effectOn(std::size_t i) const;
    void switchEffect(std::size_t i, bool on);

    // The model's ground ray and its answer, kept while the ray and what it
    // could hit stay the same (PhysicsWorld::queryRevision).
    struct GroundProbe {
        bool valid = false;
        bool hit = false;
        glm::vec3 point{0.0f};
        Collider* collider = nullptr;
        glm::vec3 origin{0.0f};
        glm::vec3 direction{0.0f};
        float length = 0.0f;
        const PhysicsWorld* world = nullptr;
        const RigidBody* ignored = nullptr;
        uint64_t revision = 0;
    };
    const GroundProbe& probeGround(const glm::vec3& origin, const glm::vec3& direction, float length);
    // The model's steer turn and the angle it was made for.
    glm::quat steerTurn_{1.0f, 0.0f, 0.0f, 0.0f};
    float steerTurnAngle_ = 0.0f;
    bool steerTurnValid_ = false;
    GroundProbe probe_;

    PhysicsWorld* physics_ = nullptr;
    VehicleAssets assets_;  // the car's shared settings and ground materials, taken when it woke
    const PhysicsMaterial* matchedMaterial_ = nullptr;
    const VHX_GroundMaterials* matchedGround_ = nullptr;
    bool matchValid_ = false;
    bool onShow_ = false;  // a showroom model: it stands on its turntable and raises no smoke or dust
    std::vector<int> matches_;
    // The emitter inside each of allWheelParticles, found once at creation
    // (null where the effect has none). An effect with an emitter stays
    // active and only stops emitting, so the smoke already in the air drifts
    // on and fades; one without is switched off as a whole.
    std::vector<Ref<ParticleEmitter>> effectEmitters_;
};

}  // namespace cs
