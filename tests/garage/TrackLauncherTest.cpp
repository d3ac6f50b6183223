// The track selection: the strip of track cards dragged in its window, the
// picks and the start button, by clicks and drags as a player makes them.

#include "engine/prefs/Preferences.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"
#include "garage/ToTracks.h"
#include "garage/TrackSelectListView.h"
#include "support/GarageFixture.h"

namespace cs::testing {
namespace {

constexpr const char* kStrip = "GarageCanvas/Race/Tracks/Strip";

class TrackLauncherTest : public GarageFixture {
protected:
    void SetUp() override {
        for (const char* name : {"Waterfront", "City", "Docks_containers"}) {
            engine.scenes().registerScene(name, [](Scene&) {});
        }
        openRace();
    }
    void openRace() {
        openGarage();
        click("GarageCanvas/Menu/RaceButton");
    }

    Widget& widget(const std::string& path) {
        SceneObject* o = engine.findObject(path, true);
        if (!o || !o->getComponent<Widget>()) throw std::runtime_error("no widget at " + path);
        return *o->getComponent<Widget>();
    }
    UiRect window() { return widget("GarageCanvas/Race/Tracks").screenRect(); }
    UiRect card(const std::string& name) { return widget(std::string(kStrip) + "/" + name).screenRect(); }
    TrackSelectListView& strip() { return *engine.findObject(kStrip)->getComponent<TrackSelectListView>(); }
    std::string chosenTrack() { return engine.findObjectOfType<ToTracks>()->currTrack; }
    bool clickable(const std::string& name, std::string* error = nullptr) {
        return engine.system<UiSystem>().clickObject(*engine.findObject(std::string(kStrip) + "/" + name), error);
    }

