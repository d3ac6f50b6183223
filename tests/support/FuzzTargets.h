#pragma once
// The fuzzed readers: content files, scripts, options and stored values.
// Each takes any bytes. A reader may refuse its input only with a
// std::runtime_error naming what is wrong; anything else escaping (a JSON
// library error without the file and field, std::out_of_range, a crash) is a
// finding. The stored-value target also checks that a repaired save can be
// read. Used by the libFuzzer programs in fuzz/ and by the corpus replay
// test that ./test runs.

#include "app/Options.h"
#include "app/Script.h"
#include "content/CarCatalogue.h"
#include "content/Content.h"
#include "content/TrackFile.h"
#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "store/PlayerValues.h"
#include "store/SaveRepair.h"
#include "vehicle/VHX_Settings.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace cs::fuzz {

inline std::string text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Writes the bytes to a file of this process, for readers that take a path.
inline std::filesystem::path asFile(const std::string& bytes, const char* name) {
    const auto path = std::filesystem::temp_directory_path() / ("cs-fuzz-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

inline int script(const uint8_t* data, size_t size) {
    try {
        parseScript(text(data, size), "fuzz.json");
    } catch (const std::runtime_error&) {
    }
    return 0;
}

// One option or value per line.
inline int options(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string line;
    for (char c : text(data, size)) {
        if (c == '\n') {
            args.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) args.push_back(line);
    const LaunchOptionsResult r = parseOptions(args);
    if (r.error.empty() && r.options.seconds && !(*r.options.seconds > 0.0 && *r.options.seconds <= 1e6)) {
        finding("--seconds accepted outside its limits");
    }
    if (r.error.empty() && !r.options.dataDir.empty() && r.options.dataDir.string().empty()) finding("empty data dir");
    return 0;
}

inline int vehicleAsset(const uint8_t* data, size_t size) {
    nlohmann::json j = nlohmann::json::parse(text(data, size), nullptr, false);
    if (j.is_discarded()) return 0;
    try {
        vehicleAssetFromJson(j);
    } catch (const std::runtime_error&) {
    }
    return 0;
}

inline int track(const uint8_t* data, size_t size) {
    const auto file = asFile(text(data, size), "track.json");
    try {
        readTrackFile(file);
    } catch (const std::runtime_error&) {
    }
    return 0;
}

inline int catalogue(const uint8_t* data, size_t size) {
    const auto file = asFile(text(data, size), "cars.json");
    try {
        loadCarCatalogue(file);
    } catch (const std::runtime_error&) {
    }
    return 0;
}

// Lines are stored, scrambled where they can be, as money, the current car
// and the AE86's values; the repair must leave a save whose money and
// current car can be read and whose current car is owned.
inline int storedValues(const uint8_t* data, size_t size) {
    Engine engine;
    engine.log().consoleEnabled = false;
    auto prefs = makeMemoryPreferences();
    engine.setPreferences(prefs.get());
    prefs->setString("havefile", "true");
    const char* keys[] = {"PLAYERMONEY", "CURRENTCAR", "AE86_ISBOUGHT", "AE86_ENGINE", "AE86_BODYCOLOR", "S15_ISBOUGHT"};
    std::size_t k = 0;
    std::string line;
    auto store = [&](const std::string& value) {
        if (k >= std::size(keys)) return;
        const std::string key = PlayerValues::scramble(keys[k++]);
        // Odd lines go in as written (maybe foreign characters), even ones scrambled.
        try {
            prefs->setString(key, (k % 2) ? value : PlayerValues::scramble(value));
        } catch (const MissingEntryError&) {
            prefs->setString(key, value);
        }
    };
    for (char c : text(data, size)) {
        if (c == '\n') {
            store(line);
            line.clear();
        } else {
            line += c;
        }
    }
    store(line);
    repairSave({"AE86", "S15"});
    try {
        parseDecimal(PlayerValues::getValue("PLAYERMONEY"));
        const std::string car = PlayerValues::getValue("CURRENTCAR");
        if (car != "AE86" && car != "S15") finding("the current car is not one of the showroom's");
        if (!PlayerValues::isCarBought(car)) finding("the current car is not owned");
        parseDecimal(PlayerValues::getValue("AE86_ENGINE"));
    } catch (const std::runtime_error& e) {
        finding(e.what());
    }
    return 0;
}

}  // namespace cs::fuzz
