// The ten track cards of the shipped catalogue: each shows its track's map
// once the race panel is open, and starting it loads its scene behind the
// loading screen.

#include "content/TrackCatalogue.h"
#include "engine/ui/Image.h"
#include "engine/ui/Picture.h"
#include "engine/ui/UiSystem.h"
#include "support/GarageFixture.h"

#include <fstream>
#include <unistd.h>

namespace cs::testing {
namespace {

constexpr const char* kStrip = "GarageCanvas/Race/Tracks/Strip";

class TrackCardsTest : public GarageFixture {
protected:
    UiRect rect(const std::string& path) { return engine.findObject(path, true)->getComponent<Widget>()->screenRect(); }
    // Drags the strip by the window's middle until the card is in view, then clicks it.
    void pick(const std::string& card) {
        const std::string path = std::string(kStrip) + "/" + card;
        for (int i = 0; i < 20 && !rect("GarageCanvas/Race/Tracks").contains(rect(path).center()); ++i) {
            const glm::vec2 from = rect("GarageCanvas/Race/Tracks").center();
            const float dx = rect(path).center().x > from.x ? -400.0f : 400.0f;
            Input& in = engine.input();
            in.feedPointerPosition(from);
            frame();
            in.feedPointerButton(PointerButton::Left, true);
            frame();
            for (int k = 1; k <= 10; ++k) {
                in.feedPointerPosition(from + glm::vec2(dx * static_cast<float>(k) / 10.0f, 0.0f));
                frame();
            }
            in.feedPointerButton(PointerButton::Left, false);
            frame();
        }
        click(path);
    }
};

TEST_F(TrackCardsTest, EveryCardShowsItsMapAndStartsItsScene) {
    const auto cards = loadTrackCatalogue(defaultDataRoot() / "tracks.json");
    ASSERT_EQ(cards.size(), 10u);
    for (const TrackCard& c : cards) {
        SCOPED_TRACE(c.card);
        openGarage();
        click("GarageCanvas/Menu/RaceButton");
        const Image* picture =
            engine.findObject(std::string(kStrip) + "/" + c.card + "/Picture", true)->getComponent<Image>();
        ASSERT_NE(picture->picture, nullptr) << "the card shows its track's map";
        EXPECT_EQ(engine.findObject(std::string(kStrip) + "/" + c.card + "/Missing", true), nullptr);
        pick(c.card);
        std::string error;
        ASSERT_TRUE(engine.system<UiSystem>().clickObject(*engine.findObject("GarageCanvas/Race/Start"), &error)) << error;
        EXPECT_TRUE(engine.findObject("GarageCanvas/Loading", true)->activeSelf()) << "the loading screen shows";
        frame();
        EXPECT_EQ(engine.scenes().activeSceneName(), c.scene);
        EXPECT_NE(engine.findObject("SpawnPoint"), nullptr);
    }
}

// A catalogue that names a handler the launcher lacks, or a scene its
// handler does not choose, is refused with the file and the card named.
TEST_F(TrackCardsTest, BadCataloguesAreRefused) {
    const auto dir = std::filesystem::temp_directory_path() / ("cs-cards-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct { const char* body; const char* field; } cases[] = {
        {R"({"tracks": [{"card": "Moon", "scene": "Moon"}]})", "tracks[0].card"},
        {R"({"tracks": [{"card": "Docks", "scene": "Docks"}]})", "tracks[0].scene must be 'Docks_containers'"},
        {R"({"tracks": [{"card": "City"}]})", "tracks[0].scene"},
        {R"({"tracks": {}})", "tracks must be an array"},
    };
    for (const auto& c : cases) {
        const auto file = dir / "tracks.json";
        std::ofstream(file) << c.body;
        try {
            loadTrackCatalogue(file);
            ADD_FAILURE() << c.field << " was accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(file.string()), std::string::npos) << what;
            EXPECT_NE(what.find(c.field), std::string::npos) << what;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace cs
