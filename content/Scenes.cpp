#include "content/Scenes.h"

#include "content/Content.h"
#include "content/GaragePanels.h"
#include "content/HostPanels.h"
#include "content/UiBuilder.h"
#include "content/UiTheme.h"
#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/Widget.h"
#include "garage/CarNameplate.h"
#include "garage/Cars.h"
#include "garage/General.h"
#include "garage/SaveNoticePanel.h"
#include "garage/MouseOrbitImproved.h"
#include "garage/StartPanel.h"
#include "localisation/Language.h"
#include "localisation/LoadingText.h"

namespace cs {

namespace {

using namespace theme;

void buildStartScene(Scene&) {
    Engine& e = Engine::current();
    e.createObject("LanguageManager").addComponent<LanguageManager>();
    buildHostReceiver(e);
    SceneObject& canvas = uiCanvas(e, "StartCanvas");
    SceneObject& panel = uiGroup(canvas, "StartPanel", {0, 0, 1366, 768, UiAnchor::Stretch});
    panel.addComponent<StartPanel>();
    uiImage(panel, "Background", {0, 0, 1366, 768, UiAnchor::Stretch}, {0.05f, 0.05f, 0.07f, 1.0f});
    uiLabel(panel, "Title", {283, 260, 800, 120, UiAnchor::Center}, "COUNTERSTEER", 96.0f);
    TextLabel& loading = uiLabel(panel, "Loading", {483, 560, 400, 50, UiAnchor::Center}, "", 30.0f);
    loading.object().addComponent<LoadingText>().text_obj = &loading;
    // The window's close button asks the host here too.
    buildQuitDialog(canvas);
}

// Over everything else, so that it is seen first and takes the clicks.
void buildSaveNotice(SceneObject& canvas) {
    SceneObject& holder = uiGroup(canvas, "SaveNotice", {0, 0, 1366, 768, UiAnchor::Stretch});
    SaveNoticePanel& notice = holder.addComponent<SaveNoticePanel>();
    SceneObject& panel = uiGroup(holder, "Panel", {0, 0, 1366, 768, UiAnchor::Stretch});
    uiImage(panel, "Shade", {0, 0, 1366, 768, UiAnchor::Stretch}, {0.0f, 0.0f, 0.0f, 0.55f}).raycastTarget = true;
    SceneObject& box = uiGroup(panel, "Dialog", {233, 214, 900, 340, UiAnchor::Center});
    uiImage(box, "Box", {0, 0, 900, 340}, {0.08f, 0.08f, 0.10f, 0.96f});
    uiImage(box, "Stripe", {0, 0, 900, 6}, kAccent);
    uiText(uiLabel(box, "Title", {30, 16, 840, 50}, "", 30.0f, UiAlign::Left, kAccent), "save.title");
    notice.message = &uiLabel(box, "Message", {30, 70, 840, 170}, "", 22.0f, UiAlign::Left);
    notice.message->alignment = TextAlignment::UpperLeft;
    Ref<SaveNoticePanel> ref = &notice;
    uiText(uiButton(box, "OK", {350, 256, 200, 64}, "", [ref] { ref->dismiss(); }, kAccent), "save.ok");
    notice.panel = &panel;
    panel.setActive(false);
}

// The showroom screen: money at the top right, the menu at the left (with
// its panels on the right), and along the bottom previous, the buy,
// too-expensive or select group, next, and the test-drive button in the
// corner.
void buildGarageScene(Scene&, const std::vector<CarEntry>& cars, const std::vector<RimModel>& rims,
                      const StoreLinks& links, const std::vector<TrackCard>& tracks) {
    Engine& e = Engine::current();
    // Removes itself when the start scene's manager is already in charge.
    e.createObject("LanguageManager").addComponent<LanguageManager>();
    // The same for the host's receiver.
    buildHostReceiver(e);

    // The turntable floor the showroom model stands on.
    SceneObject& floor = e.createObject("ShowroomFloor");
    floor.transform().localPosition = {0.0f, -0.5f, 0.0f};
    floor.addComponent<BoxCollider>().setSize({20.0f, 1.0f, 20.0f});
    SceneObject& floorTop = e.createObject("Surface", &floor.transform());
    floorTop.transform().localPosition = {0.0f, 0.502f, 0.0f};
    auto& floorLook = floorTop.addComponent<MeshRenderer>();
    floorLook.mesh = makePlaneMesh(20.0f, 20.0f);
    // It only receives: a flat floor casts no shadow, and as a caster it
    // would stretch the sun's shadow map over the whole showroom.
    floorLook.castShadows = false;
    // A dark polished studio floor: the car's shadow and the sky's sheen show on it.
    floorLook.material = Material::create({0.34f, 0.34f, 0.36f, 1.0f}, Finish::Gloss);
    floorLook.material->texture = SurfaceTexture::Concrete;
    floorLook.material->textureScale = 4.0f;

    SceneObject& sun = e.createObject("Sun");
    sun.transform().setEulerAngles({55.0f, -40.0f, 0.0f});
    sun.addComponent<Light>();
    // Studio fill: soft light from above and from the floor, so the side in
    // the sun's shadow still shows its paint.
    Light& fill = e.createObject("SkyLight").addComponent<Light>();
    fill.type = LightType::Ambient;
    fill.color = {0.80f, 0.83f, 0.90f};
    fill.groundColor = {0.46f, 0.45f, 0.44f};
    fill.intensity = 0.95f;
    SceneObject& camera = e.createObject("Camera");
    camera.tag = "MainCamera";
    Camera& lens = camera.addComponent<Camera>();
    lens.isMain = true;
    lens.fieldOfView = 40.0f;
    // Three-quarter view of the turntable, low and near enough that the
    // near wheels' rims read, the car left of centre so that a side panel
    // on the right does not cover it.
    const glm::vec3 lookAt{0.32f, 0.5f, -0.28f};
    camera.transform().localPosition = lookAt + glm::vec3(-5.0f, 1.1f, 5.0f);
    camera.transform().lookAt(lookAt);

    // The nose turned a little away, so the camera sees the near flank and
    // the faces of its wheels.
    SceneObject& carPlace = e.createObject("CarPlace");
    carPlace.transform().setEulerAngles({0.0f, 8.0f, 0.0f});

    // General's object comes first, so its start (which creates the save on a
    // first start and then places the car) runs before the showroom's own.
    SceneObject& generalObject = e.createObject("General");
    General& general = generalObject.addComponent<General>();

    SceneObject& showroomObject = e.createObject("Showroom");
    Cars& showroom = showroomObject.addComponent<Cars>();
    for (const CarEntry& row : cars) {
        showroom.carNames.push_back(row.code);
        showroom.carPrices.push_back(row.price);
    }
    showroom.carPlace = &carPlace;
    general.cars = &showroom;

    SceneObject& canvas = uiCanvas(e, "GarageCanvas");
    // Dragging anywhere behind the buttons turns the camera about the car;
    // the mouse wheel zooms.
    SceneObject& cameraTarget = e.createObject("CameraTarget");
    cameraTarget.transform().localPosition = lookAt;
    Image& orbitArea = uiImage(canvas, "OrbitArea", {0, 0, 1366, 768, UiAnchor::Stretch}, {0.0f, 0.0f, 0.0f, 0.0f});
    MouseOrbitImproved& orbit = orbitArea.object().addComponent<MouseOrbitImproved>();
    orbit.cam = &camera;
    orbit.target = &cameraTarget;
    orbit.distance = glm::length(camera.transform().position() - cameraTarget.transform().position());
    orbit.needTouch = e.platform().mobile;
    // Low enough to look along the floor, never under it (at the farthest zoom).
    orbit.yMinLimit = 5.0f;
    SceneObject& panel = uiGroup(canvas, "Showroom", {0, 0, 1366, 768, UiAnchor::Stretch});

    // The name of the car on show, at the top in the middle.
    TextLabel& carName = uiLabel(panel, "CarName", {383, 20, 600, 60, UiAnchor::Top}, "", 40.0f);
    carName.object().addComponent<CarNameplate>().label = &carName;

    uiImage(panel, "MoneyBox", {1046, 24, 300, 64, UiAnchor::TopRight}, {0.0f, 0.0f, 0.0f, 0.55f});
    uiLabel(panel, "MoneyCaption", {1060, 24, 80, 64, UiAnchor::TopRight}, "$", 34.0f, UiAlign::Left, kAccent);
    showroom.cash = &uiLabel(panel, "Money", {1090, 24, 196, 64, UiAnchor::TopRight}, "0", 34.0f, UiAlign::Right);
    // The box opens the money panel (HostPanels): a "+" says so.
    uiImage(panel, "MoneyPlus", {1294, 34, 44, 44, UiAnchor::TopRight}, kAccent).raycastTarget = false;
    uiLabel(panel, "MoneyPlusText", {1294, 34, 44, 44, UiAnchor::TopRight}, "+", 34.0f);

    Ref<Cars> cars_ = &showroom;
    uiButton(panel, "Previous", {387, 648, 80, 80, UiAnchor::Bottom}, "<", [cars_] { cars_->previousCarReplacer(); });
    uiButton(panel, "Next", {899, 648, 80, 80, UiAnchor::Bottom}, ">", [cars_] { cars_->nextCarReplacer(); });

    SceneObject& canBuy = uiGroup(panel, "CanBuy", {483, 640, 400, 96, UiAnchor::Bottom});
    Button& buy = uiButton(canBuy, "Buy", {0, 0, 400, 96}, "", [cars_] { cars_->buyCar(); }, kAccent);
    uiPlace(uiText(uiButtonLabel(buy), "showroom.buy"), {0, 6, 400, 44});
    showroom.canBuyText = &uiLabel(buy.object(), "Price", {0, 52, 400, 40}, "0", 26.0f);
    showroom.canBuy = &canBuy;

    SceneObject& cantBuy = uiGroup(panel, "CantBuy", {483, 640, 400, 96, UiAnchor::Bottom});
    uiImage(cantBuy, "Panel", {0, 0, 400, 96}, kDim);
    uiText(uiLabel(cantBuy, "Caption", {0, 6, 400, 44}, "", 26.0f), "showroom.notEnough");
    showroom.cantBuyText = &uiLabel(cantBuy, "Price", {0, 52, 400, 40}, "0", 26.0f);
    showroom.cantBuy = &cantBuy;

    SceneObject& selectCar = uiGroup(panel, "SelectCar", {483, 640, 400, 96, UiAnchor::Bottom});
    Button& select = uiButton(selectCar, "Select", {0, 0, 400, 96}, "", [cars_] { cars_->selectCarFunc(); });
    showroom.selected = &uiButtonLabel(select);
    showroom.selectCar = &selectCar;

    uiText(uiButton(panel, "TestDrive", {1122, 656, 220, 80, UiAnchor::BottomRight}, "",
                    [cars_] { cars_->testDriveCar(); }),
           "showroom.testDrive");

    buildGaragePanels(canvas, showroom, links, rims, tracks);
    buildGarageHostPanels(canvas, panel, showroom);
    buildSaveNotice(canvas);
}

}  // namespace

void registerScenes(Engine& engine, const std::vector<CarEntry>& cars, const std::vector<RimModel>& rims,
                    const StoreLinks& links, const std::vector<TrackCard>& tracks) {
    engine.scenes().registerScene(kStartScene, buildStartScene);
    engine.scenes().registerScene(kGarageScene, [cars, rims, links, tracks](Scene& s) {
        buildGarageScene(s, cars, rims, links, tracks);
    });
}

}  // namespace cs
