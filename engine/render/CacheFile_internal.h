#pragma once
// What the render cache's files share: a 64-bit FNV-1a checksum and raw reads
// and writes of fixed-size values.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string_view>

namespace cs::cachefile {

inline constexpr uint64_t kFnvOffset = 14695981039346656037ull;

inline uint64_t fnv1a(uint64_t h, std::string_view bytes) {
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Reads exactly sizeof(T) bytes.
template <typename T>
bool readValue(std::istream& in, T& v) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof(T)));
}

template <typename T>
void writeValue(std::ostream& out, const T& v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof(T));
}

}  // namespace cs::cachefile
