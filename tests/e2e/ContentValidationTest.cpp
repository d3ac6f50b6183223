// Content is checked when the game starts: a wrong type, a number that is
// not finite or of the wrong kind, a missing field, in any content file,
// stops the start with the file, the entry and the field named.

#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>

namespace cs {
namespace {

namespace fs = std::filesystem;

// Breaks one value at a time in a private copy of the game's data tree and expects registerContent
// to refuse it. Each row copies the tree afresh, edits one JSON file in place and writes it back,
// then registers the content with a new engine. Because the copy is renewed, the only breakage in
// play is the row's own. The exception text must hold every string in the row's named list, in
// whatever order they appear.
TEST(ContentValidationTest, BrokenFilesStopTheStartNamingFileEntryAndField) {
    struct Row {
        const char* file;                                  // under data/
        std::function<void(nlohmann::json&)> edit;
        std::vector<std::string> named;                    // all in the message
    };
    // 1e300 is an ordinary finite double and valid JSON, but it lies far beyond the largest float
    // (about 3.4e38). Those rows therefore test the range of a number, while "fast" and true test
    // its type.
    const std::vector<Row> rows = {
        {"VHXAssets/VHX_Settings.json", [](auto& j) { j["fixedTimeStep"] = "fast"; }, {"VHX_Settings.json", "fixedTimeStep"}},
        {"VHXAssets/VHX_Settings.json", [](auto& j) { j["fixedTimeStep"] = true; }, {"VHX_Settings.json", "fixedTimeStep", "a number"}},
        {"VHXAssets/VHX_Settings.json", [](auto& j) { j["maxAngularVelocity"] = 1e300; }, {"maxAngularVelocity", "finite"}},
        {"VHXAssets/VHX_Settings.json", [](auto& j) { j["useAutomaticGear"] = 1; }, {"useAutomaticGear", "true or false"}},
        {"VHXAssets/VHX_GroundMaterials.json", [](auto& j) { j["frictions"][0]["slip"] = "x"; },
         {"VHX_GroundMaterials.json", "frictions[0]", "slip"}},
        {"VHXAssets/VHX_GroundMaterials.json", [](auto& j) { j["frictions"] = 5; }, {"VHX_GroundMaterials.json", "frictions"}},
        {"tracks/TestTrack.json", [](auto& j) { j["blocks"][1]["wall"] = "yes"; }, {"TestTrack.json", "blocks[1]", "wall"}},
        {"tracks/TestTrack.json", [](auto& j) { j["surfaces"]["Asphalt"]["friction"] = "high"; },
         {"TestTrack.json", "surfaces.Asphalt", "friction"}},
        {"tracks/TestTrack.json", [](auto& j) { j["blocks"][0]["position"][1] = 1e300; },
         {"TestTrack.json", "blocks[0]", "position"}},
        {"tracks/TestTrack.json", [](auto& j) { j["blocks"] = "many"; }, {"TestTrack.json", "blocks", "array"}},
        {"tracks/TestTrack.json", [](auto& j) { j["spawn"] = 3; }, {"TestTrack.json", "spawn"}},
        {"cars.json", [](auto& j) { j["cars"][0]["price"] = true; }, {"cars.json", "cars[0]", "price", "whole number"}},
        {"cars.json", [](auto& j) { j["cars"][0]["price"] = 1.5; }, {"cars.json", "price", "whole number"}},
        {"cars.json", [](auto& j) { j["cars"][0]["mass"] = 1e300; }, {"cars.json", "mass", "finite"}},
    };
    // The process id keeps test programs running at the same time out of each other's copy.
    const fs::path root = fs::temp_directory_path() / ("cs-content-" + std::to_string(::getpid()));
    for (const Row& row : rows) {
        // Several rows edit the same file, so the trace adds the last expected string to tell them
        // apart, as in "cars.json -> finite".
        SCOPED_TRACE(std::string(row.file) + " -> " + row.named.back());
        // The old tree has to go first: fs::copy without an overwrite option fails on a file that
        // already exists.
        fs::remove_all(root);
        fs::copy(defaultDataRoot(), root, fs::copy_options::recursive);
        nlohmann::json j;
        // The unnamed streams close at the end of their own statement. The file is thus free to be
        // truncated two lines on, and fully written before registerContent reads it.
        std::ifstream(root / row.file) >> j;
        row.edit(j);
        std::ofstream(root / row.file, std::ios::trunc) << j.dump();
        Engine engine;
        engine.log().consoleEnabled = false;
        auto prefs = makeMemoryPreferences();
        engine.setPreferences(prefs.get());
        try {
            // Getting past this call means nothing was thrown. ADD_FAILURE records that without
            // leaving the test, so the remaining rows still run.
            registerContent(engine, root);
            ADD_FAILURE() << "the broken file was accepted";
        } catch (const std::exception& e) {
            for (const std::string& part : row.named) EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace cs
