/*
 * Turns a track's JSON file into a playable scene in two stages. registerTrack reads and checks
 * the file at once into a plain Track value, then registers a callback that holds a copy of it;
 * when the callback runs, buildTrack creates the objects in the current engine. Surface names tie
 * the data together: the reader refuses a block whose surface is not listed, and the builder looks
 * up friction and appearance by the same name. The camera rig is made before the spawn point that
 * searches for it, and the race screen comes last because its Exit button calls the spawn point.
 */
#include "content/TrackBuilder.h"

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "content/SurfaceEffects.h"
#include "content/GaragePanels.h"
#include "content/UiBuilder.h"
#include "content/UiTheme.h"
#include "localisation/GameTexts.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/render/MeshShapes.h"
#include "engine/ui/Button.h"
#include "vehicle/CarReset.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/TrackControls.h"
#include "vehicle/VHX_Camera.h"
#include "vehicle/VHX_UIDashboardButton.h"
#include "vehicle/VHX_MobileControls.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "vehicle/VHX_DashboardInputs.h"
#include "vehicle/VHX_UIDashboardDisplay.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "localisation/LanguageComponents.h"

#include "content/JsonFile.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cs {

namespace {

// An oriented box: position is its centre, size its full edge lengths and rotation its Euler
// angles in degrees. An empty surface is allowed and leaves the collider without a material of its
// own. buildTrack picks the drawn shape from the size alone, apart from the wall flag.
struct Block {
    std::string name, surface;
    glm::vec3 position{0.0f}, size{1.0f}, rotation{0.0f};
    // Tags the object "Wall" and keeps a low, wide block from being drawn as a ground plane.
    bool wall = false;
};

// The same box conventions as Block, but the collider becomes a trigger and nothing is drawn.
struct Zone {
    glm::vec3 position{0.0f}, size{1.0f}, rotation{0.0f};
};

// A floodlight mast beside the course: a pole with a lamp head facing the
// track's centre. Decoration with a collider on the pole.
struct Mast {
    // The foot of the pole; the pole's centre goes half its height above this point.
    glm::vec3 position{0.0f};
    float height = 12.0f;
};

// A banner on two posts with its text in both languages, read from the
// side its forward looks away from.
struct Sign {
    // The centre of the board. Its y is also the length of the posts, so for an upright sign they
    // end at y = 0.
    glm::vec3 position{0.0f}, rotation{0.0f};
    // Width and height of the board; its depth is fixed at 0.3 in buildTrack.
    glm::vec2 board{20.0f, 4.0f};
    float size = 2.5f;
    std::string english, chinese;
};

// The whole checked content of one track file. It holds values and no engine objects, so the scene
// callback can keep a copy and build from it later.
struct Track {
    std::string scene;
    std::map<std::string, float> surfaces;  // name → body-contact friction
    std::vector<Block> blocks;
    std::vector<Zone> zones;
    std::vector<Mast> masts;
    std::vector<Sign> signs;
    glm::vec3 spawnPosition{0.0f}, spawnRotation{0.0f};
};

// The shape and the three types are tested before any get, so a wrong value is reported with the
// caller's path (where) and not as a conversion error from the JSON library.
glm::vec3 vec3(const nlohmann::json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number()) {
        throw std::runtime_error(where + " must be an array of three numbers");
    }
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// Reads the sections in dependency order: surfaces first, because each block's surface is checked
// against them. Reading stops at the first fault by throwing, so a caller gets a complete Track or
// none.
Track readTrack(const std::filesystem::path& file) {
    nlohmann::json j = readJsonFile(file);
    const std::string f = file.string();
    Track t;
    if (!j.contains("scene") || !j["scene"].is_string()) throw std::runtime_error(f + ": missing \"scene\" name");
    t.scene = j["scene"].get<std::string>();
    // Kept in a named local because items() refers to the json it is called on; a temporary would
    // be gone before the loop ran. A missing section becomes an empty object, and the loop does
    // nothing.
    const nlohmann::json surfaces = j.value("surfaces", nlohmann::json::object());
    for (auto& [name, s] : surfaces.items()) {
        t.surfaces[name] = s.value("friction", 0.6f);
    }
    const nlohmann::json blocks = j.value("blocks", nlohmann::json::array());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        std::string at = f + ": blocks[" + std::to_string(i) + "]";
        Block block;
        block.name = b.value("name", "Block" + std::to_string(i));
        block.surface = b.value("surface", "");
        // This check is what lets buildTrack use materials.at without handling a missing name. An
        // empty surface passes.
        if (!block.surface.empty() && !t.surfaces.count(block.surface)) {
            throw std::runtime_error(at + ": unknown surface '" + block.surface + "'");
        }
        if (!b.contains("position") || !b.contains("size")) throw std::runtime_error(at + ": needs position and size");
        block.position = vec3(b["position"], at + ".position");
        block.size = vec3(b["size"], at + ".size");
        // Each axis must be above zero, so even flat ground needs some thickness: {10, 0, 10} is
        // refused, {10, 0.5, 10} is accepted and later drawn as a plane.
        if (block.size.x <= 0 || block.size.y <= 0 || block.size.z <= 0) {
            throw std::runtime_error(at + ".size must be positive");
        }
        if (b.contains("rotation")) block.rotation = vec3(b["rotation"], at + ".rotation");
        block.wall = b.value("wall", false);
        t.blocks.push_back(block);
    }
    const nlohmann::json zones = j.value("wallTapZones", nlohmann::json::array());
    for (std::size_t i = 0; i < zones.size(); ++i) {
        std::string at = f + ": wallTapZones[" + std::to_string(i) + "]";
        Zone z;
        // at() throws when the key is missing, which makes position and size required, while
        // rotation below may be left out.
        z.position = vec3(zones[i].at("position"), at + ".position");
        z.size = vec3(zones[i].at("size"), at + ".size");
        if (zones[i].contains("rotation")) z.rotation = vec3(zones[i]["rotation"], at + ".rotation");
        t.zones.push_back(z);
    }
    const nlohmann::json masts = j.value("lights", nlohmann::json::array());
    for (std::size_t i = 0; i < masts.size(); ++i) {
        std::string at = f + ": lights[" + std::to_string(i) + "]";
        Mast m;
        m.position = vec3(masts[i].at("position"), at + ".position");
        m.height = masts[i].value("height", 12.0f);
        // Both ends are allowed: 2 and 60 pass, 1.9 does not. Written as a negated range, the test
        // would also refuse a NaN, which two separate "too small" and "too large" comparisons
        // would let through.
        if (!(m.height >= 2.0f && m.height <= 60.0f)) throw std::runtime_error(at + ".height must be 2 to 60 m");
        t.masts.push_back(m);
    }
    const nlohmann::json signs = j.value("signs", nlohmann::json::array());
    for (std::size_t i = 0; i < signs.size(); ++i) {
        std::string at = f + ": signs[" + std::to_string(i) + "]";
        const auto& g = signs[i];
        Sign sign;
        sign.position = vec3(g.at("position"), at + ".position");
        if (g.contains("rotation")) sign.rotation = vec3(g["rotation"], at + ".rotation");
        if (!g.contains("text") || !g["text"].is_string()) throw std::runtime_error(at + ".text must be a string");
        sign.english = g["text"].get<std::string>();
        // Without a translation the sign shows the English text in both languages.
        sign.chinese = g.value("chinese", sign.english);
        sign.size = g.value("size", 2.5f);
        if (g.contains("board")) {
            const auto& b = g["board"];
            // The order matters: the array, its length and the number types are established before
            // get reads a value for the sign test.
            if (!b.is_array() || b.size() != 2 || !b[0].is_number() || !b[1].is_number() || b[0].get<float>() <= 0 ||
                b[1].get<float>() <= 0) {
                throw std::runtime_error(at + ".board must be two positive numbers");
            }
            sign.board = {b[0].get<float>(), b[1].get<float>()};
        }
        t.signs.push_back(sign);
    }
    if (!j.contains("spawn")) throw std::runtime_error(f + ": missing \"spawn\"");
    t.spawnPosition = vec3(j["spawn"].at("position"), f + ": spawn.position");
    if (j["spawn"].contains("rotation")) t.spawnRotation = vec3(j["spawn"]["rotation"], f + ": spawn.rotation");
    return t;
}

