/*
 * Locates the data root and turns its files into assets, templates and scenes registered with the
 * engine. registerContent does this in one pass: the car and rim lists are loaded once, checked
 * against each other, then shared by the factory tables, the car templates and the scenes. Assets
 * made here are built before they are registered, so their loaders only hand back a finished
 * object.
 */
#include "content/Content.h"

#include "content/CarCatalogue.h"
#include "content/CarTemplates.h"
#include "content/JsonFile.h"
#include "content/Scenes.h"
#include "content/TrackCatalogue.h"
#include "content/TrackScene.h"
#include "content/SkidmarkVisual.h"
#include "content/SurfaceEffects.h"
#include "engine/core/Engine.h"
#include "store/CarDataSet.h"
#include "vehicle/VHX_Settings.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace cs {

namespace {

// A data asset read from <root>/<name>.json now, at start-up, like the
// catalogue: a missing or broken file stops the start naming the file and
// the field. It is read once and kept for the run.
void registerJsonAsset(Engine& engine, const std::filesystem::path& root, const std::string& name) {
    // The name is both path and key: "VHXAssets/VHX_Settings" is read from a subfolder of the root
    // and registered under that same string.
    std::filesystem::path file = root / (name + ".json");
    nlohmann::json j = readJsonFile(file);
    std::shared_ptr<Asset> asset;
    // The conversion sees only parsed JSON, so the file's path is put in front of its message
    // here.
    try {
        asset = vehicleAssetFromJson(j);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
    // The captured shared pointer keeps the asset alive, and each call returns the same object.
    engine.resources().registerAsset(name, [asset] { return asset; });
}

// The save's factory tables from the catalogue's rows.
void registerFactoryTables(Engine& engine, const std::vector<CarEntry>& cars, std::size_t rimCount,
                           const std::filesystem::path& file) {
    auto tables = std::make_shared<FactoryTables>();
    for (const CarEntry& car : cars) {
        // With 5 rim models, indexes 0 to 4 pass; a negative one would wrap to a huge value in the
        // cast and be refused too.
        if (static_cast<std::size_t>(car.look.rims) >= rimCount) {
            throw std::runtime_error(file.string() + ": " + car.code + ".look: field 'rims' must be below " +
                                     std::to_string(rimCount) + ", the number of rim models");
        }
        // A car with factoryTurbo 0 gets no turbo row, but each car gets a look row.
        if (car.factoryTurbo > 0) tables->turbos.push_back({car.code, std::to_string(car.factoryTurbo)});
        tables->looks.push_back({car.code, std::to_string(car.look.paintType), std::to_string(car.look.rimsPaintType),
                                 car.look.bodyColor, car.look.rimsColor, std::to_string(car.look.rims)});
    }
    engine.resources().registerAsset(kFactoryTablesAsset, [tables] { return tables; });
}

}  // namespace

std::filesystem::path defaultDataRoot() {
    // An installed game: <prefix>/bin/countersteer reads <prefix>/share/countersteer/data.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The first parent_path drops the program's name, the second drops bin, leaving the
        // prefix.
        const std::filesystem::path installed = exe.parent_path().parent_path() / COUNTERSTEER_INSTALLED_DATA;
        // cars.json marks a real data folder; with ec passed, a failed check counts as absent
        // instead of throwing.
        if (std::filesystem::exists(installed / "cars.json", ec)) return installed;
    }
    // A build tree: the sources' data/.
    return COUNTERSTEER_DATA_ROOT;
}

void registerContent(Engine& engine, const std::filesystem::path& dataRoot) {
    registerJsonAsset(engine, dataRoot, "VHXAssets/VHX_Settings");
    registerJsonAsset(engine, dataRoot, "VHXAssets/VHX_GroundMaterials");
    auto cars = loadCarCatalogue(dataRoot / "cars.json");
    auto rims = loadRimCatalogue(dataRoot / "rims.json");
    registerFactoryTables(engine, cars, rims.size(), dataRoot / "cars.json");
    registerCarTemplates(engine, cars, rims);
    registerSkidmarkTemplate(engine, "VHXAssets/VHX_Skidmarks");
    registerSurfaceEffects(engine);
    // links.json is optional: without it, or without a key, the address stays empty and the
    // options panel leaves out that store's button.
    StoreLinks links;
    if (std::filesystem::exists(dataRoot / "links.json")) {
        nlohmann::json j = readJsonFile(dataRoot / "links.json");
        links.playMarket = j.value("playMarketAddress", "");
        links.appStore = j.value("appStoreAddress", "");
    }
    // With ec passed, a missing tracks folder gives an empty loop rather than an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dataRoot / "tracks", ec)) {
        if (entry.path().extension() == ".json") registerTrack(engine, entry.path());
    }
    registerScenes(engine, cars, rims, links, loadTrackCatalogue(dataRoot / "tracks.json"));
}

}  // namespace cs