    // Presses the mouse at a screen point, moves it by dx pixels over ten
    // frames and lets go.
    void mouseDrag(glm::vec2 from, float dx) {
        Input& in = engine.input();
        in.feedPointerPosition(from);
        frame();
        in.feedPointerButton(PointerButton::Left, true);
        frame();
        for (int i = 1; i <= 10; ++i) {
            in.feedPointerPosition(from + glm::vec2(dx * static_cast<float>(i) / 10.0f, 0.0f));
            frame();
        }
        in.feedPointerButton(PointerButton::Left, false);
        frame();
    }
    // The same with one finger.
    void touchDrag(glm::vec2 from, float dx) {
        Input& in = engine.input();
        in.feedTouches({Touch{0, from, {}, TouchPhase::Began}});
        frame();
        glm::vec2 p = from;
        for (int i = 0; i < 10; ++i) {
            p.x += dx / 10.0f;
            in.feedTouches({Touch{0, p, {dx / 10.0f, 0.0f}, TouchPhase::Moved}});
            frame();
        }
        in.feedTouches({Touch{0, p, {}, TouchPhase::Ended}});
        frame();
        in.feedTouches({});
        frame();
    }
    // Drags the strip by the window's middle until the card's centre is in the window.
    void bringIntoView(const std::string& name) {
        for (int i = 0; i < 20 && !window().contains(card(name).center()); ++i) {
            mouseDrag(window().center(), card(name).center().x > window().center().x ? -400.0f : 400.0f);
        }
    }
    void pick(const std::string& name) {
        bringIntoView(name);
        click(std::string(kStrip) + "/" + name);
    }
};

TEST_F(TrackLauncherTest, StartLoadsTheLastTrackPressed) {
    struct Case { std::vector<const char*> cards; const char* scene; };
    const Case cases[] = {
        {{"Waterfront", "City"}, "City"},
        {{"Docks"}, "Docks_containers"},
    };
    for (const Case& c : cases) {
        if (engine.scenes().activeSceneName() != kGarageScene) openRace();
        store.setInt("MULT", 7);
        for (const char* name : c.cards) pick(name);
        click("GarageCanvas/Race/Start");
        EXPECT_EQ(engine.scenes().activeSceneName(), c.scene);
        EXPECT_EQ(store.getInt("MULT", 0), 1);
    }
}

// Start keeps the garage and says why when no track is chosen; the
// launcher itself still refuses an empty name.
TEST_F(TrackLauncherTest, StartWithoutATrackSaysWhyAndKeepsTheGarage) {
    LogCapture log(engine.log());
    TextLabel& chosen = *engine.findObject("GarageCanvas/Race/Chosen")->getComponent<TextLabel>();
    click("GarageCanvas/Race/Start");
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
    EXPECT_EQ(chosen.text(), "CHOOSE A TRACK FIRST");
    EXPECT_FALSE(engine.findObject("GarageCanvas/Loading", true)->activeSelf()) << "nothing is loading";
    EXPECT_FALSE(log.contains("", LogLevel::Error));

    ToTracks& launcher = *engine.findObjectOfType<ToTracks>();
    launcher.currTrack.clear();
    launcher.runWithNoX();
    frame();
    EXPECT_EQ(engine.scenes().activeSceneName(), kGarageScene);
    EXPECT_TRUE(log.contains("scene name is empty", LogLevel::Error));
}

// The strip runs between its end points, and the row of cards from the first
// card at the window's left to the last card fully in view at its right, with
// the same margin, on screens of every shape; at the start three whole cards
// show (a player saw one and a half); cards outside the window cannot be
// clicked.
TEST_F(TrackLauncherTest, TheRowReachesItsLastCardAndNoFurtherOnEveryScreenShape) {
    struct Case { int width, height; int wholeCards; };
    for (const Case& c : {Case{1366, 768, 3}, Case{1024, 768, 3}, Case{1920, 1080, 3}, Case{2560, 1080, 4}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        engine.platform().screenWidth = c.width;
        engine.platform().screenHeight = c.height;
        openRace();
        // Per canvas unit: the canvas never gets smaller than 1366 x 768.
        const float pixels = std::min(static_cast<float>(c.width) / 1366.0f, static_cast<float>(c.height) / 768.0f);
        const float margin = 20.0f * pixels;
        const float rounding = 0.5f * pixels + 0.01f;

        EXPECT_EQ(widget(kStrip).anchoredPosition.x, 50.0f);
        EXPECT_NEAR(card("DriftTrack").x - window().x, margin, 0.01f) << "the first card at the start";
        int whole = 0;
        for (const char* name : {"DriftTrack", "Waterfront", "Docks", "Mountains", "Vladi", "Green_Track"}) {
            if (card(name).x >= window().x && card(name).max().x <= window().max().x) ++whole;
        }
        EXPECT_GE(whole, c.wholeCards) << "whole cards in view at the start";
        EXPECT_TRUE(clickable("DriftTrack"));
        EXPECT_FALSE(clickable("Ebisu"));

        for (int i = 0; i < 6; ++i) mouseDrag(window().center(), -3000.0f);
        EXPECT_EQ(widget(kStrip).anchoredPosition.x, static_cast<float>(strip().endPoint));
        const UiRect last = card("Ebisu");
        EXPECT_NEAR(window().max().x - last.max().x, margin, rounding) << "the last card fully in view, and no further";
        EXPECT_FALSE(clickable("DriftTrack"));
        std::string error;
        EXPECT_TRUE(clickable("Ebisu", &error)) << error;
        EXPECT_EQ(chosenTrack(), "Ebisu");

        for (int i = 0; i < 6; ++i) mouseDrag(window().center(), 3000.0f);
        EXPECT_EQ(widget(kStrip).anchoredPosition.x, 50.0f);
        EXPECT_NEAR(card("DriftTrack").x - window().x, margin, 0.01f);
        EXPECT_TRUE(clickable("DriftTrack"));
        EXPECT_EQ(chosenTrack(), "DriftTrack");
    }
}

// The arrow buttons and the mouse wheel over the window move the row a card
// (310 + 20 canvas units) at a time, back and on, and stop at its ends; the
// wheel elsewhere on the screen leaves it.
TEST_F(TrackLauncherTest, ArrowsAndTheWheelStepTheRowACardAtATime) {
    constexpr float kStep = 330.0f;  // pixels at 1366 x 768
    const float start = card("DriftTrack").x;
    auto moved = [&] { return card("DriftTrack").x - start; };
    auto wheel = [&](glm::vec2 at, float notches) {
        engine.input().feedPointerPosition(at);
        engine.input().feedScroll(notches);
        frame();
    };
    click("GarageCanvas/Race/Previous");
    EXPECT_NEAR(moved(), 0.0f, 0.01f) << "nothing before the first card";
    click("GarageCanvas/Race/Next");
    EXPECT_NEAR(moved(), -kStep, 0.5f);
    wheel(window().center(), -1.0f);  // a notch down (toward the player)
    EXPECT_NEAR(moved(), -2.0f * kStep, 0.5f);
    wheel(window().center(), 1.0f);
    EXPECT_NEAR(moved(), -kStep, 0.5f);
    wheel(widget("GarageCanvas/Menu/RaceButton").screenRect().center(), -1.0f);
    EXPECT_NEAR(moved(), -kStep, 0.5f) << "the wheel over the menu moved the row";

    for (int i = 0; i < 12; ++i) click("GarageCanvas/Race/Next");
    EXPECT_EQ(widget(kStrip).anchoredPosition.x, static_cast<float>(strip().endPoint));
    EXPECT_NEAR(window().max().x - card("Ebisu").max().x, 20.0f, 0.51f) << "the last card in view, and no further";
    EXPECT_EQ(chosenTrack(), "") << "stepping picked a card";
    EXPECT_TRUE(clickable("Ebisu"));
}

// A drag that starts on a card moves the cards with the pointer and does not
// pick that card; a press and release without moving picks it.
TEST_F(TrackLauncherTest, DraggingACardMovesTheCardsWithoutPickingIt) {
    struct Case { const char* input; float perPixel; };
    // 1366 x 768: the mouse moves the cards one to one, a finger one and a half times.
    for (const Case& c : {Case{"mouse", 1.0f}, Case{"touch", 1.5f}}) {
        SCOPED_TRACE(c.input);
        openRace();
        const glm::vec2 onCard = card("Waterfront").center();
        if (std::string(c.input) == "mouse") {
            mouseDrag(onCard, -200.0f);
        } else {
            touchDrag(onCard, -200.0f);
        }
        EXPECT_NEAR(card("Waterfront").center().x - onCard.x, -200.0f * c.perPixel, 0.05f) << "the cards follow";
        EXPECT_FALSE(strip().pressing);
        EXPECT_EQ(chosenTrack(), "") << "the drag picked the card it started on";

        click(std::string(kStrip) + "/Waterfront");
        EXPECT_EQ(chosenTrack(), "Waterfront");
    }
}

// A card dragged out of the window over the menu is not drawn there, takes
// no click and does not cover the menu's buttons.
TEST_F(TrackLauncherTest, ACardDraggedOutOverTheMenuNeitherTakesClicksNorCoversIt) {
    mouseDrag(window().center(), -450.0f);
    const glm::vec2 raceButton = widget("GarageCanvas/Menu/RaceButton").screenRect().center();
    ASSERT_TRUE(card("DriftTrack").contains(raceButton)) << "the card hangs out over the menu";
    std::string error;
    EXPECT_FALSE(clickable("DriftTrack", &error));
    EXPECT_NE(error.find("clipped away by the RectMask on 'GarageCanvas/Race/Tracks'"), std::string::npos) << error;
    EXPECT_EQ(chosenTrack(), "");
    click("GarageCanvas/Menu/TuningButton");
    EXPECT_NE(engine.findObject("GarageCanvas/Tuning"), nullptr) << "the menu button under the card took the click";
}

}  // namespace
}  // namespace cs::testing
