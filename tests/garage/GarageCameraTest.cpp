// The showroom's orbit camera and the slow turn of CamRotator, in the real garage.

#include "content/UiBuilder.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/ui/Image.h"
#include "garage/CamRotator.h"
#include "garage/MouseOrbitImproved.h"
#include "garage/TrackSelectListView.h"
#include "support/GarageFixture.h"

#include <glm/geometric.hpp>

namespace cs::testing {
namespace {

class GarageCameraTest : public GarageFixture {
protected:
    void SetUp() override {
        openGarage();
        camera = engine.findObject("Camera");
        carPlace = engine.findObject("CameraTarget");  // above the floor, in the car
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(carPlace, nullptr);
        // The mouse rests somewhere before any test drags it.
        engine.input().feedPointerPosition({683.0f, 384.0f});
        frame();
    }

    // An orbit on its own object, turning the garage camera about CarPlace;
    // its start runs in the next frame.
    MouseOrbitImproved& addOrbit(bool touch) {
        MouseOrbitImproved& orbit = engine.createObject("Orbit").addComponent<MouseOrbitImproved>();
        orbit.cam = camera;
        orbit.target = carPlace;
        orbit.needTouch = touch;
        return orbit;
    }
    void moveMouse(glm::vec2 by) {
        mouse += by;
        engine.input().feedPointerPosition(mouse);
    }
    Touch touch(glm::vec2 delta) {
        return Touch{3, {683.0f, 384.0f}, delta, TouchPhase::Moved};
    }
    float camDistance() const { return glm::distance(camera->transform().position(), carPlace->transform().position()); }
    // Camera looks straight at the target.
    void expectLooksAtTarget() const {
        const glm::vec3 toTarget = glm::normalize(carPlace->transform().position() - camera->transform().position());
        EXPECT_NEAR(glm::dot(camera->transform().forward(), toTarget), 1.0f, 1e-4f);
    }

