#pragma once
// Reads a content file as JSON; throws std::runtime_error naming the file
// when it cannot be read or is not valid JSON.

#include <nlohmann/json.hpp>

#include <filesystem>

namespace cs {

nlohmann::json readJsonFile(const std::filesystem::path& file);

}  // namespace cs
