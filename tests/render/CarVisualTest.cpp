// The catalogue's car models made visible: which parts get meshes, that the
// shared body material repaints every body part, and how a car looks from
// the front in the renderer.

#include "render/RenderFixture.h"

#include "content/CarCatalogue.h"
#include "content/CarTemplates.h"
#include "content/Content.h"
#include "engine/render/CarBodyShape.h"
#include "engine/render/CarBodyVisual.h"
#include "engine/render/Light.h"

#include <glm/trigonometric.hpp>

#include <cmath>

namespace cs::test {
namespace {

// Triangles of one body (paint, glass, trim) at the near and the far level:
// the budget the frame benchmark holds the cars to.
constexpr int kNearBudget = 3600, kFarBudget = 1600;

CarEntry coupe() {
    CarEntry car;
    car.code = "TEST";
    car.bodyStyle = "coupe";
    return car;
}

// Builds a car the way a template does, with its own paint: parts first, the
// visual's awake when the build ends.
SceneObject& buildCar(Engine& engine, const CarEntry& car, glm::vec4 paint) {
    Engine::BuildScope scope(engine);
    SceneObject& root = engine.createObject(car.code);
    buildCarModel(root, car);
    root.getComponent<CarBodyVisual>()->bodyColor = paint;
    return root;
}

TEST(CarBodyVisual, GivesEveryPartOfTheModelAMesh) {
    Engine engine;  // no GL: the components are made all the same
    SceneObject& car = buildCar(engine, coupe(), {0.1f, 0.3f, 0.8f, 1.0f});
    auto* visual = car.getComponent<CarBodyVisual>();
    ASSERT_NE(visual, nullptr);
    ASSERT_NE(visual->bodyMaterial(), nullptr);

    struct Part { const char* path; bool body; };
    const Part parts[] = {
        {"Body/Chassis", true}, {"Body/Chassis/Glass", false}, {"Body/Chassis/Trim", false},
        {"Wheels/FL", false}, {"Wheels/FR", false}, {"Wheels/RL", false}, {"Wheels/RR", false},
    };
    for (const Part& p : parts) {
        Transform* t = car.transform().find(p.path);
        ASSERT_NE(t, nullptr) << p.path;
        MeshRenderer* r = t->object().getComponent<MeshRenderer>();
        ASSERT_NE(r, nullptr) << p.path << " has no mesh renderer";
        ASSERT_NE(r->mesh, nullptr) << p.path;
        EXPECT_GT(r->mesh->triangleCount(), 0) << p.path;
        EXPECT_EQ(r->material == visual->bodyMaterial(), p.body) << p.path;
    }
    // A car keeps its triangle count modest (the software renderer is bound
    // by geometry), the far level at less than half of the near one.
    auto triangles = [&] {
        int n = 0;
        for (MeshRenderer* r : car.getComponentsInChildren<MeshRenderer>()) n += r->mesh->triangleCount();
        return n;
    };
    const int near = triangles();
    visual->forcedDetail = 1;
    visual->rebuild();
    const int far = triangles();
    EXPECT_LT(near, kNearBudget + 4 * 1200);  // the body and four tyres
    EXPECT_LT(far, near / 2);
}

// Every car of the catalogue has a body of its own: the heights of its top
// along the car (its silhouette) differ from every other car's, and the
// body stays within its share of the triangle budget.
TEST(CarBodyVisual, EveryCarHasItsOwnSilhouette) {
    const auto cars = loadCarCatalogue(defaultDataRoot() / "cars.json");
    std::vector<std::vector<float>> profiles;
    for (const CarEntry& c : cars) {
        const CarBodyMeshes meshes = makeCarBodyMeshes(bodyMeasuresOf(c));
        EXPECT_LE(meshes.triangles(), kNearBudget) << c.code;
        EXPECT_LE(makeCarBodyMeshes(bodyMeasuresOf(c), 1).triangles(), kFarBudget) << c.code;
        EXPECT_GT(meshes.glass->triangleCount(), 40) << c.code << " has windows";
        // The top's height in 20 slices along the car, to the centimetre.
        std::vector<float> top(20, 0.0f);
        const float front = 0.5f * c.wheelbase + c.body.overhangFront, length = c.length;
        for (const auto* mesh : {meshes.paint.get(), meshes.glass.get()}) {
            for (const Vertex& v : mesh->vertices) {
                const int slice = std::clamp(static_cast<int>((front - v.position.z) / length * 20.0f), 0, 19);
                top[static_cast<std::size_t>(slice)] = std::max(top[static_cast<std::size_t>(slice)], std::round(v.position.y * 100.0f));
            }
        }
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            EXPECT_NE(profiles[i], top) << c.code << " has the silhouette of " << cars[i].code;
        }
        profiles.push_back(top);
    }
}

// Seen from ahead and a little above, the middle of the frame shows the paint;
// repainting the shared material changes it on the next frame.
TEST(CarBodyVisual, ShowsThePaintAndRepaintsThroughTheSharedMaterial) {
    GlWorld w(320, 240);
    CS_REQUIRE_GL(w);
    w.shape("Ground", makePlaneMesh(60, 60), Material::create({0.4f, 0.4f, 0.4f, 1.0f}), {0, 0, 0});
    SceneObject& car = buildCar(*w.engine, coupe(), {0.1f, 0.25f, 0.85f, 1.0f});
    w.camera({0, 1.6f, 5.5f}, {0, 0.6f, 0});  // in front of the car (it faces +z)
    FramePixels blue = w.frame();
    w.keep("car-front");
    // A point on the bonnet: the chassis's top, toward its front.
    Transform& chassis = *car.transform().find("Body/Chassis");
    glm::vec3 bonnet = chassis.transformPoint({0.0f, 0.5f, 0.3f});
    glm::vec3 s = Camera::main()->worldToScreenPoint(bonnet);
    const int x = static_cast<int>(s.x), y = blue.height - 1 - static_cast<int>(s.y);
    glm::vec3 paint = meanColor(blue, x - 4, y - 1, x + 4, y + 3);
    EXPECT_GT(paint.b, paint.r + 0.15f) << paint.r << "," << paint.g << "," << paint.b;

    car.getComponent<CarBodyVisual>()->bodyMaterial()->color = {0.85f, 0.1f, 0.05f, 1.0f};
    FramePixels red = w.frame();
    glm::vec3 repainted = meanColor(red, x - 4, y - 1, x + 4, y + 3);
    // The gloss mirrors some sky on top of the paint, so compare with before.
    EXPECT_GT(repainted.r, paint.r + 0.2f) << repainted.r << "," << repainted.g << "," << repainted.b;
    EXPECT_LT(repainted.b, paint.b - 0.2f) << repainted.r << "," << repainted.g << "," << repainted.b;
}

}  // namespace
}  // namespace cs::test

