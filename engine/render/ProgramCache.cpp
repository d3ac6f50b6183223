/*
 * Keeps GL program binaries and plain byte blocks as checksummed files in one directory, so a
 * later run can take them from disk. The constructor reads the driver's identity and settles
 * whether caching is on; when it is off, loads come back empty and stores do nothing. Both kinds
 * of data go through readEntry and writeEntry, differing in file extension and in whether the
 * format word is used. A load finds only what was stored under the same name and hash by the same
 * driver.
 */
#include "engine/render/ProgramCache_internal.h"

#include "engine/render/CacheFile_internal.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace cs::gl {

namespace {

namespace fs = std::filesystem;

// Holds a zero byte and no terminator, so it is compared with memcmp over its full size, not as a
// C string.
constexpr char kMagic[8] = {'C', 'S', 'P', 'R', 'O', 'G', '\0', '\1'};
// Bumped whenever the file layout changes.
constexpr uint32_t kLayoutVersion = 1;
// Larger files are not ours.
constexpr uint64_t kMaxBinaryBytes = 64u << 20;

using cachefile::fnv1a;
using cachefile::readValue;
using cachefile::writeValue;

uint64_t checksum(const std::vector<char>& bytes) {
    return fnv1a(cachefile::kFnvOffset, std::string_view(bytes.data(), bytes.size()));
}

std::string glText(GLenum what) {
    // glGetString returns null on an error, and a std::string must not be built from null.
    const auto* s = reinterpret_cast<const char*>(glGetString(what));
    return s ? s : "";
}

// Program names become file names: letters, digits, '-' and '_' only.
std::string fileStem(std::string_view name) {
    std::string s;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_';
        s += plain ? c : '_';
    }
    return s;
}

}  // namespace

uint64_t hashSources(std::string_view name, std::string_view vertex, std::string_view fragment) {
    uint64_t h = fnv1a(cachefile::kFnvOffset, name);
    // A zero byte between the parts keeps their boundaries in the hash: without it "ab" + "c" and
    // "a" + "bc" would hash alike. The explicit length 1 is needed, since a view of "\0" alone
    // would be empty.
    h = fnv1a(h, std::string_view("\0", 1));
    h = fnv1a(h, vertex);
    h = fnv1a(h, std::string_view("\0", 1));
    return fnv1a(h, fragment);
}

ProgramCache::ProgramCache(fs::path dir, std::function<void(const std::string&)> warn)
    : dir_(std::move(dir)), warn_(std::move(warn)) {
    driver_ = glText(GL_VENDOR) + "\n" + glText(GL_RENDERER) + "\n" + glText(GL_VERSION) + "\n" +
              glText(GL_SHADING_LANGUAGE_VERSION);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    enabled_ = !dir_.empty() && formats > 0;
    // An empty directory turns the cache off silently; only a directory that was asked for and
    // cannot be used earns a warning.
    if (!dir_.empty() && formats <= 0) warnOnce("Shader cache off: the GL driver cannot hand out program binaries");
    if (enabled_) {
        std::error_code ec;
        fs::create_directories(dir_, ec);
        if (ec) {
            warnOnce("Shader cache off: " + dir_.string() + " cannot be made: " + ec.message());
            enabled_ = false;
        }
    }
}

void ProgramCache::warnOnce(const std::string& line) {
    if (warned_ || !warn_) return;
    warned_ = true;
    warn_(line);
}

fs::path ProgramCache::fileFor(std::string_view name, uint64_t sourceHash) const {
    char hex[17];
    // Zero-padded to 16 digits plus the terminator: 0x2a gives 000000000000002a. The fixed width
    // is what lets writeEntry tell names apart by length.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(sourceHash));
    return dir_ / (fileStem(name) + "-" + hex + ".bin");
}

fs::path ProgramCache::bytesFileFor(std::string_view name, uint64_t sourceHash) const {
    fs::path file = fileFor(name, sourceHash);
    file.replace_extension(".dat");
    return file;
}

bool ProgramCache::readEntry(const fs::path& file, uint64_t sourceHash, uint32_t& format, std::vector<char>& bytes,
                             bool& present) const {
    std::ifstream in(file, std::ios::binary);
    // Set before any check, so the callers can count a file that exists but fails them as refused,
    // and a missing one as a plain miss.
    present = static_cast<bool>(in);
    if (!in) return false;  // not cached yet
    char magic[sizeof kMagic];
    uint32_t layout = 0, driverLength = 0;
    uint64_t hash = 0, length = 0, sum = 0;
    std::string driver;
    // Each && stops at the first mismatch, so later fields are read only from a file of this
    // layout. The driver's length is compared before the string is resized, which keeps a damaged
    // length from causing a huge allocation.
    bool ok = in.read(magic, sizeof magic) && std::memcmp(magic, kMagic, sizeof kMagic) == 0 &&
              readValue(in, layout) && layout == kLayoutVersion && readValue(in, driverLength) &&
              driverLength == driver_.size();
    if (ok) {
        driver.resize(driverLength);
        ok = in.read(driver.data(), driverLength) && driver == driver_ && readValue(in, hash) && hash == sourceHash &&
             readValue(in, format) && readValue(in, length) && length > 0 && length <= kMaxBinaryBytes &&
             readValue(in, sum);
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(length));
        // The peek for end of file rejects trailing bytes, so the file must hold exactly the
        // stated length.
        ok = in.read(bytes.data(), static_cast<std::streamsize>(length)) && in.peek() == std::char_traits<char>::eof() &&
             checksum(bytes) == sum;
    }
    return ok;
}