// The on-screen controls of a touch screen: steering buttons or a steering
// wheel on the left, pedals on the right, handbrake and gear buttons by the
// layout. The collector hides them all unless the controls are set to Mobile.
void buildTouchControls(SceneObject& canvas) {
    using namespace theme;
    // The boxes are x, y, width, height in a 1366 by 768 layout with y growing downwards. The gas
    // pad's 1216 + 130 = 1346 ends 20 units short of the right edge, and its anchor names the
    // corner it belongs to.
    SceneObject& group = uiGroup(canvas, "TouchControls", {0, 0, 1366, 768, UiAnchor::Stretch});
    // A pad's caption is a sign ("<") or a text key ("touch.gas").
    auto pad = [&](const char* name, UiBox box, std::string_view caption) -> VHX_UIController& {
        Image& image = uiImage(group, name, box, kTouchPad);
        TextLabel& label = uiLabel(image.object(), "Text", {0, 0, box.w, box.h}, std::string(caption), 30.0f);
        // The dot decides: "touch.gas" is handed to uiText as a key, while "<" stays as the
        // literal caption. A sign containing a dot would be taken for a key.
        if (caption.find('.') != std::string_view::npos) uiText(label, caption);
        return image.object().addComponent<VHX_UIController>();
    };
    // Holds pointers to the pads, the wheel and the gear groups made below; each has to be linked
    // here, as building a pad alone does not connect it.
    VHX_MobileButtons& buttons = group.addComponent<VHX_MobileButtons>();
    buttons.leftButton = &pad("Left", {24, 560, 130, 170, UiAnchor::BottomLeft}, "<");
    buttons.rightButton = &pad("Right", {170, 560, 130, 170, UiAnchor::BottomLeft}, ">");
    buttons.gasButton = &pad("Gas", {1216, 400, 130, 180, UiAnchor::BottomRight}, "touch.gas");
    buttons.brakeButton = &pad("Brake", {1070, 440, 130, 140, UiAnchor::BottomRight}, "touch.brake");
    buttons.handbrakeButtonL = &pad("HandbrakeL", {320, 620, 130, 110, UiAnchor::BottomLeft}, "touch.handbrake");
    buttons.handbrakeButtonR = &pad("HandbrakeR", {776, 620, 130, 110, UiAnchor::BottomRight}, "touch.handbrake");

    // Spans x 40 to 320 and y 440 to 720, which overlaps both steering pads, so the wheel and the
    // pads are alternatives for the same corner.
    Image& wheel = uiImage(group, "SteeringWheel", {40, 440, 280, 280, UiAnchor::BottomLeft}, kTouchPad);
    wheel.object().addComponent<CanvasGroup>();
    uiLabel(wheel.object(), "Text", {0, 0, 280, 280}, "( )", 60.0f);
    buttons.steeringWheel = &wheel.object().addComponent<VHX_UISteeringWheelController>();

    // The button callbacks outlive this function, so they capture this Ref by value; capturing the
    // local by reference would leave them with a dead name.
    Ref<VHX_MobileButtons> b = &buttons;
    auto gears = [&](const char* name, UiBox box) -> SceneObject& {
        SceneObject& g = uiGroup(group, name, box);
        uiButton(g, "Up", {0, 0, box.w, 64}, "+", [b] { b->UpGear(); });
        // The two buttons fill the group's 136 units: 64, a gap of 8, and 64 again. A different
        // button height needs the group boxes and this offset changed together.
        uiButton(g, "Down", {0, 72, box.w, 64}, "-", [b] { b->DownGear(); });
        return g;
    };
    buttons.gearButtonL = &gears("GearsL", {320, 470, 130, 136, UiAnchor::BottomLeft});
    buttons.gearButtonR = &gears("GearsR", {776, 470, 130, 136, UiAnchor::BottomRight});
    uiText(uiButton(group, "Camera", {1262, 120, 80, 64, UiAnchor::TopRight}, "", [b] { b->ChangeCamera(); }),
           "dash.camera");
}

