#pragma once
// The desktop's channel information: data/channel.json, the answer the
// desktop host gives to a channel request. Read and checked when the host is
// made, so a bad file stops the start with the file and the field named.

#include <filesystem>
#include <string>

namespace cs::bridge {

// The file's JSON object as compact text. Throws std::runtime_error naming
// the file and the field when it cannot be read, is not a JSON object, has a
// key the channel information does not know, a value of the wrong type, or a
// channel or platform name that does not exist.
std::string loadChannelFile(const std::filesystem::path& file);

}  // namespace cs::bridge
