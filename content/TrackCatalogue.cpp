/*
 * Loads the track selection's cards and checks each against the code and texts it depends on. A
 * card's name is looked up in a fixed table of ToTracks handlers, the handler is tried out to see
 * which scene it chooses, and the two game texts must exist. The first mismatch throws, so a
 * returned list is complete and in file order.
 */
#include "content/TrackCatalogue.h"

#include "content/JsonFile.h"
#include "garage/ToTracks.h"
#include "localisation/GameTexts.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

namespace cs {

namespace {

// Ties a card name to a ToTracks method; a new track needs a row in the table below.
struct Handler {
    const char* name;
    void (ToTracks::*pick)();
};

// The track launcher's handlers, by the names the track buttons bind.
constexpr Handler kHandlers[] = {
    {"Waterfront", &ToTracks::Waterfront}, {"Docks", &ToTracks::Docks},   {"Mountains", &ToTracks::Mountains},
    {"Vladi", &ToTracks::Vladi},           {"Green_Track", &ToTracks::Green_Track},
    {"Green_Track2", &ToTracks::Green_Track2}, {"City", &ToTracks::City}, {"DriftTrack", &ToTracks::DriftTrack},
    {"Duster", &ToTracks::Duster},         {"Ebisu", &ToTracks::Ebisu},
};

}  // namespace

std::vector<TrackCard> loadTrackCatalogue(const std::filesystem::path& file) {
    const nlohmann::json j = readJsonFile(file);
    const std::string f = file.string();
    if (!j.is_object() || !j.contains("tracks") || !j["tracks"].is_array()) {
        throw std::runtime_error(f + ": tracks must be an array of cards");
    }
    std::vector<TrackCard> cards;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < j["tracks"].size(); ++i) {
        const auto& c = j["tracks"][i];
        const std::string at = f + ": tracks[" + std::to_string(i) + "]";
        if (!c.is_object()) throw std::runtime_error(at + " must be an object");
        // Requires a non-empty string and names the key in the error.
        auto text = [&](const char* key) {
            if (!c.contains(key) || !c[key].is_string() || c[key].get<std::string>().empty()) {
                throw std::runtime_error(at + "." + key + " must be a text");
            }
            return c[key].get<std::string>();
        };
        TrackCard card;
        card.card = text("card");
        card.scene = text("scene");
        for (const Handler& h : kHandlers) {
            if (card.card == h.name) card.pick = h.pick;
        }
        if (!card.pick) throw std::runtime_error(at + ".card names no track button handler: '" + card.card + "'");
        // The handler runs on a throwaway launcher, and the scene name it leaves in currTrack is
        // compared with the file's.
        ToTracks probe;
        (probe.*card.pick)();
        if (probe.currTrack != card.scene) {
            throw std::runtime_error(at + ".scene must be '" + probe.currTrack + "', the scene its handler chooses");
        }
        try {
            // The results are dropped; the calls are made for the out_of_range thrown when a key
            // is missing.
            gameText("track." + card.card);
            gameText("trackInfo." + card.card);
        } catch (const std::out_of_range&) {
            throw std::runtime_error(at + ".card has no texts \"track." + card.card + "\" and \"trackInfo." + card.card +
                                     "\" in the game's text table");
        }
        if (!seen.insert(card.card).second) throw std::runtime_error(at + ".card repeats '" + card.card + "'");
        cards.push_back(card);
    }
    // With repeats refused and ten handlers in the table, exactly ten cards means each handler has
    // one.
    if (cards.size() != 10) throw std::runtime_error(f + ": tracks must list the ten track cards");
    return cards;
}

}  // namespace cs