    SceneObject* camera = nullptr;
    SceneObject* carPlace = nullptr;
    glm::vec2 mouse{683.0f, 384.0f};
};

TEST_F(GarageCameraTest, ScreenScaleIs1366OverWidthInBothDragComponents) {
    struct Case { int width; float scale; const char* logged; };
    for (const Case& c : {Case{1366, 1.0f, "Screen scale is1"}, Case{1920, 1366.0f / 1920.0f, "Screen scale is0.7114583"}}) {
        SCOPED_TRACE(c.width);
        engine.platform().screenWidth = c.width;
        LogCapture log(engine.log());
        MouseOrbitImproved& orbit = addOrbit(true);
        TrackSelectListView& strip = engine.createObject("Strip").addComponent<TrackSelectListView>();
        frame();
        EXPECT_FLOAT_EQ(orbit.screenScale, c.scale);
        EXPECT_FLOAT_EQ(strip.screenScale, c.scale);
        EXPECT_TRUE(log.contains(c.logged));
    }
}

TEST_F(GarageCameraTest, StartTakesCameraAnglesAndAPitchOf350IsClampedTo80OnTheFirstDrag) {
    camera->transform().setEulerAngles({350.0f, 30.0f, 0.0f});
    MouseOrbitImproved& orbit = addOrbit(false);
    frame();
    EXPECT_NEAR(orbit.x, 30.0f, 1e-3f);
    EXPECT_NEAR(orbit.y, 350.0f, 1e-3f) << "pitch is read back in 0..360";

    orbit.pressing = true;
    moveMouse({0.0f, 3.0f});
    frame();
    EXPECT_FLOAT_EQ(orbit.y, 80.0f) << "clamp-angle folds only beyond ±360";
    EXPECT_NEAR(camera->transform().eulerAngles().x, 80.0f, 1e-3f);
}

TEST_F(GarageCameraTest, MouseDragOrbitsTheTargetFasterWhenFarther) {
    MouseOrbitImproved& orbit = addOrbit(false);
    frame();
    orbit.pressing = true;
    orbit.y = 10.0f;
    const float x0 = orbit.x;

    // 30 px right: "Mouse X" 3, pointer_x 1, yaw += 1 × 120 × 5 × 0.02.
    moveMouse({30.0f, 0.0f});
    frame();
    EXPECT_NEAR(orbit.x, x0 + 12.0f, 1e-3f);
    EXPECT_FLOAT_EQ(orbit.pointer_x, 1.0f);
    EXPECT_NEAR(camDistance(), 5.0f, 1e-4f);
    expectLooksAtTarget();

    // 30 px up lowers the pitch by 1 × 120 × 0.02, whatever the distance.
    orbit.distance = 10.0f;
    moveMouse({0.0f, 30.0f});
    frame();
    EXPECT_NEAR(orbit.y, 10.0f - 2.4f, 1e-4f);
    EXPECT_NEAR(orbit.x, x0 + 12.0f, 1e-3f);

    // The same sideways drag turns twice as far at distance 10.
    moveMouse({30.0f, 0.0f});
    frame();
    EXPECT_NEAR(orbit.x, x0 + 12.0f + 24.0f, 1e-3f);
    EXPECT_NEAR(camDistance(), 10.0f, 1e-3f);
    expectLooksAtTarget();
}

TEST_F(GarageCameraTest, TouchDragTurnsScaledAndKeepsTheLastDeltasWithoutATouch) {
    engine.platform().screenWidth = 1920;
    MouseOrbitImproved& orbit = addOrbit(true);
    frame();
    orbit.pressing = true;
    const float x0 = orbit.x;
    const float turn = (1366.0f / 1920.0f) * (40.0f / 20.0f * 120.0f * 5.0f * 0.02f);

    engine.input().feedTouches({touch({40.0f, 0.0f})});
    frame();
    EXPECT_NEAR(orbit.x, x0 + turn, 1e-3f);

    // The finger is lifted without a release reaching the widget.
    engine.input().feedTouches({});
    frame();
    EXPECT_NEAR(orbit.x, x0 + 2.0f * turn, 1e-3f);
    expectLooksAtTarget();
}

// A drag needs the orbit area held; the wheel zooms without it.
TEST_F(GarageCameraTest, WithoutPressingADragDoesNotTurnButTheWheelZooms) {
    MouseOrbitImproved& orbit = addOrbit(false);
    frame();
    const glm::vec3 pos = camera->transform().position();
    moveMouse({200.0f, 100.0f});
    frame();
    EXPECT_EQ(camera->transform().position(), pos);
    engine.input().feedScroll(2.0f);
    frame();
    EXPECT_FLOAT_EQ(orbit.distance, 4.0f);
    EXPECT_NEAR(camDistance(), 4.0f, 1e-4f);
    expectLooksAtTarget();
}

TEST_F(GarageCameraTest, ScrollZoomsFiveUnitsPerAxisUnitWithinLimits) {
    // feedScroll(s) reads as "Mouse ScrollWheel" s × 0.1.
    struct Case { float scroll; float distance; };
    for (const Case& c : {Case{2.0f, 4.0f}, Case{-4.0f, 7.0f}, Case{20.0f, 0.5f}, Case{-40.0f, 15.0f}}) {
        SCOPED_TRACE(c.scroll);
        MouseOrbitImproved& orbit = addOrbit(false);
        frame();
        orbit.pressing = true;
        engine.input().feedScroll(c.scroll);
        frame();
        EXPECT_NEAR(orbit.distance, c.distance, 1e-5f);
        EXPECT_NEAR(camDistance(), c.distance, 1e-4f);
        orbit.setEnabled(false);
    }
}

// The obstacle test runs from the target towards the camera: a wall between
// them brings the camera to the wall (and keeps it there); the floor under a
// camera pitched below it holds the camera above it.
TEST_F(GarageCameraTest, AnObstacleBetweenTargetAndCameraBringsTheCameraInFrontOfIt) {
    SceneObject& pivot = engine.createObject("Pivot");
    pivot.transform().localPosition = {0.0f, 10.0f, 0.0f};
    SceneObject& wall = engine.createObject("Wall");
    wall.transform().localPosition = {0.0f, 10.0f, -3.0f};
    BoxCollider& box = wall.addComponent<BoxCollider>();  // faces at z -2.5 and -3.5
    // The camera looks along +z, so it stands at z -distance from the pivot.
    camera->transform().setEulerAngles({0.0f, 0.0f, 0.0f});

    // On an object far from both, as the garage's orbit area is.
    MouseOrbitImproved& orbit = engine.createObject("Elsewhere").addComponent<MouseOrbitImproved>();
    orbit.cam = camera;
    orbit.target = &pivot;
    orbit.needTouch = false;
    frame();
    orbit.pressing = true;
    frame();
    EXPECT_NEAR(orbit.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(glm::distance(camera->transform().position(), pivot.transform().position()), 2.5f, 1e-3f);

    box.setEnabled(false);
    frame();
    EXPECT_NEAR(orbit.distance, 2.5f, 1e-3f) << "the shortened distance stays";

    // The garage's own orbit, pitched as low as it goes and zoomed out: the
    // camera stays above the showroom floor.
    MouseOrbitImproved& garage = *engine.findObject("GarageCanvas/OrbitArea")->getComponent<MouseOrbitImproved>();
    garage.y = garage.yMinLimit;
    garage.pressing = true;
    engine.input().feedScroll(-40.0f);
    frame();
    EXPECT_GT(camera->transform().position().y, 0.0f);
}

TEST_F(GarageCameraTest, PressAndReleaseOnTheOrbitAreaFollowThePointerAndLogTouches) {
    SceneObject* canvas = engine.findObject("GarageCanvas");
    ASSERT_NE(canvas, nullptr);
    Image& area = uiImage(*canvas, "OrbitArea", {600, 300, 100, 100}, {0, 0, 0, 0});
    MouseOrbitImproved& orbit = area.object().addComponent<MouseOrbitImproved>();
    frame();
    const glm::vec2 centre = area.screenRect().center();
    ASSERT_EQ(engine.system<UiSystem>().raycast(centre), &area);

    LogCapture log(engine.log());
    engine.system<UiSystem>().pointerDown(7, centre);
    EXPECT_TRUE(orbit.pressing);
    EXPECT_TRUE(log.contains("Touch count is 0"));
    engine.system<UiSystem>().pointerUp(7, centre);
    EXPECT_FALSE(orbit.pressing);
    EXPECT_EQ(log.count("Touch count is 0"), 2);

    orbit.OnPress(true);
    EXPECT_TRUE(orbit.pressing);
    EXPECT_EQ(log.count("Touch count is 0"), 3);
}

TEST_F(GarageCameraTest, CamRotatorTurnsAboutItsOwnUpAxis) {
    SceneObject& turntable = engine.createObject("Turntable");
    turntable.transform().setEulerAngles({20.0f, 0.0f, 10.0f});
    const glm::vec3 up = turntable.transform().up();
    const glm::vec3 forward = turntable.transform().forward();
    turntable.addComponent<CamRotator>().speed = 30.0f;
    for (int i = 0; i < 60; ++i) frame();  // one second of frames

    EXPECT_NEAR(glm::dot(turntable.transform().up(), up), 1.0f, 1e-5f);
    const float turned = glm::degrees(std::acos(std::clamp(glm::dot(turntable.transform().forward(), forward), -1.0f, 1.0f)));
    EXPECT_NEAR(turned, 30.0f, 0.05f);
    // Clockwise about its up axis, as a positive yaw turns.
    EXPECT_GT(glm::dot(glm::cross(forward, turntable.transform().forward()), up), 0.0f);
}

}  // namespace
}  // namespace cs::testing
