/*
 * Streams float stereo audio to disk as 16-bit PCM. Opening writes a header that claims zero
 * frames, each write converts and appends samples, and closing goes back to overwrite the header
 * with the real sizes. Until that close the header on disk describes an empty sound, so the
 * destructor closes too.
 */
#include "engine/audio/WavWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace cs {

namespace {

void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v & 0xff);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xff);
}

// The 44-byte header of a stereo 16-bit PCM file of `frames` frames.
void header(unsigned char* h, int sampleRate, int64_t frames) {
    // Capped so that 36 + dataBytes still fits the 32-bit RIFF size field; 100 frames give 400
    // data bytes and a RIFF size of 436.
    const uint32_t dataBytes = static_cast<uint32_t>(std::min<int64_t>(frames * 4, 0xFFFFFFFFll - 36));
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);  // PCM
    put16(h + 22, 2);  // channels
    put32(h + 24, static_cast<uint32_t>(sampleRate));
    put32(h + 28, static_cast<uint32_t>(sampleRate) * 4);
    put16(h + 32, 4);   // bytes per frame
    put16(h + 34, 16);  // bits
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

int sampleRateOf(std::FILE* f) {
    unsigned char h[28];
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(h, 1, sizeof h, f) != sizeof h) return 0;
    return static_cast<int>(h[24] | (h[25] << 8) | (h[26] << 16) | (static_cast<uint32_t>(h[27]) << 24));
}

}  // namespace

WavWriter::~WavWriter() { close(nullptr); }

bool WavWriter::open(const std::filesystem::path& file, int sampleRate, std::string* error) {
    close(nullptr);
    path_ = file;
    frames_ = 0;
    failed_ = false;
    // The "+" makes the file readable as well, which close() needs to fetch the sample rate back
    // from the header.
    file_ = std::fopen(file.c_str(), "w+b");
    if (!file_) {
        if (error) *error = file.string() + ": " + std::strerror(errno);
        return false;
    }
    unsigned char h[44];
    header(h, sampleRate, 0);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) {
        if (error) *error = file.string() + ": " + std::strerror(errno);
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

bool WavWriter::write(const float* frames, int count) {
    if (!file_ || failed_) return false;
    int16_t buffer[1024];
    int done = 0;
    while (done < count) {
        const int n = std::min(count - done, 512);
        for (int i = 0; i < 2 * n; ++i) {
            const float x = std::clamp(frames[2 * done + i], -1.0f, 1.0f);
            // Scaling by 32767 maps -1 and 1 to -32767 and 32767, so full scale fits int16_t on
            // both sides.
            buffer[i] = static_cast<int16_t>(std::lrint(x * 32767.0f));
        }
        if (std::fwrite(buffer, sizeof(int16_t), static_cast<std::size_t>(2 * n), file_) !=
            static_cast<std::size_t>(2 * n)) {
            // The failure sticks: later writes are refused and close() reports the file as
            // incomplete. frames_ counts only calls that were written whole.
            failed_ = true;
            return false;
        }
        done += n;
    }
    frames_ += count;
    return true;
}

bool WavWriter::close(std::string* error) {
    if (!file_) return true;
    bool ok = !failed_;
    const int rate = sampleRateOf(file_);
    unsigned char h[44];
    header(h, rate, frames_);
    // The seek is also required by C stdio between the read in sampleRateOf and this write.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) ok = false;
    if (std::fclose(file_) != 0) ok = false;
    file_ = nullptr;
    if (!ok && error) *error = path_.string() + ": the sound file could not be written completely";
    return ok;
}

}  // namespace cs
