#pragma once
// Writes pictures as PNG files (libpng).

#include <cstdint>
#include <filesystem>
#include <string>

namespace cs {

// rgba: width x height pixels, rows from the top. Written as 8-bit RGB.
bool writePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgba, std::string* error);

}  // namespace cs