// The controls help: the keys and the gamepad's buttons side by side, over
// the game; only its button takes presses.
SceneObject& buildControlsHelp(SceneObject& canvas, Ref<PauseMenu> menu) {
    using namespace theme;
    // Centred in the layout: 233 + 900 + 233 = 1366 across and 150 + 468 + 150 = 768 down.
    Image& box = uiImage(canvas, "ControlsHelp", {233, 150, 900, 468, UiAnchor::Center}, {0.04f, 0.04f, 0.06f, 0.92f});
    box.raycastTarget = false;
    SceneObject& help = box.object();
    uiText(uiLabel(help, "Title", {30, 16, 600, 50}, "", 34.0f, UiAlign::Left, kAccent), "help.title");
    uiText(uiLabel(help, "KeyboardCaption", {30, 76, 410, 30}, "", kCaptionSize, UiAlign::Left, kMuted), "help.keyboard");
    uiText(uiLabel(help, "GamepadCaption", {470, 76, 410, 30}, "", kCaptionSize, UiAlign::Left, kMuted), "help.gamepad");
    TextLabel& keys = uiText(uiLabel(help, "Keys", {30, 112, 420, 260}, "", 19.0f, UiAlign::Left), "help.keys");
    keys.alignment = TextAlignment::UpperLeft;
    TextLabel& pad = uiText(uiLabel(help, "Pad", {470, 112, 420, 260}, "", 19.0f, UiAlign::Left), "help.pad");
    pad.alignment = TextAlignment::UpperLeft;
    uiText(uiButton(help, "Close", {640, 392, 230, 56}, "", [menu] { menu->hideHelp(); }, kAccent), "help.close");
    // Built hidden. The caller stores the returned object in PauseMenu::help, which is how the
    // menu gets at it.
    help.setActive(false);
    return help;
}

