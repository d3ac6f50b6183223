#pragma once
// The track catalogue (data/tracks.json): the cards of the track selection
// in strip order, each with its track button's handler and the scene it
// starts. A card's name and line of text are the game texts "track." and
// "trackInfo." + its card name.

#include <filesystem>
#include <string>
#include <vector>

namespace cs {

class ToTracks;

struct TrackCard {
    std::string card;   // the card's object name and the ToTracks handler it calls ("Docks")
    std::string scene;  // the scene that handler chooses ("Docks_containers")
    void (ToTracks::*pick)() = nullptr;
};

// Reads and checks the catalogue; throws std::runtime_error naming the file
// and the field (an unknown handler, a scene its handler does not choose, a
// card without its texts).
std::vector<TrackCard> loadTrackCatalogue(const std::filesystem::path& file);

}  // namespace cs
