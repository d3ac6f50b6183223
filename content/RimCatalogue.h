#pragma once
// The rim models (data/rims.json): for each, its names in both languages,
// its size in inches and the shape its mesh is made from. The index in the
// file is the rim model a save stores ("CURRENTRIMS").

#include "engine/render/RimShapes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace cs {

struct RimModel {
    std::string name;     // English
    std::string chinese;
    int inches = 17;
    RimDesign design;
};

// Reads and checks the file; throws std::runtime_error naming the file and
// the field that is wrong.
std::vector<RimModel> loadRimCatalogue(const std::filesystem::path& file);

}  // namespace cs
