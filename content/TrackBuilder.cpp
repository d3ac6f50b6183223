#include "content/TrackBuilder.h"

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsMaterial.h"
#include "content/UiBuilder.h"
#include "engine/ui/Button.h"
#include "vehicle/SpawnPoint.h"
#include "vehicle/TrackControls.h"

#include "content/JsonFile.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cs {

namespace {

struct Block {
    std::string name, surface;
    glm::vec3 position{0.0f}, size{1.0f}, rotation{0.0f};
    bool wall = false;
};

struct Zone {
    glm::vec3 position{0.0f}, size{1.0f}, rotation{0.0f};
};

struct Track {
    std::string scene;
    std::map<std::string, float> surfaces;  // name → body-contact friction
    std::vector<Block> blocks;
    std::vector<Zone> zones;
    glm::vec3 spawnPosition{0.0f}, spawnRotation{0.0f};
};

glm::vec3 vec3(const nlohmann::json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 3 || !j[0].is_number() || !j[1].is_number() || !j[2].is_number()) {
        throw std::runtime_error(where + " must be an array of three numbers");
    }
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

Track readTrack(const std::filesystem::path& file) {
    nlohmann::json j = readJsonFile(file);
    const std::string f = file.string();
    Track t;
    if (!j.contains("scene") || !j["scene"].is_string()) throw std::runtime_error(f + ": missing \"scene\" name");
    t.scene = j["scene"].get<std::string>();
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
        if (!block.surface.empty() && !t.surfaces.count(block.surface)) {
            throw std::runtime_error(at + ": unknown surface '" + block.surface + "'");
        }
        if (!b.contains("position") || !b.contains("size")) throw std::runtime_error(at + ": needs position and size");
        block.position = vec3(b["position"], at + ".position");
        block.size = vec3(b["size"], at + ".size");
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
        z.position = vec3(zones[i].at("position"), at + ".position");
        z.size = vec3(zones[i].at("size"), at + ".size");
        if (zones[i].contains("rotation")) z.rotation = vec3(zones[i]["rotation"], at + ".rotation");
        t.zones.push_back(z);
    }
    if (!j.contains("spawn")) throw std::runtime_error(f + ": missing \"spawn\"");
    t.spawnPosition = vec3(j["spawn"].at("position"), f + ": spawn.position");
    if (j["spawn"].contains("rotation")) t.spawnRotation = vec3(j["spawn"]["rotation"], f + ": spawn.rotation");
    return t;
}

// The race screen: a pause button at the top right, and the pause panel with
// resume and exit.
void buildTrackHud(SpawnPoint& spawnPoint) {
    Engine& e = Engine::current();
    SceneObject& controls = e.createObject("TrackControls");
    PauseButton& pause = controls.addComponent<PauseButton>();
    ToMenuAd& toMenu = controls.addComponent<ToMenuAd>();
    controls.addComponent<GameStoper>();

    SceneObject& canvas = uiCanvas(e, "TrackCanvas", 1);
    SceneObject& pausePanel = uiGroup(canvas, "PausePanel", {0, 0, 1366, 768});
    uiImage(pausePanel, "Dim", {0, 0, 1366, 768}, {0.0f, 0.0f, 0.0f, 0.6f});
    uiLabel(pausePanel, "Title", {483, 220, 400, 80}, "PAUSED", 56.0f);
    Ref<PauseButton> pauseRef = &pause;
    Ref<ToMenuAd> toMenuRef = &toMenu;
    Ref<SpawnPoint> spawnRef = &spawnPoint;
    Ref<SceneObject> panelRef = &pausePanel;
    uiButton(pausePanel, "Resume", {533, 340, 300, 80}, "RESUME", [pauseRef, panelRef] {
        pauseRef->Resume();
        panelRef->setActive(false);
    });
    uiButton(pausePanel, "Exit", {533, 440, 300, 80}, "GARAGE", [toMenuRef, spawnRef] {
        toMenuRef->OnMenuExit();
        spawnRef->ToMenu();
    });
    pausePanel.setActive(false);
    uiButton(canvas, "Pause", {1262, 24, 80, 80}, "II", [pauseRef, panelRef] {
        pauseRef->Pause();
        panelRef->setActive(true);
    });
}

void buildTrack(const Track& t) {
    Engine& e = Engine::current();
    std::map<std::string, std::shared_ptr<PhysicsMaterial>> materials;
    for (auto& [name, friction] : t.surfaces) {
        auto m = std::make_shared<PhysicsMaterial>();
        m->name = name;
        m->dynamicFriction = friction;
        m->staticFriction = friction;
        materials[name] = m;
    }
    SceneObject& ground = e.createObject("Track");
    for (const Block& b : t.blocks) {
        SceneObject& o = e.createObject(b.name, &ground.transform());
        o.transform().localPosition = b.position;
        o.transform().setLocalEulerAngles(b.rotation);
        BoxCollider& box = o.addComponent<BoxCollider>();
        box.setSize(b.size);
        if (!b.surface.empty()) box.setMaterial(materials.at(b.surface));
        if (b.wall) o.tag = "Wall";
    }
    SceneObject& zones = e.createObject("WallTapZones");
    for (std::size_t i = 0; i < t.zones.size(); ++i) {
        SceneObject& o = e.createObject("WallTap" + std::to_string(i), &zones.transform());
        o.transform().localPosition = t.zones[i].position;
        o.transform().setLocalEulerAngles(t.zones[i].rotation);
        BoxCollider& box = o.addComponent<BoxCollider>();
        box.setSize(t.zones[i].size);
        box.setIsTrigger(true);
        o.tag = "WallTap";
    }
    SceneObject& spawn = e.createObject("SpawnPoint");
    spawn.transform().localPosition = t.spawnPosition;
    spawn.transform().setLocalEulerAngles(t.spawnRotation);
    SpawnPoint& spawnPoint = spawn.addComponent<SpawnPoint>();
    buildTrackHud(spawnPoint);
}

}  // namespace

std::string registerTrack(Engine& engine, const std::filesystem::path& file) {
    Track track = readTrack(file);
    engine.scenes().registerScene(track.scene, [track](Scene&) { buildTrack(track); });
    return track.scene;
}

}  // namespace cs