// The race screen: the dashboard (readouts, switches, the rev counter), the
// touch controls, the pause button and panel, the controls help and the quit
// dialog.
void buildTrackHud(SpawnPoint& spawnPoint) {
    using namespace theme;
    Engine& e = Engine::current();
    e.createObject("LanguageManager").addComponent<LanguageManager>();
    SceneObject& controls = e.createObject("TrackControls");
    PauseButton& pause = controls.addComponent<PauseButton>();
    ToMenuAd& toMenu = controls.addComponent<ToMenuAd>();
    controls.addComponent<GameStoper>();

    SceneObject& canvas = uiCanvas(e, "TrackCanvas", 1);
    // The component sits on the canvas and not on the pause panel, because the panel is switched
    // off below while the canvas stays on.
    PauseMenu& pauseMenu = canvas.addComponent<PauseMenu>();
    pauseMenu.pause = &pause;
    Ref<PauseMenu> menuRef = &pauseMenu;

    // The dashboard: speed, gear and revs at the bottom right, the open drift
    // chain and its combo in the middle at the top, the paid total and the
    // switches at the top left.
    SceneObject& dash = uiGroup(canvas, "Dashboard", {0, 0, 1366, 768, UiAnchor::Stretch});
    // Both dashboard components share one object, but each gets its own links: the display
    // receives the labels, the inputs receive the needle.
    VHX_DashboardInputs& inputs = dash.addComponent<VHX_DashboardInputs>();
    VHX_UIDashboardDisplay& display = dash.addComponent<VHX_UIDashboardDisplay>();
    uiImage(dash, "GaugeBox", {1086, 600, 260, 148, UiAnchor::BottomRight}, kShade);
    uiText(uiLabel(dash, "SpeedUnit", {1100, 640, 100, 40, UiAnchor::BottomRight}, "", 22.0f, UiAlign::Left, kMuted),
           "dash.kmh");
    uiText(uiLabel(dash, "GearCaption", {1100, 692, 100, 40, UiAnchor::BottomRight}, "", 22.0f, UiAlign::Left, kMuted),
           "dash.gear");
    display.KMHLabel = &uiLabel(dash, "Speed", {1096, 606, 240, 80, UiAnchor::BottomRight}, "0", 64.0f, UiAlign::Right);
    display.GearLabel = &uiLabel(dash, "Gear", {1096, 686, 240, 52, UiAnchor::BottomRight}, "1", 40.0f, UiAlign::Right,
                                 {0.93f, 0.36f, 0.10f, 1.0f});

    // The rev counter: a dial left of the speed. The dashboard turns its
    // needle engine speed / 50 degrees clockwise from straight up.
    SceneObject& dial = uiImage(dash, "RevCounter", {930, 600, 148, 148, UiAnchor::BottomRight}, kShade).object();
    uiText(uiLabel(dial, "Caption", {6, 108, 70, 30}, "", 17.0f, UiAlign::Left, kMuted), "dash.rpm");
    // The hub is the middle of the 148 unit dial. The marks and the needle's anchor both derive
    // from it, so they stay concentric if it moves.
    constexpr float kHubX = 74.0f, kHubY = 74.0f;  // from the dial's top-left corner
    constexpr int kMarks = 9;  // 0 to 8000 rpm, a mark every 1000 (20 degrees)
    for (int i = 0; i < kMarks; ++i) {
        const float a = glm::radians(20.0f * static_cast<float>(i));
        // Angles run clockwise from straight up, hence sine for x and a subtracted cosine for y,
        // which grows downwards. Mark 2 (2000 rpm) is at 40 degrees: x = 74 + 62 * 0.643 = 113.9,
        // y = 74 - 62 * 0.766 = 26.5. The 3 taken off below centres the 6 unit square on that
        // point.
        const float cx = kHubX + 62.0f * std::sin(a), cy = kHubY - 62.0f * std::cos(a);
        // Marks 7 and 8, at 7000 and 8000 rpm, are red.
        uiImage(dial, "Mark", {cx - 3, cy - 3, 6, 6}, i >= 7 ? UiColor{0.95f, 0.2f, 0.1f, 1} : kMuted).raycastTarget =
            false;
    }
    Image& needle = e.createObject("RPMNeedle", &dial.transform()).addComponent<Image>();
    needle.color = {0.95f, 0.36f, 0.10f, 1.0f};
    needle.raycastTarget = false;
    // Anchors are fractions of the dial with y growing upwards, so the hub's distance from the top
    // is turned round: 1 - 74 / 148 = 0.5. Equal minimum and maximum pin the needle to a point
    // instead of stretching it.
    needle.anchorMin = needle.anchorMax = {kHubX / 148.0f, 1.0f - kHubY / 148.0f};
    // The pivot is the middle of the needle's lower end, so turning the object swings it about the
    // hub.
    needle.pivot = {0.5f, 0.0f};
    // 56 long, so the tip stays inside the marks, whose inner edges begin about 59 from the hub.
    needle.sizeDelta = {4.0f, 56.0f};
    inputs.RPMNeedle = &needle.object();

    display.DriftPoints = &uiLabel(dash, "DriftPoints", {433, 24, 500, 64, UiAnchor::Top}, "", 52.0f);
    display.Combo = &uiLabel(dash, "Combo", {483, 88, 400, 44, UiAnchor::Top}, "", 34.0f, UiAlign::Center, kGold);
    display.Total = &uiLabel(dash, "Total", {24, 24, 400, 44}, "", 30.0f, UiAlign::Left);

    // Switches under the total: engine, driving aids, lights. Lit when on.
    using BT = VHX_UIDashboardButton::ButtonType;
    // One row per switch: object name, text key and button type. A new switch needs just a row
    // here, provided the type exists.
    const struct { const char* name; const char* text; BT type; } switches[] = {
        {"EngineButton", "dash.engine", BT::Start}, {"ABSButton", "dash.abs", BT::ABS},
        {"ESPButton", "dash.esp", BT::ESP},         {"TCSButton", "dash.tcs", BT::TCS},
        {"SHButton", "dash.sh", BT::SH},            {"LightsButton", "dash.lights", BT::Headlights},
    };
    float sx = 24.0f;
    for (const auto& sw : switches) {
        // The press callback is empty; the VHX_UIDashboardButton added to the same object carries
        // the type that says which switch this is.
        Button& b = uiText(uiButton(dash, sw.name, {sx, 80, 68, 36}, "", [] {}), sw.text);
        b.object().addComponent<VHX_UIDashboardButton>()._buttonType = sw.type;
        // Readable on the lit (white) and the dark look alike.
        TextLabel& label = uiButtonLabel(b);
        label.color = {0.93f, 0.36f, 0.10f, 1.0f};
        label.fontSize = 15.0f;
        // 68 for the button and 6 for the gap.
        sx += 74.0f;
    }
    // Graphics quality, under the switches.
    const struct { const char* name; const char* text; BT type; } levels[] = {
        {"LowButton", "dash.low", BT::Low}, {"MedButton", "dash.medium", BT::Med}, {"HighButton", "dash.high", BT::High},
    };
    // Back to the left edge for the second row, which starts at y = 124, 8 below the switches' 80
    // + 36.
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
    // The Exit callback runs long after this function has returned, so it keeps Refs to both
    // objects and not the local references.
    Ref<ToMenuAd> toMenuRef = &toMenu;
    Ref<SpawnPoint> spawnRef = &spawnPoint;
    uiText(uiButton(pausePanel, "Resume", {533, 250, 300, 72, UiAnchor::Center}, "", [menuRef] { menuRef->close(); }),
           "pause.resume");
    uiText(uiButton(pausePanel, "Controls", {533, 426, 300, 72, UiAnchor::Center}, "",
                    [menuRef] { menuRef->showHelp(); }),
           "pause.controls");
    uiText(uiButton(pausePanel, "Exit", {533, 514, 300, 72, UiAnchor::Center}, "",
                    [toMenuRef, spawnRef] {
                        toMenuRef->OnMenuExit();
                        spawnRef->ToMenu();
                    }),
           "pause.garage");
    pausePanel.setActive(false);
    pauseMenu.panel = &pausePanel;
    // Rows are placed by their boxes, not by the order of creation: 338 puts Reset between Resume
    // at 250 and Controls at 426. The rows are 88 apart, 72 for the button and 16 for the gap.
    uiText(uiButton(pausePanel, "Reset", {533, 338, 300, 72, UiAnchor::Center}, "", [menuRef] { menuRef->resetCar(); }),
           "pause.reset");
    uiButton(canvas, "Pause", {1262, 24, 80, 80, UiAnchor::TopRight}, "II", [menuRef] { menuRef->open(); });
    Button& reset = uiText(uiButton(canvas, "Reset", {1262, 200, 80, 56, UiAnchor::TopRight}, "",
                                    [menuRef] { menuRef->resetCar(); }),
                           "dash.reset");
    uiButtonLabel(reset).fontSize = 18.0f;
    pauseMenu.help = &buildControlsHelp(canvas, menuRef);
    buildQuitDialog(canvas);
}

