// The game's texts: the table itself, every screen in Chinese with no
// English-only text left, and the language chosen in the options.

#include "engine/ui/RectMask.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"
#include "localisation/GameTexts.h"
#include "support/GarageFixture.h"

#include <algorithm>
#include <set>

namespace cs::testing {
namespace {

// Checks the table of texts, looks for English left on the garage and race screens in Chinese, and
// works the window and language options. A label passes if hasChinese finds a single lead byte in
// its range, even in mixed text, or if allowedInChinese finds no Latin letter once the permitted
// words are cut out; expectChinese puts this to the drawn labels of one canvas. The language sits
// in static members of LanguageManager, which outlive a test, so the fixtures clear isLoad before
// the garage opens and again afterwards.
bool hasChinese(const std::string& text) {
    // Every CJK ideograph and CJK punctuation is three bytes in UTF-8 and starts with 0xE3..0xE9.
    for (unsigned char c : text) {
        if (c >= 0xE3 && c <= 0xE9) return true;
    }
    return false;
}

// What may stay in Latin letters in Chinese: car codes, the aids' names,
// language names in their own language, hex colours and single-letter marks.
bool allowedInChinese(std::string text, const std::vector<std::string>& carCodes) {
    static const std::vector<std::string> words = {"ENGLISH", "ABS", "ESP", "TCS", "SH", "R:", "G:", "B:", "II",
                                                   " x ", "X"};
    std::vector<std::string> allowed = carCodes;
    allowed.insert(allowed.end(), words.begin(), words.end());
    // Longer words first, so that "SH" does not cut "ENGLISH" apart.
    std::stable_sort(allowed.begin(), allowed.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    for (const std::string& w : allowed) {
        // The search starts over after each cut, because a cut can join letters into a new match.
        // It ends because every cut shortens the text, so the words must not be empty. "ABS ESP"
        // is cut down to a space and passes; "ABS ON" keeps " ON" and fails.
        for (std::size_t at = text.find(w); at != std::string::npos; at = text.find(w)) text.erase(at, w.size());
    }
    // Hex digits A to F would fail the letter check below, so a text that still starts with '#' is
    // accepted whole.
    if (!text.empty() && text[0] == '#') return true;  // "#FFFFFF"
    for (char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
    }
    // Digits, spaces and punctuation are no obstacle: a price such as "25000" passes.
    return true;
}

TEST(GameTextsTest, EveryRowHasBothLanguagesAndAKeyOfItsOwn) {
    std::set<std::string_view> keys;
    for (const GameText& t : gameTexts()) {
        // insert reports false in second when the key is already in the set, so a repeated key
        // fails by name.
        EXPECT_TRUE(keys.insert(t.key).second) << "twice: " << t.key;
        EXPECT_FALSE(t.english.empty()) << t.key;
        EXPECT_FALSE(t.chinese.empty()) << t.key;
    }
    EXPECT_EQ(localized("stage.0", Language::Chinese), "原厂");
    EXPECT_EQ(localized("stage.0", Language::English), "STOCK");
    EXPECT_THROW(gameText("no.such.text"), std::out_of_range);
}

// SetUp only prepares the language; the test opens the garage itself, so the choice is in place
// before any screen is built.
class ChineseScreensTest : public GarageFixture {
protected:
    void SetUp() override {
        LanguageManager::isLoad = false;  // this test's manager chooses
        LanguageManager::forcedLanguage = Language::Chinese;
    }
    void TearDown() override {
        // Left set, the forced language would carry over into later tests of the same process.
        LanguageManager::forcedLanguage.reset();
        LanguageManager::isLoad = false;
    }

    // Every label shown under root (clipped cards outside their window left out).
    void expectChinese(const std::string& screen, const std::string& root) {
        SceneObject* top = engine.findObject(root, true);
        ASSERT_NE(top, nullptr) << root;
        // Counts the labels judged, so that a screen without any fails instead of passing for lack
        // of text.
        int seen = 0;
        for (Widget* w : engine.system<UiSystem>().drawList()) {
            auto* label = dynamic_cast<TextLabel*>(w);
            if (!label || label->text().empty()) continue;
            // Compares the topmost objects by name, so the whole canvas is judged even if root
            // names something deeper inside it.
            if (label->transform().root().object().name != top->transform().root().object().name) continue;
            if (auto clip = RectMask::clipRectFor(label->object())) {
                const UiRect r = label->screenRect();
                // Skips a label only when it lies wholly to the left or right. With a window from
                // 100 to 300, a label ending at 100 is skipped and one from 90 to 110 is judged.
                if (r.x + r.width <= clip->x || r.x >= clip->x + clip->width) continue;
            }
            ++seen;
            EXPECT_TRUE(hasChinese(label->text()) || allowedInChinese(label->text(), carCodes))
                << screen << ": " << label->object().path() << " shows \"" << label->text() << "\"";
        }
        EXPECT_GT(seen, 0) << screen;
    }
    std::vector<std::string> carCodes;
};

TEST_F(ChineseScreensTest, NoScreenShowsAnEnglishOnlyText) {
    openGarage();
    ASSERT_EQ(LanguageManager::mLanguage, Language::Chinese);
    // Taken from the loaded cars, so a new car needs no change here. It must be filled before the
    // first expectChinese, or car codes would be reported as English.
    carCodes = cars().carNames;
    expectChinese("showroom", "GarageCanvas");
    const char* panels[] = {"UpgradesButton", "TuningButton", "PaintButton", "OptionsButton", "RaceButton"};
    for (const char* button : panels) {
        click(std::string("GarageCanvas/Menu/") + button);
        expectChinese(button, "GarageCanvas");
    }
    // RaceButton comes last in the list above, so the race panel is still the open one for this
    // click.
    click("GarageCanvas/Race/Start");  // says why it cannot start
    expectChinese("start without a track", "GarageCanvas");
    click("GarageCanvas/Menu/OptionsButton");
    click("GarageCanvas/Options/Controls");
    expectChinese("controls help", "GarageCanvas");

    ASSERT_TRUE(engine.loadSceneNow("DriftTrack"));
    frame();
    frame();
    expectChinese("race screen", "TrackCanvas");
    click("TrackCanvas/Pause");
    expectChinese("pause", "TrackCanvas");
}

class DisplayOptionsTest : public GarageFixture {
protected:
    void SetUp() override {
        LanguageManager::isLoad = false;
        openGarage();
        click("GarageCanvas/Menu/OptionsButton");
    }
    void TearDown() override { LanguageManager::isLoad = false; }
    // Takes a path and hides the text() that the showroom tests call with a label. The path has to
    // name an object that carries a TextLabel.
    std::string text(const std::string& path) {
        return engine.findObject(path, true)->getComponent<TextLabel>()->text();
    }
};

TEST_F(DisplayOptionsTest, WindowChoicesAreAskedOfTheWindowAndKept) {
    Platform& p = engine.platform();
    p.windowWidth = 1366;
    p.windowHeight = 768;
    // Remembered so that only the requests made by the clicks below are counted.
    const int requests = p.windowRequests;
    click("GarageCanvas/Options/Fullscreen");
    EXPECT_TRUE(p.fullscreen);
    EXPECT_EQ(store.getInt("Fullscreen", -1), 1);
    click("GarageCanvas/Options/LargerWindow");  // a size is a window
    EXPECT_FALSE(p.fullscreen);
    EXPECT_EQ(p.windowWidth, 1440);
    EXPECT_EQ(p.windowHeight, 900);
    EXPECT_EQ(text("GarageCanvas/Options/WindowSize"), "1440 x 900");
    click("GarageCanvas/Options/SmallerWindow");
    // Two steps down from 1440 x 900 reach 1280 x 800, so one size lies between them.
    click("GarageCanvas/Options/SmallerWindow");
    EXPECT_EQ(store.getInt("WindowWidth", -1), 1280);
    EXPECT_EQ(store.getInt("WindowHeight", -1), 800);
    EXPECT_EQ(store.getInt("Fullscreen", -1), 0);
    // One request for fullscreen, one for the larger window and two for the smaller ones.
    EXPECT_EQ(p.windowRequests, requests + 4);
    // Never smaller than the smallest window, never larger than the desktop.
    for (int i = 0; i < 20; ++i) click("GarageCanvas/Options/SmallerWindow");
    EXPECT_EQ(p.windowWidth, 800);
    // The desktop size is set before growing, so that the limit is known: twenty clicks must stop
    // at exactly 1920 x 1080.
    p.desktopWidth = 1920;
    p.desktopHeight = 1080;
    for (int i = 0; i < 20; ++i) click("GarageCanvas/Options/LargerWindow");
    EXPECT_EQ(p.windowWidth, 1920);
    EXPECT_EQ(p.windowHeight, 1080);
}

TEST_F(DisplayOptionsTest, TheLanguageSwitchesAtOnceAndIsKeptForTheNextStart) {
    ASSERT_EQ(LanguageManager::mLanguage, Language::English);
    // The default "none" can come back only if nothing else is stored, so opening the garage must
    // not save a language by itself.
    EXPECT_EQ(store.getString("Language", "none"), "none") << "the system language until one is chosen";
    click("GarageCanvas/Options/Chinese");
    EXPECT_EQ(LanguageManager::mLanguage, Language::Chinese);
    EXPECT_EQ(store.getString("Language", ""), "zh");
    EXPECT_EQ(text("GarageCanvas/Options/Title"), "设置");
    EXPECT_EQ(text("GarageCanvas/Menu/UpgradesButton/Text"), "升级");
    // The showroom's own label has to follow too, without the garage being opened again.
    EXPECT_EQ(text("GarageCanvas/Showroom/SelectCar/Select/Text"), "已选中");

    // The next run's manager takes the stored choice over the system's.
    engine.platform().systemLanguage = SystemLanguage::English;
    EXPECT_EQ(LanguageManager::storedOrSystemLanguage(engine), Language::Chinese);
    click("GarageCanvas/Options/English");
    EXPECT_EQ(store.getString("Language", ""), "en");
    EXPECT_EQ(text("GarageCanvas/Menu/UpgradesButton/Text"), "UPGRADES");
}

// Escape takes the player back one step: the open panel or help first.
TEST_F(DisplayOptionsTest, EscapeClosesTheControlsHelpAndTheOpenPanel) {
    click("GarageCanvas/Options/Controls");
    ASSERT_TRUE(engine.findObject("GarageCanvas/ControlsHelp", true)->activeSelf());
    engine.input().feedKey(KeyCode::Escape, true);
    // The key must be down for a whole frame to be seen; the release gets a frame of its own.
    frame();
    engine.input().feedKey(KeyCode::Escape, false);
    frame();
    EXPECT_FALSE(engine.findObject("GarageCanvas/ControlsHelp", true)->activeSelf());
    // One press is expected to have closed the options panel as well as the help.
    EXPECT_FALSE(engine.findObject("GarageCanvas/Options", true)->activeSelf());
}

}  // namespace
}  // namespace cs::testing
