/*
 * Turns sample buffers into numbers a test can compare. The pitch and band measurements both go
 * through spectrum, where bin i stands for i * sampleRate / n Hz, while rms works on the samples
 * directly. readWav supplies left and right channels as float vectors that can be passed to any of
 * them. Transform lengths must be powers of two, because the FFT halves and doubles its way
 * through the buffer.
 */
#pragma once
// Measuring rendered sound in tests: a spectrum, the pitch of a harmonic
// tone, band energy and RMS, and reading back the game's WAV files.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace cs::testing {

// Magnitude spectrum of the first `n` (a power of two) samples, Hann window.
inline std::vector<float> spectrum(const std::vector<float>& mono, std::size_t start, std::size_t n) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
        // The window falls to zero at both ends, which limits leakage between bins. Positions past
        // the end of the sound count as silence, so a short clip is padded.
        a[i] = start + i < mono.size() ? w * mono[start + i] : 0.0;
    }
    // Puts the input in bit-reversed order, as the in-place passes below need. j counts up with
    // its carry running down from the top bit: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping
    // only when i < j keeps a pair from being swapped back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                // u and v are copies, since the next line overwrites a[i + k] before the
                // difference is stored.
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    // For real input the upper half mirrors the lower, so it is dropped. Magnitudes are not
    // divided by n, so compare them only between spectra of equal length.
    std::vector<float> mag(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) mag[i] = static_cast<float>(std::abs(a[i]));
    return mag;
}

// Takes the larger of the two bins around hz, so a peak between bins is not missed: with 2.5 Hz
// bins, 101 Hz is position 40.4 and reads bins 40 and 41. Frequencies beyond the spectrum give 0,
// so high harmonics simply add nothing to a score.
inline float magnitudeAt(const std::vector<float>& mag, float hz, float binHz) {
    const float b = hz / binHz;
    const std::size_t i = static_cast<std::size_t>(b);
    if (i + 1 >= mag.size()) return 0.0f;
    return std::max(mag[i], mag[i + 1]);
}

// The fundamental of a harmonic sound between lo and hi Hz: the candidate
// whose first five harmonics carry the most energy, refined on its peak bin.
inline float pitchOf(const std::vector<float>& mono, std::size_t start, float sampleRate, float lo = 25.0f,
                     float hi = 800.0f, std::size_t n = 16384) {
    const std::vector<float> mag = spectrum(mono, start, n);
    const float binHz = sampleRate / static_cast<float>(n);
    float best = lo, bestScore = -1.0f;
    for (float f = lo; f <= hi; f += 0.25f) {
        float score = 0.0f;
        // Summing harmonics guards against choosing an octave below: for a 200 Hz tone, candidate
        // 100 meets only the partials at 200 and 400, while 200 meets all five.
        for (int k = 1; k <= 5; ++k) score += magnitudeAt(mag, f * static_cast<float>(k), binHz);
        // Neighbouring candidates often read the same bins and tie; the strict comparison keeps
        // the lowest. Silence scores 0, which beats -1, so lo wins.
        if (score > bestScore) {
            bestScore = score;
            best = f;
        }
    }
    // Parabolic peak of the bin nearest the winner.
    std::size_t b = static_cast<std::size_t>(std::lround(best / binHz));
    // Both neighbours are fixed before the loop starts, so b moves by one bin at most.
    for (std::size_t j : {b - 1, b + 1}) {
        if (j > 0 && j + 1 < mag.size() && mag[j] > mag[b]) b = j;
    }
    if (b == 0 || b + 1 >= mag.size()) return best;
    const float y0 = mag[b - 1], y1 = mag[b], y2 = mag[b + 1];
    const float d = y0 - 2.0f * y1 + y2;
    // Vertex of the parabola through the three bins: magnitudes 2, 4, 3 give d = -3 and an offset
    // of about 0.17 bins towards the larger neighbour. A flat top has d = 0 and stays put.
    const float offset = d != 0.0f ? 0.5f * (y0 - y2) / d : 0.0f;
    return (static_cast<float>(b) + offset) * binHz;
}

inline double rms(const std::vector<float>& x, std::size_t start, std::size_t count) {
    double sum = 0.0;
    std::size_t n = 0;
    // n counts the samples really summed, so a range running past the end is averaged over what
    // exists, and an empty one returns 0.
    for (std::size_t i = start; i < std::min(x.size(), start + count); ++i, ++n) sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

// Energy share of the spectrum between lo and hi Hz (0..1).
inline double bandShare(const std::vector<float>& mono, std::size_t start, float sampleRate, float lo, float hi) {
    const std::size_t n = 4096;
    const std::vector<float> mag = spectrum(mono, start, n);
    const float binHz = sampleRate / static_cast<float>(n);
    // The tiny start value keeps silence from dividing 0 by 0; the share is then 0.
    double in = 0.0, all = 1e-30;
    // Bin 0 is skipped so that a constant offset does not count as energy.
    for (std::size_t i = 1; i < mag.size(); ++i) {
        const double e = double(mag[i]) * mag[i];
        all += e;
        const float hz = static_cast<float>(i) * binHz;
        if (hz >= lo && hz <= hi) in += e;
    }
    return in / all;
}

struct Wav {
    int sampleRate = 0, channels = 0, bits = 0;
    std::vector<float> left, right;
};

// Reads a 16-bit PCM WAV as the game writes it.
inline Wav readWav(const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + file.string());
    // Only the plain 44-byte layout is accepted, with the data chunk directly after a 16-byte
    // format chunk.
    unsigned char h[44];
    if (std::fread(h, 1, 44, f) != 44) {
        std::fclose(f);
        throw std::runtime_error("short header in " + file.string());
    }
    auto u16 = [&](int o) { return static_cast<int>(h[o] | (h[o + 1] << 8)); };
    auto u32 = [&](int o) { return static_cast<uint32_t>(u16(o)) | (static_cast<uint32_t>(u16(o + 2)) << 16); };
    Wav w;
    if (std::string(reinterpret_cast<char*>(h), 4) != "RIFF" || std::string(reinterpret_cast<char*>(h + 8), 8) != "WAVEfmt " ||
        std::string(reinterpret_cast<char*>(h + 36), 4) != "data" || u16(20) != 1) {
        std::fclose(f);
        throw std::runtime_error("not a PCM WAV: " + file.string());
    }
    w.channels = u16(22);
    w.sampleRate = static_cast<int>(u32(24));
    w.bits = u16(34);
    const uint32_t bytes = u32(40);
    // The RIFF size leaves out its own first 8 bytes, so 1000 data bytes must give 1036. Chunks
    // counted after the data are therefore refused.
    if (u32(4) != 36 + bytes) {
        std::fclose(f);
        throw std::runtime_error("RIFF size does not match the data in " + file.string());
    }
    std::vector<int16_t> data(bytes / 2);
    const std::size_t got = std::fread(data.data(), 2, data.size(), f);
    std::fclose(f);
    if (got != data.size()) throw std::runtime_error("data shorter than its header says in " + file.string());
    // Samples are interleaved left, right; an unpaired last one is dropped.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        w.left.push_back(static_cast<float>(data[i]) / 32767.0f);
        w.right.push_back(static_cast<float>(data[i + 1]) / 32767.0f);
    }
    return w;
}

}  // namespace cs::testing
