#include "content/CarTemplates.h"

#include "content/CarModel.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelPhysics.h"
#include "engine/render/CarBodyVisual.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"
#include "engine/render/RimShapes.h"
#include "garage/CaliperRotator.h"
#include "garage/CarNameplate.h"
#include "garage/ColorPicker.h"
#include "garage/PaintMaterials.h"
#include "garage/VisualLoader.h"
#include "store/CarDataSet.h"
#include "vehicle/VHX_Camera.h"
#include "vehicle/VHX_CarAudio.h"
#include "vehicle/VHX_CarControllerV3.h"
#include "vehicle/VHX_WheelCollider.h"

#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

namespace cs {

namespace {

SceneObject& child(SceneObject& parent, const std::string& name, glm::vec3 position, glm::vec3 scale = glm::vec3(1.0f)) {
    SceneObject& o = parent.engine().createObject(name, &parent.transform());
    o.transform().localPosition = position;
    o.transform().localScale = scale;
    return o;
}

// The collider's box: the lower body, this share of the height by style
// (the driving model's centre of mass is set from it).
float lowerHeightOf(const std::string& style) {
    if (style == "sedan" || style == "hatchback" || style == "wagon") return 0.52f;
    if (style == "supercar" || style == "widebody") return 0.58f;
    return 0.55f;  // coupe, fastback, muscle
}

}  // namespace

CarBodyMeasures bodyMeasuresOf(const CarEntry& row) {
    CarBodyMeasures m;
    m.length = row.length;
    m.width = row.width;
    m.height = row.height;
    m.wheelbase = row.wheelbase;
    m.track = row.track;
    m.wheelRadius = row.wheelRadius;
    const CarBody& b = row.body;
    m.overhangFront = b.overhangFront;
    m.overhangRear = b.overhangRear;
    m.hoodLength = b.hoodLength;
    m.bootLength = b.bootLength;
    m.beltline = b.beltline;
    m.roofLength = b.roofLength;
    m.windscreenRake = b.windscreenRake;
    m.rearRake = b.rearRake;
    m.cabinWidth = b.cabinWidth;
    m.flares = b.flares;
    using S = CarBodyMeasures::Spoiler;
    m.spoiler = b.spoiler == "lip" ? S::Lip : b.spoiler == "ducktail" ? S::Ducktail : b.spoiler == "wing" ? S::Wing
              : b.spoiler == "roof" ? S::Roof : S::None;
    using L = CarBodyMeasures::Lamps;
    m.lamps = b.lamps == "square" ? L::Square : b.lamps == "round" ? L::Round : b.lamps == "popup" ? L::Popup : L::Slim;
    using G = CarBodyMeasures::Grille;
    m.grille = b.grille == "twin" ? G::Twin : b.grille == "slot" ? G::Slot : b.grille == "mouth" ? G::Mouth : G::Wide;
    using T = CarBodyMeasures::TailLamps;
    m.tailLamps = b.tailLamps == "bar" ? T::Bar : b.tailLamps == "round" ? T::Round : b.tailLamps == "square" ? T::Square
                : T::Wrap;
    m.wedge = b.wedge;
    m.shoulder = b.shoulder;
    return m;
}

void buildCarModel(SceneObject& root, const CarEntry& row) {
    root.addComponent<CarModel>().entry = row;
    const float groundClearance = row.wheelRadius * 0.55f;

    SceneObject& body = child(root, "Body", {0.0f, 0.0f, 0.0f});
    float lowerH = row.height * lowerHeightOf(row.bodyStyle);
    // The chassis's box is the collider; the body drawn on it is made from
    // the catalogue's measures.
    child(body, "Chassis", {0.0f, groundClearance + lowerH * 0.5f, 0.0f}, {row.width, lowerH, row.length});

    SceneObject& wheels = child(root, "Wheels", {0.0f, 0.0f, 0.0f});
    const float x = row.track * 0.5f;
    const float z = row.wheelbase * 0.5f;
    const struct { const char* name; float x, z; } corners[] = {
        {"FL", -x, z}, {"FR", x, z}, {"RL", -x, -z}, {"RR", x, -z}};
    for (const auto& c : corners) {
        child(wheels, c.name, {c.x, row.wheelRadius, c.z});
    }

    child(root, "COM", {0.0f, groundClearance + lowerH * 0.4f, 0.05f * row.wheelbase});

    // Where the quality level draws no sun shadows, a soft dark spot on the
    // ground under the car keeps it standing on the road rather than floating.
    auto& contact = child(root, "ContactShadow", {0.0f, 0.04f, 0.0f}, {row.width * 1.5f, 1.0f, row.length * 1.35f})
                        .addComponent<MeshRenderer>();
    contact.mesh = makePlaneMesh(1.0f, 1.0f);  // uv 0..1: the soft spot fills it
    contact.material = Material::create({0.0f, 0.0f, 0.0f, 0.95f});  // the spot fades from its middle
    contact.material->unlit = true;
    contact.material->softSpot = true;
    contact.castShadows = false;
    contact.receiveShadows = false;
    contact.withoutShadowMap = true;

    // The factory paint; a car fitted with its VisualLoader shows the stored one.
    CarBodyVisual& visual = root.addComponent<CarBodyVisual>();
    visual.bodyColor = parseColorText(row.look.bodyColor);
    visual.bodyFinish = static_cast<Finish>(row.look.paintType);
    visual.measures = bodyMeasuresOf(row);

    SceneObject& anchors = child(root, "CameraAnchors", {0.0f, 0.0f, 0.0f});
    child(anchors, "Hood", {0.0f, row.height * 0.95f, row.length * 0.15f}).addComponent<VHX_HoodCamera>();
    // Low beside the right flank, clear of the body and the tyres, looking ahead
    // along the side: the road and the front wheel in view, not a tyre.
    child(anchors, "Wheel", {row.width * 0.5f + 0.35f, row.wheelRadius * 1.6f, -0.1f * row.wheelbase})
        .addComponent<VHX_WheelCamera>();
    child(anchors, "Orbit", {0.0f, row.height * 0.5f, 0.0f});
}

VHX_CarControllerV3& buildDrivingCar(SceneObject& root, const CarEntry& entry,
                                     const std::function<void(VHX_CarControllerV3&)>& configure) {
    Engine& engine = root.engine();
    buildCarModel(root, entry);
    root.addComponent<RigidBody>();
    Transform* chassis = root.transform().find("Body/Chassis");
    chassis->object().addComponent<BoxCollider>();  // unit box scaled by the chassis

    auto& car = root.addComponent<VHX_CarControllerV3>();
    car.carName = entry.code;
    car.massOfCar = entry.mass;
    // A drag coefficient of 0.32 on the frontal area: about 0.82 of width times height.
    car.dragArea = 0.32f * 0.82f * entry.width * entry.height;
    car.menu_maxTorque = entry.maxTorque;
    car.menu_brakeTorque = entry.brakeTorque;
    car.menu_maxEngineRPM = entry.maxEngineRPM;
    car.menu_maxSpeed = entry.maxSpeed;
    car.menu_gearShiftingDelay = entry.shiftDelay;
    car.totalGears = entry.gears;
    car._wheelTypeChoise = entry.driveType == "FWD"   ? VHX_CarControllerV3::WheelType::FWD
                           : entry.driveType == "AWD" ? VHX_CarControllerV3::WheelType::AWD
                                                     : VHX_CarControllerV3::WheelType::RWD;
    car.COM = &root.transform().find("COM")->object();
    // No bar from front to rear: the bars push the body alone, not the tyres,
    // so a pitch bar held the body level against the forward forces and took
    // the load transfer of driving and braking away from the tyres (half of
    // it on an S15). The axles' bars stay; they hold the body flat in a slide.
    car.antiRollVertical = 0.0f;

    SceneObject& mounts = engine.createObject("WheelColliders", &root.transform());
    const char* names[4] = {"FL", "FR", "RL", "RR"};
    std::array<VHX_WheelCollider*, 4> wheels{};
    for (int i = 0; i < 4; ++i) {
        Transform* model = root.transform().find(std::string("Wheels/") + names[i]);
        SceneObject& mount = engine.createObject(names[i], &mounts.transform());
        // The mount sits the uncompressed travel above the wheel centre at rest.
        mount.transform().localPosition =
            model->localPosition + glm::vec3(0.0f, entry.suspensionDistance * (1.0f - entry.suspensionTarget), 0.0f);
        auto& physics = mount.addComponent<WheelPhysics>();
        physics.radius = entry.wheelRadius;
        physics.suspensionDistance = entry.suspensionDistance;
        physics.spring = SuspensionSpring{entry.spring, entry.damper, entry.suspensionTarget};
        wheels[static_cast<std::size_t>(i)] = &mount.addComponent<VHX_WheelCollider>();
        wheels[static_cast<std::size_t>(i)]->tyreGrip = entry.tyreGrip;
    }
    car.FrontLeftWheelCollider = wheels[0];
    car.FrontRightWheelCollider = wheels[1];
    car.RearLeftWheelCollider = wheels[2];
    car.RearRightWheelCollider = wheels[3];
    car.FrontLeftWheelTransform = &root.transform().find("Wheels/FL")->object();
    car.FrontRightWheelTransform = &root.transform().find("Wheels/FR")->object();
    car.RearLeftWheelTransform = &root.transform().find("Wheels/RL")->object();
    car.RearRightWheelTransform = &root.transform().find("Wheels/RR")->object();
    auto& sound = root.addComponent<VHX_CarAudio>();
    sound.layout = engineLayoutNamed(entry.engineLayout).value_or(EngineLayout{});
    if (configure) configure(car);
    return car;
}

void fitPaintAndRims(SceneObject& root, const CarEntry& row, std::size_t rimCount) {
    auto& name = root.addComponent<CarName>();
    name.english = row.displayName;
    name.chinese = row.chineseName;
    PaintMaterials& paint = paintMaterials(root.engine());
    auto& loader = root.addComponent<VisualLoader>();
    loader.bodyMATE = paint.body[0];
    loader.bodyGLOSS = paint.body[1];
    loader.bodyMETALLIC = paint.body[2];
    loader.bodyCHROME = paint.body[3];
    loader.thisCarName = row.code;
    for (const char* part : {"Body/Chassis", "Body/Cabin", "Body/Spoiler"}) {
        if (Transform* t = root.transform().find(part)) loader.bodyParts.push_back(&t->object());
    }
    auto& rims = root.addComponent<CaliperRotator>();
    rims.thisCarName = row.code;
    rims.wheels = &root.transform().find("Wheels")->object();
    for (std::size_t i = 0; i < rimCount; ++i) rims.rims.push_back("RIMS/" + row.code + "/" + std::to_string(i));
    rims.caliper = "CALIPERS/" + row.code;
    rims.rimsMATE = paint.rims[0];
    rims.rimsGLOSS = paint.rims[1];
    rims.rimsMETALLIC = paint.rims[2];
    rims.rimsCHROME = paint.rims[3];
}

namespace {

// The meshes of one car's wheels, made when first needed and shared by every
// instance.
struct WheelParts {
    struct Rim {
        std::shared_ptr<Mesh> painted, barrel, lip;
    };
    std::map<std::size_t, Rim> rims;
    std::shared_ptr<Mesh> disc, caliper;
};

// The materials of the wheel parts that are not painted by the player.
struct WheelMaterials {
    std::shared_ptr<Material> disc, caliper, barrel, lip;
};

void registerWheelParts(Engine& engine, const CarEntry& row, const std::vector<RimModel>& models,
                        const WheelMaterials& materials) {
    auto parts = std::make_shared<WheelParts>();
    const float radius = row.wheelRadius, width = row.wheelRadius * 0.7f;
    for (std::size_t i = 0; i < models.size(); ++i) {
        const RimDesign design = models[i].design;
        engine.resources().registerTemplate(
            "RIMS/" + row.code + "/" + std::to_string(i), "Rims " + models[i].name,
            [parts, i, design, radius, width, materials](SceneObject& root) {
                WheelParts::Rim& meshes = parts->rims[i];
                if (!meshes.painted) {
                    meshes.painted = makeRimModelMesh(design, radius, width);
                    meshes.barrel = makeRimBarrelMesh(design, radius, width);
                    meshes.lip = makeRimLipMesh(design, radius, width);
                }
                if (!parts->disc) parts->disc = makeBrakeDiscMesh(radius);
                Engine& e = root.engine();
                // The first child carries the rim's mesh and takes the rims paint;
                // the shaded barrel and a polished lip turn with it.
                SceneObject& rim = e.createObject("Rim", &root.transform());
                rim.addComponent<MeshRenderer>().mesh = meshes.painted;
                auto& barrel = e.createObject("Barrel", &rim.transform()).addComponent<MeshRenderer>();
                barrel.mesh = meshes.barrel;
                barrel.material = materials.barrel;
                barrel.castShadows = false;
                if (meshes.lip) {
                    auto& lip = e.createObject("Lip", &rim.transform()).addComponent<MeshRenderer>();
                    lip.mesh = meshes.lip;
                    lip.material = materials.lip;
                    lip.castShadows = false;
                }
                auto& disc = e.createObject("Disc", &root.transform()).addComponent<MeshRenderer>();
                disc.mesh = parts->disc;
                disc.material = materials.disc;
                disc.castShadows = false;
            });
    }
    engine.resources().registerTemplate("CALIPERS/" + row.code, "Caliper",
                                        [parts, radius, materials](SceneObject& root) {
                                            if (!parts->caliper) parts->caliper = makeCaliperMesh(radius);
                                            auto& r = root.addComponent<MeshRenderer>();
                                            r.mesh = parts->caliper;
                                            r.material = materials.caliper;
                                            r.castShadows = false;
                                        });
}

}  // namespace

void registerCarTemplates(Engine& engine, const std::vector<CarEntry>& cars, const std::vector<RimModel>& rims) {
    WheelMaterials materials;
    materials.disc = Material::create({0.56f, 0.56f, 0.58f, 1.0f}, Finish::Gloss);
    materials.caliper = Material::create({0.85f, 0.07f, 0.04f, 1.0f}, Finish::Gloss);
    // The inside of a wheel, in shade whatever the paint.
    materials.barrel = Material::create({0.09f, 0.09f, 0.1f, 1.0f}, Finish::Matte);
    materials.lip = Material::create({0.9f, 0.9f, 0.92f, 1.0f}, Finish::Chrome);
    const std::size_t rimCount = rims.size();
    for (const CarEntry& row : cars) {
        registerWheelParts(engine, row, rims, materials);
        // The showroom model stands still on its spot: a kinematic body that
        // nobody drives, so stored tuning moves its wheels but nothing rolls.
        engine.resources().registerTemplate("MENUCARS/" + row.code, row.code, [row, rimCount](SceneObject& root) {
            buildDrivingCar(root, row, [](VHX_CarControllerV3& car) {
                car.canControl = false;
                car.object().getComponent<VHX_CarAudio>()->showroomIdle = true;
                car.object().getComponent<RigidBody>()->setIsKinematic(true);
            });
            fitPaintAndRims(root, row, rimCount);
        });
        engine.resources().registerTemplate("CARS/" + row.code, row.code, [row, rimCount](SceneObject& root) {
            buildDrivingCar(root, row);
            fitPaintAndRims(root, row, rimCount);
        });
    }
}

}  // namespace cs
