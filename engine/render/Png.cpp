/*
 * Drops the alpha of RGBA pixels into a tightly packed RGB copy and writes that with libpng's
 * simplified API, reporting failure through the return value.
 */
#include "engine/render/Png_internal.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace cs {

bool writePng(const std::filesystem::path& file, int width, int height, const uint8_t* rgba, std::string* error) {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height); i < n; ++i) {
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // The stride counts components, so width * 3 means rows without padding; being positive, it
    // puts the first row at the top.
    if (!png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), width * 3, nullptr)) {
        if (error) *error = image.message[0] ? image.message : "libpng could not write the file";
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace cs
