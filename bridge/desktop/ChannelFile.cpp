/*
 * Reads the channel file whole, parses it and checks it key by key, then returns it as text for a
 * later answer to a channel request. A mistake is caught here because
 * ClientIdeMessage::callChannel would stop at the bad key and leave the waiting callback uncalled.
 */
#include "bridge/desktop/ChannelFile.h"

#include "bridge/ChannelObj.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cs::bridge {

std::string loadChannelFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(buffer.str());
    } catch (const nlohmann::json::exception& e) {  // a syntax error, or a number too large for a double
        throw std::runtime_error(file.string() + ": not valid JSON: " + e.what());
    }
    if (!doc.is_object()) throw std::runtime_error(file.string() + ": expected a JSON object");
    // Throws in each case, so the branches below need no return after it.
    auto fail = [&](const std::string& key, const std::string& what) {
        throw std::runtime_error(file.string() + ": \"" + key + "\" " + what);
    };
    // Only keys that are present are checked; none is required, so an empty object passes and
    // comes back as "{}".
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& key = it.key();
        const nlohmann::json& v = it.value();
        if (key == "channelName") {
            // The type test must come first: get<std::string>() on another kind throws the
            // library's own error, without the file and key.
            if (!v.is_string() || !parseChannel(v.get<std::string>())) fail(key, "must name a channel, such as \"other\"");
        } else if (key == "platform") {
            if (!v.is_string() || !parsePlatform(v.get<std::string>())) fail(key, "must name a platform, such as \"Pc\"");
        } else if (key == "mail") {
            if (!v.is_string()) fail(key, "must be a text");
        } else if (key == "moreGames" || key == "ysclBtn" || key == "showMail" || key == "showAdIcon" ||
                   key == "showLogout") {
            if (!v.is_boolean()) fail(key, "must be true or false");
        } else {
            fail(key, "is not a field of the channel information");
        }
    }
    return doc.dump();
}

}  // namespace cs::bridge
