#pragma once
// A track card's picture, drawn by the game from the track's own data: a map
// seen from above with the ground and its relief, water, roads with kerbs
// and lines, barriers, buildings and containers with their shadows, trees,
// and the spawn as an arrow. Made once per run when first asked for.

#include "content/TrackFile.h"
#include "engine/ui/Picture.h"

#include <memory>
#include <string>

namespace cs {

class Engine;

inline constexpr int kTrackPictureWidth = 400;
inline constexpr int kTrackPictureHeight = 240;

// Draws the picture of a track.
std::shared_ptr<Picture> drawTrackPicture(const TrackData& track, int width = kTrackPictureWidth,
                                          int height = kTrackPictureHeight);

// Registers the asset "TrackPictures/<scene>", drawn on first load.
void registerTrackPicture(Engine& engine, std::shared_ptr<const TrackData> track);
// The picture of a registered track scene, or null.
std::shared_ptr<Picture> trackPicture(Engine& engine, const std::string& scene);

}  // namespace cs
