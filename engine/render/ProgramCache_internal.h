#pragma once
// Linked shader programs kept on disk between runs (GL_ARB_get_program_binary),
// so that a start compiles only what changed. One file per program in the
// cache directory, named by the program and a hash of its sources, holding
// the driver it was made by (vendor, renderer, GL and GLSL versions), the
// source hash and a checksum of the binary. A file that is missing, made by
// another driver or other sources, damaged, or refused by the driver is
// ignored: the program is compiled from its sources and the file rewritten.
// Pictures the driver drew (the baked sky) are kept the same way, as bytes.

#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cs::gl {

// FNV-1a, 64 bits: names a program's sources.
uint64_t hashSources(std::string_view name, std::string_view vertex, std::string_view fragment);

class ProgramCache {
public:
    // An empty directory keeps nothing (every program is compiled). The GL
    // context must be current: the driver's identity is read here.
    explicit ProgramCache(std::filesystem::path dir, std::function<void(const std::string&)> warn = {});

    bool enabled() const { return enabled_; }
    const std::filesystem::path& directory() const { return dir_; }
    const std::string& driver() const { return driver_; }

    // A linked program made from the cached binary, or 0 (nothing usable
    // cached; the caller compiles).
    GLuint load(std::string_view name, uint64_t sourceHash);
    // Writes the linked program's binary (atomically: a temporary file
    // renamed into place) and removes this program's files of other sources.
    void store(std::string_view name, uint64_t sourceHash, GLuint program);
    // The file a program is kept in.
    std::filesystem::path fileFor(std::string_view name, uint64_t sourceHash) const;

    // Bytes the driver made from these sources (a picture it drew), kept
    // under `name` like a program; empty when none are kept. Counted apart
    // from the programs.
    std::vector<char> loadBytes(std::string_view name, uint64_t sourceHash);
    void storeBytes(std::string_view name, uint64_t sourceHash, const std::vector<char>& bytes);
    std::filesystem::path bytesFileFor(std::string_view name, uint64_t sourceHash) const;

    struct Counts {
        int loaded = 0;    // programs made from the cache
        int compiled = 0;  // programs compiled from sources (nothing usable cached)
        int refused = 0;   // cache files present but stale, damaged or refused by the driver
        int written = 0;
    };
    Counts counts;
    Counts bytesCounts;  // the same for loadBytes and storeBytes (compiled: not used)

private:
    void warnOnce(const std::string& line);
    // A file's format word and contents, when it is ours, for this driver
    // and these sources, and whole; `present` says whether there was a file.
    bool readEntry(const std::filesystem::path& file, uint64_t sourceHash, uint32_t& format, std::vector<char>& bytes,
                   bool& present) const;
    // Written whole or not at all; the same name's files of other sources go.
    bool writeEntry(const std::filesystem::path& file, std::string_view name, uint64_t sourceHash, uint32_t format,
                    const std::vector<char>& bytes);

    std::filesystem::path dir_;
    std::function<void(const std::string&)> warn_;
    std::string driver_;
    bool enabled_ = false;
    bool warned_ = false;
};

}  // namespace cs::gl
