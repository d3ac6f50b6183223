#include "engine/render/CarBodyVisual.h"

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshBuilder_internal.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"
#include "engine/render/SceneShown.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace cs {

namespace {

// The mesh renderer on an object, added when it has none.
MeshRenderer& rendererOn(SceneObject& object) {
    if (MeshRenderer* r = object.getComponent<MeshRenderer>()) return *r;
    return object.addComponent<MeshRenderer>();
}

// A child made by this visual, found again on a rebuild.
SceneObject& childOf(SceneObject& parent, const std::string& name) {
    if (Transform* t = parent.transform().find(name)) return t->object();
    return parent.engine().createObject(name, &parent.transform());
}

MeshBuilder builderOf(const Mesh& mesh) {
    MeshBuilder b;
    b.vertices = mesh.vertices;
    b.indices = mesh.indices;
    return b;
}

// Geometry made in metres, drawn through an object whose scale is `size`.
std::shared_ptr<Mesh> inUnitSpace(MeshBuilder b, glm::vec3 size, const std::string& name) {
    size = glm::max(size, glm::vec3(1e-4f));
    for (Vertex& v : b.vertices) {
        v.position /= size;
        v.normal = glm::normalize(v.normal * size);
    }
    return b.build(name);
}

// Lamps and grille on the chassis: one mesh, coloured per vertex.
// y: the lamps' height in the chassis frame, metres.
std::shared_ptr<Mesh> lampsMesh(glm::vec3 chassis, float y) {
    MeshBuilder b;
    const float front = chassis.z * 0.5f, x = chassis.x * 0.5f - 0.30f;
    const glm::u8vec4 lamp(250, 248, 236, 255), tail(235, 24, 18, 255), grille(24, 24, 27, 255);
    auto box = [&](glm::vec3 center, glm::vec3 size, glm::u8vec4 color) {
        MeshBuilder one = builderOf(*makeBoxMesh(size));
        for (Vertex& v : one.vertices) v.color = color;
        b.append(one, glm::translate(glm::mat4(1.0f), center));
    };
    for (float side : {-1.0f, 1.0f}) {
        box({side * x, y, front}, {0.30f, 0.09f, 0.03f}, lamp);
        box({side * x, y, -front}, {0.36f, 0.10f, 0.03f}, grille);  // a dark surround makes the red read on any paint
        box({side * x, y, -front - 0.004f}, {0.32f, 0.07f, 0.03f}, tail);
    }
    box({0.0f, y, front}, {chassis.x * 0.32f, 0.09f, 0.025f}, grille);
    return inUnitSpace(b, chassis, "CarLamps");
}

// Where the wheels are, seen from the chassis (metres in its frame).
struct ArchLayout {
    bool arches = false;
    float split = 0.0f;           // height of the shell's underside, a little above the wheel centres
    float front = 0.0f, rear = 0.0f;  // axle positions along the car
    float arch = 0.0f;            // half the gap around an axle
};

ArchLayout archLayout(const Transform& chassis, const Transform* wheels, float wheelRadius) {
    const glm::vec3 size = chassis.localScale;
    const float bottom = -0.5f * size.y, top = 0.5f * size.y;
    ArchLayout a;
    float front = -1e9f, rear = 1e9f, wheelY = 0.0f, radius = 0.0f;
    int count = 0;
    if (wheels) {
        for (const Transform* w : wheels->children()) {
            // Unit space of the chassis times its size: metres in the chassis frame.
            glm::vec3 p = chassis.inverseTransformPoint(w->position()) * size;
            front = std::max(front, p.z);
            rear = std::min(rear, p.z);
            wheelY += p.y;
            float r = wheelRadius > 0.0f ? wheelRadius : w->localPosition.y;
            radius += r > 0.05f ? r : 0.32f;
            ++count;
        }
    }
    if (count < 2) return a;
    const float r = radius / static_cast<float>(count);
    a.split = wheelY / static_cast<float>(count) + 0.6f * r;
    a.front = front;
    a.rear = rear;
    a.arch = r * 1.12f;
    a.arches = a.split > bottom + 0.08f && a.split < top - 0.08f && front - rear > 2.0f * a.arch + 0.2f &&
               front + a.arch < 0.5f * size.z && rear - a.arch > -0.5f * size.z;
    return a;
}

// The lower body with wheel arches: a full-length upper shell down to a
// little above the wheel centres, and below it the front bumper, the sills
// and the rear bumper, leaving a gap around each axle where the wheels show.
// Without that room it is one rounded box.
std::shared_ptr<Mesh> chassisMesh(glm::vec3 size, const ArchLayout& a) {
    const float bottom = -0.5f * size.y, top = 0.5f * size.y;
    if (!a.arches) return makeRoundedBoxMesh({size, std::min(0.14f, size.y * 0.45f), 3, glm::vec2(1.0f), true});

    MeshBuilder b;
    auto part = [&](float y0, float y1, float z0, float z1, float widthScale, float round) {
        glm::vec3 partSize(size.x * widthScale, y1 - y0, z1 - z0);
        float radiusHere = std::min(round, 0.45f * std::min(partSize.y, partSize.z));
        b.append(builderOf(*makeRoundedBoxMesh({partSize, radiusHere, 2, glm::vec2(1.0f), false})),
                 glm::translate(glm::mat4(1.0f), {0.0f, 0.5f * (y0 + y1), 0.5f * (z0 + z1)}));
    };
    part(a.split, top, -0.5f * size.z, 0.5f * size.z, 1.0f, std::min(0.14f, 0.45f * (top - a.split)));
    const float overlap = std::min(0.06f, 0.3f * (top - a.split));  // hides the seam under the shell's rounding
    part(bottom, a.split + overlap, a.front + a.arch, 0.5f * size.z, 0.99f, 0.07f);      // front bumper
    part(bottom, a.split + overlap, a.rear + a.arch, a.front - a.arch, 0.97f, 0.05f);    // sills
    part(bottom, a.split + overlap, -0.5f * size.z, a.rear - a.arch, 0.99f, 0.07f);     // rear bumper
    return inUnitSpace(b, size, "CarChassis");
}

}  // namespace

