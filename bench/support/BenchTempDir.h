#pragma once
// A fresh directory of its own for one benchmark run (a save, a data folder),
// removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace cs {

class BenchTempDir {
public:
    explicit BenchTempDir(const std::string& what) {
        std::string pattern = (std::filesystem::temp_directory_path() / ("cs-bench-" + what + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a directory like " + pattern);
        path = pattern;
    }
    ~BenchTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    BenchTempDir(const BenchTempDir&) = delete;
    BenchTempDir& operator=(const BenchTempDir&) = delete;

    std::filesystem::path path;
};

}  // namespace cs