bool ProgramCache::writeEntry(const fs::path& file, std::string_view name, uint64_t sourceHash, uint32_t format,
                              const std::vector<char>& bytes) {
    // The process id keeps two running processes from writing the same temporary file. It sits
    // beside the target, so the rename stays within one directory.
    const fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The fields must keep the order in which readEntry reads them.
        out.write(kMagic, sizeof kMagic);
        writeValue(out, kLayoutVersion);
        writeValue(out, static_cast<uint32_t>(driver_.size()));
        out.write(driver_.data(), static_cast<std::streamsize>(driver_.size()));
        writeValue(out, sourceHash);
        writeValue(out, format);
        writeValue(out, static_cast<uint64_t>(bytes.size()));
        writeValue(out, checksum(bytes));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered data out so that a late write error shows in the stream's state below;
        // the block then closes the file before the rename.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            warnOnce("Shader cache: " + temp.string() + " cannot be written");
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        warnOnce("Shader cache: " + file.string() + " cannot be written: " + ec.message());
        return false;
    }
    // This name's files for other sources (an older build) go.
    const std::string prefix = fileStem(name) + "-";
    const std::string keep = file.filename().string();
    const std::string extension = file.extension().string();
    for (const fs::directory_entry& e : fs::directory_iterator(dir_, ec)) {
        const std::string n = e.path().filename().string();
        // Equal length keeps a longer name that shares the prefix: for "sky", sky-<16 digits>.bin
        // has 24 characters, while sky-blur-<16 digits>.bin has 29. The extension test spares the
        // .dat files when a .bin is written, and the reverse.
        if (n != keep && n.size() == keep.size() && n.compare(0, prefix.size(), prefix) == 0 &&
            n.ends_with(extension)) {
            fs::remove(e.path(), ec);
        }
    }
    return true;
}

GLuint ProgramCache::load(std::string_view name, uint64_t sourceHash) {
    if (!enabled_) return 0;
    uint32_t format = 0;
    std::vector<char> binary;
    bool present = false;
    if (!readEntry(fileFor(name, sourceHash), sourceHash, format, binary, present)) {
        if (present) ++counts.refused;
        return 0;
    }
    GLuint program = glCreateProgram();
    glProgramBinary(program, format, binary.data(), static_cast<GLsizei>(binary.size()));
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    while (glGetError() != GL_NO_ERROR) {
        linked = GL_FALSE;  // an unknown format is an error, not a failed link
    }
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        ++counts.refused;
        return 0;
    }
    ++counts.loaded;
    return program;
}

void ProgramCache::store(std::string_view name, uint64_t sourceHash, GLuint program) {
    if (!enabled_) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // No length means the driver has no binary to give for this program, so nothing is stored.
    if (length <= 0) return;
    std::vector<char> binary(static_cast<std::size_t>(length));
    GLenum format = 0;
    GLsizei got = 0;
    glGetProgramBinary(program, length, &got, &format, binary.data());
    if (glGetError() != GL_NO_ERROR || got <= 0) return;
    // The driver may return fewer bytes than it announced; only those written are kept.
    binary.resize(static_cast<std::size_t>(got));
    if (writeEntry(fileFor(name, sourceHash), name, sourceHash, static_cast<uint32_t>(format), binary)) {
        ++counts.written;
    }
}

std::vector<char> ProgramCache::loadBytes(std::string_view name, uint64_t sourceHash) {
    std::vector<char> bytes;
    if (!enabled_) return bytes;
    uint32_t format = 0;
    bool present = false;
    if (!readEntry(bytesFileFor(name, sourceHash), sourceHash, format, bytes, present)) {
        if (present) ++bytesCounts.refused;
        // A failed read can leave bytes filled, for instance when the checksum differs, and an
        // empty result is how the caller learns of a miss.
        bytes.clear();
        return bytes;
    }
    ++bytesCounts.loaded;
    return bytes;
}

void ProgramCache::storeBytes(std::string_view name, uint64_t sourceHash, const std::vector<char>& bytes) {
    // Empty data is not written because readEntry refuses a length of 0. The format word is 0
    // here, as loadBytes ignores it.
    if (!enabled_ || bytes.empty()) return;
    if (writeEntry(bytesFileFor(name, sourceHash), name, sourceHash, 0, bytes)) ++bytesCounts.written;
}

}  // namespace cs::gl