// What a surface looks like.
std::shared_ptr<Material> surfaceLook(const std::string& surface) {
    if (surface == "Asphalt") {
        auto m = Material::create({0.36f, 0.36f, 0.38f, 1.0f});
        m->texture = SurfaceTexture::Asphalt;
        m->textureScale = 8.0f;
        return m;
    }
    if (surface == "Grass") {
        auto m = Material::create({0.34f, 0.52f, 0.24f, 1.0f});
        m->texture = SurfaceTexture::Grass;
        m->textureScale = 6.0f;
        return m;
    }
    if (surface == "Kerb") {
        auto m = Material::create({1.0f, 1.0f, 1.0f, 1.0f});
        m->texture = SurfaceTexture::Kerb;
        m->textureScale = 2.0f;
        return m;
    }
    // Any other name, the empty one included, looks like concrete. A new surface in a track file
    // gets its own friction without a code change, but needs a case above to get its own look. The
    // names are matched exactly, capitals included.
    auto m = Material::create({0.72f, 0.72f, 0.70f, 1.0f});
    m->texture = SurfaceTexture::Concrete;
    m->textureScale = 3.0f;
    return m;
}

// A drawn part under parent at a local position.
MeshRenderer& meshPart(SceneObject& parent, const char* name, glm::vec3 at, std::shared_ptr<Mesh> mesh,
                       std::shared_ptr<Material> material) {
    SceneObject& o = Engine::current().createObject(name, &parent.transform());
    o.transform().localPosition = at;
    MeshRenderer& r = o.addComponent<MeshRenderer>();
    // Both pointers are taken by value and moved in: a mesh made in the call is handed over, while
    // a material the caller keeps using is shared.
    r.mesh = std::move(mesh);
    r.material = std::move(material);
    return r;
}