namespace cs::test {
namespace {

// Seen from where the far level takes over, the two levels look the same:
// the outline and the colours differ in a few pixels only, so the switch
// does not pop. Coming nearer, the near level returns only past a margin.
TEST(CarBodyVisual, FarLevelTakesOverUnseenAtItsDistance) {
    const int width = 480, height = 270;
    GlWorld w(width, height);
    CS_REQUIRE_GL(w);
    SceneObject& sun = w.engine->createObject("Sun");
    sun.transform().setEulerAngles({40.0f, 30.0f, 0.0f});
    sun.addComponent<Light>();
    SceneObject& car = buildCar(*w.engine, coupe(), {0.8f, 0.1f, 0.06f, 1.0f});
    auto& visual = *car.getComponent<CarBodyVisual>();
    Camera& camera = w.camera({0, 0, 0}, {0, 0, 1});
    camera.clear = CameraClear::SolidColor;
    camera.backgroundColor = {0.0f, 0.0f, 0.0f, 1.0f};
    // The distance at which the car is `pixels` long on screen, seen from a
    // front quarter.
    auto placeAt = [&](float pixels) {
        const float span = visual.measures->length / pixels * static_cast<float>(height);
        const float distance = span / (2.0f * std::tan(glm::radians(0.5f * camera.fieldOfView)));
        camera.transform().localPosition = glm::normalize(glm::vec3(0.6f, 0.3f, 0.75f)) * distance;
        camera.transform().lookAt({0.0f, 0.6f, 0.0f});
    };

    struct Step { float pixels; int detail; };
    const Step steps[] = {
        {400.0f, 0},                            // close: near
        {0.9f * visual.farBelowPixels, 1},      // just past the switch: far
        {1.15f * visual.farBelowPixels, 1},     // back inside the margin: still far
        {1.4f * visual.farBelowPixels, 0},      // past the margin: near again
    };
    for (const Step& s : steps) {
        placeAt(s.pixels);
        w.frame();
        EXPECT_EQ(visual.detail(), s.detail) << s.pixels << " pixels long";
    }

    placeAt(visual.farBelowPixels);
    visual.forcedDetail = 0;
    FramePixels near = w.frame();
    w.keep("car-level-near");
    visual.forcedDetail = 1;
    FramePixels far = w.frame();
    w.keep("car-level-far");
    ASSERT_EQ(visual.detail(), 1);
    int carPixels = 0, outline = 0, shade = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const glm::vec3 a = colorAt(near, x, y), b = colorAt(far, x, y);
            const bool inA = a != glm::vec3(0.0f), inB = b != glm::vec3(0.0f);
            carPixels += inA;
            if (inA != inB) {
                ++outline;
            } else if (inA && glm::length(a - b) > 0.2f) {
                ++shade;
            }
        }
    }
    ASSERT_GT(carPixels, 2000) << "the car is in view";
    EXPECT_LT(outline, carPixels / 50) << "pixels in one outline only, of " << carPixels;
    EXPECT_LT(shade, carPixels / 25) << "pixels of another colour, of " << carPixels;
}

}  // namespace
}  // namespace cs::test