void CarBodyVisual::awake() {
    body_ = Material::create(bodyColor, bodyFinish);
    tyre_ = Material::create({0.055f, 0.055f, 0.06f, 1.0f}, Finish::Matte);
    glass_ = Material::create({0.07f, 0.09f, 0.12f, 1.0f}, Finish::Gloss);
    trim_ = Material::create({1.0f, 1.0f, 1.0f, 1.0f}, Finish::Gloss);
    rebuild();
}

void CarBodyVisual::rebuild() {
    if (!body_) return;  // not awake yet
    Transform& root = transform();

    levels_ = {};
    Transform* chassis = root.find("Body/Chassis");
    if (chassis && measures) {
        // The body is made in the car's frame; the chassis's own frame is its
        // box, so positions are moved to its centre and divided by its size.
        const glm::vec3 size = chassis->localScale;
        const glm::vec3 centre = root.inverseTransformPoint(chassis->position());
        auto local = [&](const std::shared_ptr<Mesh>& mesh, const char* name) {
            MeshBuilder b = builderOf(*mesh);
            for (Vertex& v : b.vertices) v.position -= centre;
            return inUnitSpace(b, size, name);
        };
        for (int detail = 0; detail < 2; ++detail) {
            const CarBodyMeshes meshes = makeCarBodyMeshes(*measures, detail);
            Level& level = levels_[static_cast<std::size_t>(detail)];
            level.paint = local(meshes.paint, "CarBody");
            level.glass = local(meshes.glass, "CarGlass");
            level.trim = local(meshes.trim, "CarTrim");
        }
        MeshRenderer& r = rendererOn(chassis->object());
        if (!r.material) r.material = body_;
        MeshRenderer& g = rendererOn(childOf(chassis->object(), "Glass"));
        g.material = glass_;
        g.castShadows = false;
        MeshRenderer& t = rendererOn(childOf(chassis->object(), "Trim"));
        t.material = trim_;
        // Lamps and badges cast no shadow worth their triangles.
        t.castShadows = false;
    } else if (chassis) {
        glm::vec3 size = chassis->localScale;
        MeshRenderer& r = rendererOn(chassis->object());
        const ArchLayout arches = archLayout(*chassis, root.find("Wheels"), wheelRadius);
        r.mesh = chassisMesh(size, arches);
        if (!r.material) r.material = body_;
        MeshRenderer& lamps = rendererOn(childOf(chassis->object(), "Lamps"));
        lamps.mesh = lampsMesh(size, arches.arches ? 0.5f * (arches.split + 0.5f * size.y) : size.y * 0.12f);
        lamps.material = trim_;
        lamps.castShadows = false;
    }

    if (Transform* cabin = root.find("Body/Cabin")) {
        // The cabin narrows to the roof, more along the car (raked screens).
        const glm::vec3 size = cabin->localScale;
        const glm::vec2 taper(0.84f, 0.72f);
        const float radius = std::min(0.12f, size.y * 0.35f);
        MeshRenderer& r = rendererOn(cabin->object());
        r.mesh = makeRoundedBoxMesh({size, radius, 2, taper, true});
        if (!r.material) r.material = body_;

        // The glass: a band standing a little proud of the cabin's sides,
        // tapered the same way, between the waist and the roof.
        const float y0 = -0.5f * size.y + 0.16f * size.y, y1 = 0.5f * size.y - 0.16f * size.y;
        auto scaleAt = [&](float y) {
            float t = (y + 0.5f * size.y) / size.y;
            return glm::vec2(1.0f + (taper.x - 1.0f) * t, 1.0f + (taper.y - 1.0f) * t);
        };
        const glm::vec2 bottom = scaleAt(y0), top = scaleAt(y1);
        const float proud = 1.012f;
        glm::vec3 glassSize(size.x * bottom.x * proud, y1 - y0, size.z * bottom.y * proud);
        MeshBuilder glass = builderOf(*makeRoundedBoxMesh({glassSize, radius * 0.9f, 2, top / bottom, false}));
        MeshBuilder moved;
        moved.append(glass, glm::translate(glm::mat4(1.0f), {0.0f, 0.5f * (y0 + y1), 0.0f}));
        MeshRenderer& g = rendererOn(childOf(cabin->object(), "Glass"));
        g.mesh = inUnitSpace(moved, size, "CarGlass");
        g.material = glass_;
        g.castShadows = false;
    }

    if (Transform* spoiler = root.find("Body/Spoiler")) {
        // The wing on two stalks down to the boot lid.
        const glm::vec3 size = spoiler->localScale;
        MeshBuilder b = builderOf(*makeRoundedBoxMesh({size, std::min(0.02f, size.y * 0.45f), 1, glm::vec2(1.0f), false}));
        const float stalk = 0.11f;
        for (float side : {-1.0f, 1.0f}) {
            b.append(builderOf(*makeBoxMesh({0.04f, stalk, size.z * 0.4f})),
                     glm::translate(glm::mat4(1.0f), {side * size.x * 0.32f, -0.5f * size.y - 0.5f * stalk, 0.0f}));
        }
        MeshRenderer& r = rendererOn(spoiler->object());
        r.mesh = inUnitSpace(b, size, "CarSpoiler");
        if (!r.material) r.material = body_;
    }

    if (Transform* wheels = root.find("Wheels")) {
        std::shared_ptr<Mesh> tyre;
        float madeRadius = 0.0f, madeWidth = 0.0f;
        for (Transform* wheel : wheels->children()) {
            float radius = wheelRadius > 0.0f ? wheelRadius : wheel->localPosition.y;
            if (radius <= 0.05f) radius = 0.32f;
            float width = tyreWidth > 0.0f ? tyreWidth : radius * 0.7f;
            // Every wheel of a car has the same size in the templates: share
            // the mesh when it does.
            if (!tyre || radius != madeRadius || width != madeWidth) {
                madeRadius = radius;
                madeWidth = width;
                tyre = makeTyreMesh(radius, width, 24);
                if (levels_[0].paint) {
                    levels_[0].tyre = tyre;
                    levels_[1].tyre = makeTyreMesh(radius, width, 12);
                }
            }
            MeshRenderer& t = rendererOn(wheel->object());
            t.mesh = tyre;
            t.material = tyre_;
        }
    }
    if (levels_[0].paint) show(forcedDetail >= 0 ? forcedDetail : detail_);
}

