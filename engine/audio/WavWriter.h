#pragma once
// Writes stereo 16-bit PCM WAV files from float frames in -1..1.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace cs {

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file (replacing one that is there); false with a reason.
    bool open(const std::filesystem::path& file, int sampleRate, std::string* error);
    bool isOpen() const { return file_ != nullptr; }
    // Appends interleaved stereo frames; false once a write has failed.
    bool write(const float* frames, int count);
    // Fills in the sizes and closes; false when the file is incomplete.
    bool close(std::string* error);
    int64_t framesWritten() const { return frames_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    int64_t frames_ = 0;
    bool failed_ = false;
};

}  // namespace cs
