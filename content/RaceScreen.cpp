/*
 * Builds the screen that lies over a race, all under one canvas of the current engine. The code
 * only creates objects and hands them to the components that run them: VHX_UIDashboardDisplay gets
 * the readout labels, VHX_DashboardInputs the needle, VHX_MobileButtons the pads, and PauseMenu
 * the pause panel and the help. Button handlers hold copies of Refs, since presses come after the
 * build has returned. Places are given in a 1366 x 768 frame with y running downwards.
 */
#include "content/RaceScreen.h"

#include "content/GaragePanels.h"
#include "content/UiBuilder.h"
#include "content/UiTheme.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "localisation/GameTexts.h"
#include "localisation/Language.h"
#include "vehicle/CarReset.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/TrackControls.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_MobileControls.h"
#include "vehicle/VHX_UIDashboardButton.h"
#include "vehicle/VHX_UIDashboardDisplay.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace cs {

namespace {

// The on-screen controls of a touch screen: steering buttons or a steering
// wheel on the left, pedals on the right, handbrake and gear buttons by the
// layout. The collector hides them all unless the controls are set to Mobile.
void buildTouchControls(SceneObject& canvas) {
    using namespace theme;
    SceneObject& group = uiGroup(canvas, "TouchControls", {0, 0, 1366, 768, UiAnchor::Stretch});
    // A pad's caption is a sign ("<") or a text key ("touch.gas").
    auto pad = [&](const char* name, UiBox box, std::string_view caption) -> VHX_UIController& {
        Image& image = uiImage(group, name, box, kTouchPad);
        TextLabel& label = uiLabel(image.object(), "Text", {0, 0, box.w, box.h}, std::string(caption), 30.0f);
        // The dot decides: "touch.gas" is looked up as a text key, while "<" stays as it is. A
        // plain caption with a dot in it would be taken for a key.
        if (caption.find('.') != std::string_view::npos) uiText(label, caption);
        return image.object().addComponent<VHX_UIController>();
    };
    VHX_MobileButtons& buttons = group.addComponent<VHX_MobileButtons>();
    buttons.leftButton = &pad("Left", {24, 560, 130, 170, UiAnchor::BottomLeft}, "<");
    buttons.rightButton = &pad("Right", {170, 560, 130, 170, UiAnchor::BottomLeft}, ">");
    // Gas and brake have different heights but both end at y 580, which keeps them 20 above the
    // gauge box and the rev counter that start at 600.
    buttons.gasButton = &pad("Gas", {1216, 400, 130, 180, UiAnchor::BottomRight}, "touch.gas");
    buttons.brakeButton = &pad("Brake", {1070, 440, 130, 140, UiAnchor::BottomRight}, "touch.brake");
    // The two handbrake pads are the left and right choices of the layout. The right one ends at x
    // 776 + 130 = 906, short of the rev counter at 930.
    buttons.handbrakeButtonL = &pad("HandbrakeL", {320, 620, 130, 110, UiAnchor::BottomLeft}, "touch.handbrake");
    buttons.handbrakeButtonR = &pad("HandbrakeR", {776, 620, 130, 110, UiAnchor::BottomRight}, "touch.handbrake");

    // The wheel covers x 40 to 320 and y 440 to 720, over much of the "Left" and "Right" pads,
    // because it is the alternative to them. The two ways of steering are not laid out to be shown
    // together.
    Image& wheel = uiImage(group, "SteeringWheel", {40, 440, 280, 280, UiAnchor::BottomLeft}, kTouchPad);
    wheel.object().addComponent<CanvasGroup>();
    uiLabel(wheel.object(), "Text", {0, 0, 280, 280}, "( )", 60.0f);
    buttons.steeringWheel = &wheel.object().addComponent<VHX_UISteeringWheelController>();

    Ref<VHX_MobileButtons> b = &buttons;
    // Makes one pair of gear buttons: two of 64 with a gap of 8 fill the group's height of 136.
    // Each pair stands above the handbrake pad of its side, ending at y 606 where the pad starts
    // at 620.
    auto gears = [&](const char* name, UiBox box) -> SceneObject& {
        SceneObject& g = uiGroup(group, name, box);
        uiButton(g, "Up", {0, 0, box.w, 64}, "+", [b] { b->UpGear(); });
        uiButton(g, "Down", {0, 72, box.w, 64}, "-", [b] { b->DownGear(); });
        return g;
    };
    buttons.gearButtonL = &gears("GearsL", {320, 470, 130, 136, UiAnchor::BottomLeft});
    buttons.gearButtonR = &gears("GearsR", {776, 470, 130, 136, UiAnchor::BottomRight});
    // The camera button fills the gap between the canvas's "Pause", which ends at y 104, and
    // "Reset", which starts at 200, with 16 free on either side. Being in this group, it is hidden
    // along with the touch controls.
    uiText(uiButton(group, "Camera", {1262, 120, 80, 64, UiAnchor::TopRight}, "", [b] { b->ChangeCamera(); }),
           "dash.camera");
}

}  // namespace