float CarBodyVisual::screenLength() const {
    const Camera* camera = Camera::main();
    if (!camera || !measures) return 0.0f;
    const float distance = glm::distance(camera->transform().position(), transform().position());
    const float height = static_cast<float>(engine().platform().screenHeight);
    // The vertical field of view spans the screen's height.
    const float span = 2.0f * std::max(0.01f, distance) * std::tan(glm::radians(0.5f * camera->fieldOfView));
    return measures->length / span * height;
}

void CarBodyVisual::lateUpdate() {
    // The level of detail only matters to a picture.
    if (!levels_[0].paint || !sceneShown(engine())) return;
    int wanted = forcedDetail;
    if (wanted < 0) {
        const float pixels = screenLength();
        if (pixels <= 0.0f) return;
        wanted = detail_;
        if (detail_ == 0 && pixels < farBelowPixels) wanted = 1;
        if (detail_ == 1 && pixels > 1.25f * farBelowPixels) wanted = 0;
    }
    if (wanted != detail_) show(wanted);
}

void CarBodyVisual::show(int detail) {
    detail_ = std::clamp(detail, 0, 1);
    const Level& level = levels_[static_cast<std::size_t>(detail_)];
    Transform& root = transform();
    if (Transform* chassis = root.find("Body/Chassis")) {
        if (auto* r = chassis->object().getComponent<MeshRenderer>()) r->mesh = level.paint;
        for (auto [name, mesh] : {std::pair{"Glass", level.glass}, std::pair{"Trim", level.trim}}) {
            Transform* part = chassis->find(name);
            if (auto* r = part ? part->object().getComponent<MeshRenderer>() : nullptr) r->mesh = mesh;
        }
    }
    if (Transform* wheels = root.find("Wheels"); wheels && level.tyre) {
        for (Transform* wheel : wheels->children()) {
            if (auto* r = wheel->object().getComponent<MeshRenderer>()) r->mesh = level.tyre;
        }
    }
}

}  // namespace cs
