#include "content/JsonFile.h"

#include <fstream>
#include <stdexcept>

namespace cs {

nlohmann::json readJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    try {
        return nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        // A syntax error, or a number too large for a double (out_of_range 406).
        throw std::runtime_error(file.string() + ": not valid JSON: " + e.what());
    }
}

}  // namespace cs