// Makes the objects in one pass over the checked data. Blocks, lights and signs hang under the
// "Track" object, which is left at its default place, so their local positions are the file's
// coordinates. The zones, cameras and spawn point have roots of their own.
void buildTrack(const Track& t) {
    Engine& e = Engine::current();
    // One physics material per surface name, shared by all colliders of that surface.
    std::map<std::string, std::shared_ptr<PhysicsMaterial>> materials;
    for (auto& [name, friction] : t.surfaces) {
        auto m = std::make_shared<PhysicsMaterial>();
        m->name = name;
        // The file gives a single friction value, used for both sliding and resting contact.
        m->dynamicFriction = friction;
        m->staticFriction = friction;
        materials[name] = m;
    }
    SceneObject& ground = e.createObject("Track");
    std::map<std::string, std::shared_ptr<Material>> looks;
    auto cone = Material::create({1.0f, 0.42f, 0.05f, 1.0f}, Finish::Gloss);

    SceneObject& sun = e.createObject("Sun");
    sun.transform().setEulerAngles({50.0f, 30.0f, 0.0f});
    sun.addComponent<Light>();
    SceneObject& sky = e.createObject("SkyLight");
    sky.addComponent<Light>().type = LightType::Ambient;
    // The chase camera rig: the rig follows the car, the pivot takes the
    // impact shake, the lens sits on the pivot.
    SceneObject& rig = e.createObject("ChaseCamera");
    // A starting place 2 above and 6 behind the spawn along the world's z axis, whatever the
    // spawn's rotation: a spawn at (10, 1, 50) puts the rig at (10, 3, 44).
    rig.transform().localPosition = t.spawnPosition + glm::vec3(0.0f, 2.0f, -6.0f);
    VHX_Camera& chase = rig.addComponent<VHX_Camera>();
    SceneObject& pivot = e.createObject("Pivot", &rig.transform());
    chase.pivot = &pivot;
    SceneObject& lens = e.createObject("Camera", &pivot.transform());
    lens.tag = "MainCamera";
    lens.addComponent<Camera>().isMain = true;
    addSpeedEffect(lens);
    e.createObject("TracksideCamera").addComponent<VHX_FixedCamera>();
    for (const Block& b : t.blocks) {
        SceneObject& o = e.createObject(b.name, &ground.transform());
        o.transform().localPosition = b.position;
        o.transform().setLocalEulerAngles(b.rotation);
        BoxCollider& box = o.addComponent<BoxCollider>();
        box.setSize(b.size);
        // at() finds the name because readTrack refused unknown surfaces.
        if (!b.surface.empty()) box.setMaterial(materials.at(b.surface));
        if (b.wall) o.tag = "Wall";
        // try_emplace keeps the first look stored for a surface, so later blocks share that
        // material; the look created for a name already in the map is dropped.
        auto look = looks.try_emplace(b.surface, surfaceLook(b.surface)).first->second;
        // At most 1 high and at least 2 in both other directions. {20, 0.5, 20} becomes a plane,
        // whereas {20, 2, 20}, {1, 0.5, 20} or a block marked as a wall is drawn as a full box.
        bool flat = b.size.y <= 1.0f && b.size.x >= 2.0f && b.size.z >= 2.0f && !b.wall;
        if (flat) {
            // Ground: a textured plane on the top face.
            SceneObject& top = e.createObject("Surface", &o.transform());
            // Half the height above the block's centre is its top face, plus 2 mm: a block 0.5
            // high puts the plane at 0.252. As a child of the block, the plane tilts with a slope.
            // The sides of such a block are not drawn.
            top.transform().localPosition = {0.0f, b.size.y * 0.5f + 0.002f, 0.0f};
            auto& r = top.addComponent<MeshRenderer>();
            r.mesh = makePlaneMesh(b.size.x, b.size.z);
            r.material = look;
        } else if (b.size.x < 0.5f && b.size.z < 0.5f) {
            // Small blocks are traffic cones: a cone on a square foot.
            meshPart(o, "Cone", {0.0f, -b.size.y * 0.5f, 0.0f}, makeConeMesh(b.size.x * 0.5f, b.size.y), cone);
            // The foot is 0.04 thick and centred 0.02 above the block's bottom, so its underside
            // is level with it. At 1.3 times the width it reaches past the collider: 0.4 becomes
            // 0.52.
            meshPart(o, "Foot", {0.0f, -b.size.y * 0.5f + 0.02f, 0.0f},
                     makeBoxMesh({b.size.x * 1.3f, 0.04f, b.size.z * 1.3f}), cone);
        } else {
            auto& r = o.addComponent<MeshRenderer>();
            r.mesh = makeBoxMesh(b.size);
            r.material = look;
        }
    }
    auto steel = Material::create({0.55f, 0.57f, 0.6f, 1.0f}, Finish::Metallic);
    auto lamp = Material::create({1.0f, 0.97f, 0.85f, 1.0f});
    // The lamp keeps its full colour without any light falling on it. The masts carry no Light
    // component, so they do not brighten the track.
    lamp->unlit = true;
    SceneObject& lightsRoot = e.createObject("Lights", &ground.transform());
    for (std::size_t i = 0; i < t.masts.size(); ++i) {
        const Mast& m = t.masts[i];
        SceneObject& mast = e.createObject("Mast" + std::to_string(i), &lightsRoot.transform());
        mast.transform().localPosition = m.position;
        // The head faces the middle of the course.
        const glm::vec3 in = -glm::vec3(m.position.x, 0.0f, m.position.z);
        // The angle is measured from +z towards +x, the way the head is offset. A mast at x = 30,
        // z = 0 has in = (-30, 0, 0) and turns to -90 degrees. One standing at the origin has no
        // direction to face and keeps 0.
        const float yaw = glm::length(in) > 0.01f ? glm::degrees(std::atan2(in.x, in.z)) : 0.0f;
        mast.transform().setLocalEulerAngles({0.0f, yaw, 0.0f});
        MeshRenderer& pole =
            meshPart(mast, "Pole", {0.0f, m.height * 0.5f, 0.0f}, makeCylinderMesh(0.18f, m.height, 12), steel);
        // 0.36 is twice the pole's radius. The collider belongs to the pole object, whose origin
        // is the pole's middle, so it needs no offset; the head has none.
        pole.object().addComponent<BoxCollider>().setSize({0.36f, m.height, 0.36f});
        MeshRenderer& head = meshPart(mast, "Head", {0.0f, m.height, 0.4f}, makeBoxMesh({2.4f, 0.9f, 0.3f}), steel);
        // The head's front face is at 0.15 and the lamp spans 0.14 to 0.18, so it is sunk 1 cm
        // into the head and stands 3 cm out of it.
        meshPart(head.object(), "Lamp", {0.0f, 0.0f, 0.16f}, makeBoxMesh({2.1f, 0.65f, 0.04f}), lamp).castShadows =
            false;
    }
    auto board = Material::create({0.08f, 0.09f, 0.11f, 1.0f}, Finish::Gloss);
    SceneObject& signsRoot = e.createObject("Signs", &ground.transform());
    for (std::size_t i = 0; i < t.signs.size(); ++i) {
        const Sign& g = t.signs[i];
        SceneObject& o = e.createObject("Sign" + std::to_string(i), &signsRoot.transform());
        o.transform().localPosition = g.position;
        o.transform().setLocalEulerAngles(g.rotation);
        auto& br = o.addComponent<MeshRenderer>();
        br.mesh = makeBoxMesh({g.board.x, g.board.y, 0.3f});
        br.material = board;
        for (float side : {-1.0f, 1.0f}) {
            // Posts stand at 40 percent of the width to either side: 8 from the middle for a board
            // 20 wide. Each is as long as the sign's y and centred half that below the board's
            // centre, so a sign at y = 6 gets posts from 6 down to 0.
            meshPart(o, "Post", {side * g.board.x * 0.4f, -g.position.y * 0.5f, 0.3f},
                     makeCylinderMesh(0.2f, g.position.y, 10), steel);
        }
        SceneObject& text = e.createObject("Text", &o.transform());
        // The board's front face is at -0.15, half its depth; 2 cm further out keeps the letters
        // from being buried in it.
        text.transform().localPosition = {0.0f, 0.0f, -0.17f};
        TextMesh& mesh = text.addComponent<TextMesh>();
        mesh.characterSize = g.size;
        mesh.color = {1.0f, 0.85f, 0.2f, 1.0f};
        mesh.bold = true;
        // The English text is set at once, and both versions go to the language component added
        // next.
        mesh.setText(g.english);
        auto& language = text.addComponent<LanguageTextMeshComponent>();
        language.EnglishText = g.english;
        language.ChineseText = g.chinese;
    }
    SceneObject& zones = e.createObject("WallTapZones");
    for (std::size_t i = 0; i < t.zones.size(); ++i) {
        SceneObject& o = e.createObject("WallTap" + std::to_string(i), &zones.transform());
        o.transform().localPosition = t.zones[i].position;
        o.transform().setLocalEulerAngles(t.zones[i].rotation);
        BoxCollider& box = o.addComponent<BoxCollider>();
        box.setSize(t.zones[i].size);
        // A trigger reports what enters it without pushing back, so cars drive through the zone.
        box.setIsTrigger(true);
        o.tag = "WallTap";
    }
    SceneObject& spawn = e.createObject("SpawnPoint");
    spawn.transform().localPosition = t.spawnPosition;
    spawn.transform().setLocalEulerAngles(t.spawnRotation);
    SpawnPoint& spawnPoint = spawn.addComponent<SpawnPoint>();
    // The search succeeds because the chase camera was created earlier in this function; moving
    // the spawn point above the rig would leave nothing to find.
    spawnPoint.camera = e.findObjectOfType<VHX_Camera>(true);
    // A car 20 m below the lowest ground of the track has left the world.
    float lowest = t.spawnPosition.y;
    // The lower face is taken as if the block were level. Ground at y = -0.25 and 0.5 high gives
    // -0.5 and so a limit of -20.5. Starting from the spawn's height gives a track without blocks
    // a limit too.
    for (const Block& b : t.blocks) lowest = std::min(lowest, b.position.y - 0.5f * b.size.y);
    spawn.addComponent<CarReset>().fallLimitY = lowest - 20.0f;
    buildTrackHud(spawnPoint);
}

}  // namespace

// The file is read here and not when the scene loads, so a faulty file throws during registration
// and leaves no scene registered.
std::string registerTrack(Engine& engine, const std::filesystem::path& file) {
    Track track = readTrack(file);
    // The track is captured by value because the scene is built after this function has returned
    // and its local is gone.
    engine.scenes().registerScene(track.scene, [track](Scene&) { buildTrack(track); });
    return track.scene;
}

}  // namespace cs