// The race screen: the dashboard (readouts, switches, the rev counter), the
// touch controls, the pause button and panel, the controls help and the quit
// dialog.
void buildRaceScreen(SpawnPoint& spawnPoint) {
    using namespace theme;
    Engine& e = Engine::current();
    e.createObject("LanguageManager").addComponent<LanguageManager>();
    SceneObject& controls = e.createObject("TrackControls");
    PauseButton& pause = controls.addComponent<PauseButton>();
    ToMenuAd& toMenu = controls.addComponent<ToMenuAd>();
    controls.addComponent<GameStoper>();

    SceneObject& canvas = uiCanvas(e, "TrackCanvas", 1);
    // PauseMenu sits on the canvas and not on the panel it opens, so hiding the panel does not
    // switch off the component that has to show it again.
    PauseMenu& pauseMenu = canvas.addComponent<PauseMenu>();
    pauseMenu.pause = &pause;
    Ref<PauseMenu> menuRef = &pauseMenu;

    // The dashboard: speed, gear and revs at the bottom right, the open drift
    // chain and its combo in the middle at the top, the paid total and the
    // switches at the top left.
    SceneObject& dash = uiGroup(canvas, "Dashboard", {0, 0, 1366, 768, UiAnchor::Stretch});
    VHX_DashboardInputs& inputs = dash.addComponent<VHX_DashboardInputs>();
    VHX_UIDashboardDisplay& display = dash.addComponent<VHX_UIDashboardDisplay>();
    uiImage(dash, "GaugeBox", {1086, 600, 260, 148, UiAnchor::BottomRight}, kShade);
    uiText(uiLabel(dash, "SpeedUnit", {1100, 640, 100, 40, UiAnchor::BottomRight}, "", 22.0f, UiAlign::Left, kMuted),
           "dash.kmh");
    uiText(uiLabel(dash, "GearCaption", {1100, 692, 100, 40, UiAnchor::BottomRight}, "", 22.0f, UiAlign::Left, kMuted),
           "dash.gear");
    // The boxes of the number and its unit overlap from x 1100 to 1200. They stay apart because
    // the number is set to the right and the unit to the left, and the gear row below works the
    // same way.
    display.KMHLabel = &uiLabel(dash, "Speed", {1096, 606, 240, 80, UiAnchor::BottomRight}, "0", 64.0f, UiAlign::Right);
    display.GearLabel = &uiLabel(dash, "Gear", {1096, 686, 240, 52, UiAnchor::BottomRight}, "1", 40.0f, UiAlign::Right,
                                 {0.93f, 0.36f, 0.10f, 1.0f});

    // The rev counter: a dial left of the speed. The dashboard turns its
    // needle engine speed / 50 degrees clockwise from straight up.
    SceneObject& dial = uiImage(dash, "RevCounter", {930, 600, 148, 148, UiAnchor::BottomRight}, kShade).object();
    uiText(uiLabel(dial, "Caption", {6, 108, 70, 30}, "", 17.0f, UiAlign::Left, kMuted), "dash.rpm");
    constexpr float kHubX = 74.0f, kHubY = 74.0f;  // from the dial's top-left corner
    constexpr int kMarks = 9;  // 0 to 8000 rpm, a mark every 1000 (20 degrees)
    for (int i = 0; i < kMarks; ++i) {
        const float a = glm::radians(20.0f * static_cast<float>(i));
        // Angles run clockwise from straight up, hence sine for x and minus cosine for y, which
        // grows downwards. Mark 3 is at 60 degrees: x is 74 + 53.7 = 127.7 and y is 74 - 31 = 43.
        // The scale ends at 160 degrees, so the lower left stays free for the caption.
        const float cx = kHubX + 62.0f * std::sin(a), cy = kHubY - 62.0f * std::cos(a);
        // Taking 3 off each coordinate centres the 6 x 6 mark on its point. Marks 7 and 8, for
        // 7000 and 8000 rpm, are red.
        uiImage(dial, "Mark", {cx - 3, cy - 3, 6, 6}, i >= 7 ? UiColor{0.95f, 0.2f, 0.1f, 1} : kMuted).raycastTarget =
            false;
    }
    Image& needle = e.createObject("RPMNeedle", &dial.transform()).addComponent<Image>();
    needle.color = {0.95f, 0.36f, 0.10f, 1.0f};
    needle.raycastTarget = false;
    // Anchors count from the bottom and the hub from the top, hence the 1 minus. With the hub at
    // 74 of 148 both come to 0.5, so the flip starts to matter only when the hub is moved.
    needle.anchorMin = needle.anchorMax = {kHubX / 148.0f, 1.0f - kHubY / 148.0f};
    // The pivot at the middle of the lower end makes the needle turn about the hub. Its length of
    // 56 stops just inside the marks, whose centres are 62 from the hub.
    needle.pivot = {0.5f, 0.0f};
    needle.sizeDelta = {4.0f, 56.0f};
    inputs.RPMNeedle = &needle.object();

    // These three start empty, so no points, combo or total show until the display writes them.
    display.DriftPoints = &uiLabel(dash, "DriftPoints", {433, 24, 500, 64, UiAnchor::Top}, "", 52.0f);
    display.Combo = &uiLabel(dash, "Combo", {483, 88, 400, 44, UiAnchor::Top}, "", 34.0f, UiAlign::Center, kGold);
    display.Total = &uiLabel(dash, "Total", {24, 24, 400, 44}, "", 30.0f, UiAlign::Left);

    // Switches under the total: engine, driving aids, lights. Lit when on.
    using BT = VHX_UIDashboardButton::ButtonType;
    const struct { const char* name; const char* text; BT type; } switches[] = {
        {"EngineButton", "dash.engine", BT::Start}, {"ABSButton", "dash.abs", BT::ABS},
        {"ESPButton", "dash.esp", BT::ESP},         {"TCSButton", "dash.tcs", BT::TCS},
        {"SHButton", "dash.sh", BT::SH},            {"LightsButton", "dash.lights", BT::Headlights},
    };
    float sx = 24.0f;
    for (const auto& sw : switches) {
        Button& b = uiText(uiButton(dash, sw.name, {sx, 80, 68, 36}, "", [] {}), sw.text);
        // The click handler above is empty. What the button stands for is told by the type given
        // to this component, so a wrong type in the table gives a button the wrong switch.
        b.object().addComponent<VHX_UIDashboardButton>()._buttonType = sw.type;
        // Readable on the lit (white) and the dark look alike.
        TextLabel& label = uiButtonLabel(b);
        label.color = {0.93f, 0.36f, 0.10f, 1.0f};
        label.fontSize = 15.0f;
        sx += 74.0f;
    }
    // Graphics quality, under the switches.
    const struct { const char* name; const char* text; BT type; } levels[] = {
        {"LowButton", "dash.low", BT::Low}, {"MedButton", "dash.medium", BT::Med}, {"HighButton", "dash.high", BT::High},
    };
    // Starting again at 24 with the same step of 74 puts the three quality buttons right under the
    // first three switches, at x 24, 98 and 172.
    sx = 24.0f;
    for (const auto& lv : levels) {
        Button& b = uiText(uiButton(dash, lv.name, {sx, 124, 68, 36}, "", [] {}), lv.text);
        b.object().addComponent<VHX_UIDashboardButton>()._buttonType = lv.type;
        TextLabel& label = uiButtonLabel(b);
        label.color = {0.93f, 0.36f, 0.10f, 1.0f};
        label.fontSize = 15.0f;
        sx += 74.0f;
    }

    buildTouchControls(canvas);

    SceneObject& pausePanel = uiGroup(canvas, "PausePanel", {0, 0, 1366, 768, UiAnchor::Stretch});
    uiImage(pausePanel, "Dim", {0, 0, 1366, 768, UiAnchor::Stretch}, kVeil);
    uiText(uiLabel(pausePanel, "Title", {483, 150, 400, 80, UiAnchor::Center}, "", 56.0f), "pause.title");
    Ref<ToMenuAd> toMenuRef = &toMenu;
    Ref<SpawnPoint> spawnRef = &spawnPoint;
    uiText(uiButton(pausePanel, "Resume", {533, 250, 300, 72, UiAnchor::Center}, "", [menuRef] { menuRef->close(); }),
           "pause.resume");
    uiText(uiButton(pausePanel, "Controls", {533, 426, 300, 72, UiAnchor::Center}, "",
                    [menuRef] { menuRef->showHelp(); }),
           "pause.controls");
    // OnMenuExit is called before the spawn point is asked to go to the menu, so its work starts
    // while the race is still the current screen.
    uiText(uiButton(pausePanel, "Exit", {533, 514, 300, 72, UiAnchor::Center}, "",
                    [toMenuRef, spawnRef] {
                        toMenuRef->OnMenuExit();
                        spawnRef->ToMenu();
                    }),
           "pause.garage");
    pausePanel.setActive(false);
    pauseMenu.panel = &pausePanel;
    // Its y of 338 puts this button between "Resume" at 250 and "Controls" at 426, as the rows are
    // 88 apart. It is added after the panel was switched off, but as a child it is hidden and
    // shown with it.
    uiText(uiButton(pausePanel, "Reset", {533, 338, 300, 72, UiAnchor::Center}, "", [menuRef] { menuRef->resetCar(); }),
           "pause.reset");
    // The pause button belongs to the canvas and not to the pause panel, since it has to be there
    // while that panel is hidden.
    uiButton(canvas, "Pause", {1262, 24, 80, 80, UiAnchor::TopRight}, "II", [menuRef] { menuRef->open(); });
    // A second way to the same resetCar as in the pause panel, reachable without pausing first.
    Button& reset = uiText(uiButton(canvas, "Reset", {1262, 200, 80, 56, UiAnchor::TopRight}, "",
                                    [menuRef] { menuRef->resetCar(); }),
                           "dash.reset");
    uiButtonLabel(reset).fontSize = 18.0f;
    // The close handler goes through menuRef and not through the help object, which does not exist
    // yet when the handler is made.
    pauseMenu.help = &buildControlsHelp(canvas, [menuRef] { menuRef->hideHelp(); });
    buildQuitDialog(canvas);
}

}  // namespace cs
