/*
 * Checks how a language is chosen and carried into texts, images and the loading caption, by
 * running real components in an Engine and reading their widgets back. Creating a manager settles
 * the static language; components take it up when they are enabled or when a manager passes over
 * them. Widgets start out as "unchanged", so a test can tell a skipped component from an updated
 * one. The static choice outlives each Engine, so the fixture resets it around every test. Tests
 * set the platform or static language before creating what reads it.
 */
#include "engine/core/Engine.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "localisation/LanguageComponents.h"
#include "localisation/LoadingText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cs {
namespace {

// The language statics live for the whole process; every test starts from a
// run in which no manager has chosen yet.
void resetLanguageStatics() {
    LanguageManager::mLanguage = Language::English;
    LanguageManager::isLoad = false;
    // An empty optional means no override, so the system language decides again.
    LanguageManager::forcedLanguage.reset();
}

// Resets on both sides: before, so leftovers from earlier tests in the process cannot decide the
// outcome, and after, so later suites get the defaults. GoogleTest runs TearDown even after a
// fatal assertion, and a World local to the test body is gone by then.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { resetLanguageStatics(); }
    void TearDown() override { resetLanguageStatics(); }
};

// Owns one Engine per test and builds objects in it. The references handed out point into that
// engine, so they must not be used after the World or the object is gone.
struct World {
    Engine engine;

    void frame(float dt = 1.0f / 60.0f) { engine.frame(dt); }

    // There is no build scope here: tests check the chosen language right after this call, without
    // a frame. Set the system or forced language before calling it.
    SceneObject& makeManager(const std::string& name = "LanguageManager") {
        SceneObject& o = engine.createObject(name);
        o.addComponent<LanguageManager>();
        return o;
    }

    // The scope is the first local, so it closes last, after the fields and the active flag are
    // set. The caller therefore gets a component that has already had its chance to wake.
    LanguageTextComponent& makeText(const std::string& name, std::string chinese, std::string english,
                                    bool active = true) {
        Engine::BuildScope scope(engine);  // wake after the fields are set, as scene data does
        SceneObject& o = engine.createObject(name);
        o.addComponent<TextLabel>().setText("unchanged");
        auto& t = o.addComponent<LanguageTextComponent>();
        t.ChineseText = std::move(chinese);
        t.EnglishText = std::move(english);
        // Must stay inside the scope: an object hidden here is already inactive when the scope
        // closes, so its label stays "unchanged" until something else applies a language.
        o.setActive(active);
        return t;
    }

    LanguageTextMeshComponent& makeTextMesh(const std::string& name, std::string chinese, std::string english,
                                            bool active = true) {
        Engine::BuildScope scope(engine);  // wake after the fields are set, as scene data does
        SceneObject& o = engine.createObject(name);
        o.addComponent<TextMesh>().setText("unchanged");
        auto& t = o.addComponent<LanguageTextMeshComponent>();
        t.ChineseText = std::move(chinese);
        t.EnglishText = std::move(english);
        o.setActive(active);
        return t;
    }

    // Sprite paths derive from the object's name, so tests can predict them: "Logo" gives
    // "UI/zh_Logo" and "UI/en_Logo".
    LanguageImageComponent& makeImage(const std::string& name, bool active = true) {
        Engine::BuildScope scope(engine);
        SceneObject& o = engine.createObject(name);
        o.addComponent<Image>().sprite = "unchanged";
        auto& i = o.addComponent<LanguageImageComponent>();
        i.ChineseSprite = "UI/zh_" + name;
        i.EnglishSprite = "UI/en_" + name;
        o.setActive(active);
        return i;
    }

    // The object must carry a TextLabel, since the result is dereferenced unchecked.
    static std::string labelOf(const Component& c) { return c.object().getComponent<TextLabel>()->text(); }
    // Overload resolution prefers this exact match for a text mesh component. Passed as a plain
    // Component&, the same object would be searched for a TextLabel instead.
    static std::string labelOf(const LanguageTextMeshComponent& c) {
        return c.object().getComponent<TextMesh>()->text();
    }
    static std::string spriteOf(const Component& c) { return c.object().getComponent<Image>()->sprite; }
};

// --- Choosing the language ------------------------------------------------------

struct ChoiceCase {
    SystemLanguage system;
    // Empty when the system language is to decide.
    std::optional<Language> forced;
    Language expected;
};
// GoogleTest finds this by argument-dependent lookup and uses it to name the failing row.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << systemLanguageName(c.system) << (c.forced ? std::string(" forced ") + languageName(*c.forced) : "");
}

class LanguageChoiceTest : public LanguageTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(LanguageChoiceTest, FirstManagerChoosesFromSystemLanguageOrForcedOne) {
    const ChoiceCase& c = GetParam();
    World w;
    // Both inputs must be in place before makeManager, because the choice is made during that
    // call.
    w.engine.platform().systemLanguage = c.system;
    LanguageManager::forcedLanguage = c.forced;
    EXPECT_EQ(LanguageManager::mLanguage, Language::English) << "English before any manager";
    w.makeManager();
    EXPECT_EQ(LanguageManager::mLanguage, c.expected);
    EXPECT_TRUE(LanguageManager::isLoad);
}

// All three Chinese variants give Chinese and any other listed system language, Unknown included,
// gives English. The last two rows force the opposite of what the system language would give.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageChoiceTest,
    ::testing::Values(ChoiceCase{SystemLanguage::Chinese, std::nullopt, Language::Chinese},
                      ChoiceCase{SystemLanguage::ChineseSimplified, std::nullopt, Language::Chinese},
                      ChoiceCase{SystemLanguage::ChineseTraditional, std::nullopt, Language::Chinese},
                      ChoiceCase{SystemLanguage::English, std::nullopt, Language::English},
                      ChoiceCase{SystemLanguage::Japanese, std::nullopt, Language::English},
                      ChoiceCase{SystemLanguage::Korean, std::nullopt, Language::English},
                      ChoiceCase{SystemLanguage::Unknown, std::nullopt, Language::English},
                      // The --lang option wins over the system language both ways.
                      ChoiceCase{SystemLanguage::ChineseTraditional, Language::English, Language::English},
                      ChoiceCase{SystemLanguage::Japanese, Language::Chinese, Language::Chinese}));

// The whole chain from the locale environment: a Traditional Chinese device.
TEST_F(LanguageTest, TraditionalChineseLocaleGivesChinese) {
    const char* old = std::getenv("LANGUAGE");
    // Copied into a string because setenv may invalidate the pointer getenv returned. An unset
    // variable stays distinct from an empty one.
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // Set before the World exists, so the engine sees zh_TW whenever it reads the locale.
    setenv("LANGUAGE", "zh_TW", 1);
    {
        World w;
        w.makeManager();
        // EXPECT, not ASSERT: a fatal failure would return at once and leave the changed LANGUAGE
        // to later tests.
        EXPECT_EQ(LanguageManager::mLanguage, Language::Chinese);
    }
    if (saved) setenv("LANGUAGE", saved->c_str(), 1); else unsetenv("LANGUAGE");
}

// --- The manager across scene loads -----------------------------------------------

TEST_F(LanguageTest, ManagerAppliesLanguageToAllComponentsAfterEachLoadAndSecondManagerIsRemoved) {
    World w;
    w.engine.platform().systemLanguage = SystemLanguage::ChineseSimplified;
    // Filled by the scene callbacks, which capture them by reference, so they must outlive both
    // loads. They stay empty until their scene is loaded.
    Ref<LanguageTextComponent> activeText, hiddenText, secondText;
    Ref<LanguageTextMeshComponent> hiddenMesh;
    Ref<LanguageImageComponent> hiddenImage;
    w.engine.scenes().registerScene("Menu", [&](Scene&) {
        w.makeManager("FirstManager");
        activeText.reset(&w.makeText("Title", "标题", "TITLE"));
        hiddenText.reset(&w.makeText("Panel", "面板", "PANEL", false));
        hiddenMesh.reset(&w.makeTextMesh("Sign", "牌子", "SIGN", false));
        hiddenImage.reset(&w.makeImage("Logo", false));
    });
    w.engine.scenes().registerScene("Track", [&](Scene&) {
        w.makeManager("SecondManager");
        secondText.reset(&w.makeText("Later", "后来", "LATER", false));
    });

    // Capturing starts before the load so that the line logged during it is counted.
    LogCapture log(w.engine.log());
    ASSERT_TRUE(w.engine.loadSceneNow("Menu"));
    EXPECT_EQ(World::labelOf(*activeText), "标题");
    // A hidden component gets no enable of its own, so its new text shows that the manager's pass
    // reached it.
    EXPECT_EQ(World::labelOf(*hiddenText), "面板") << "inactive text components are switched too";
    EXPECT_EQ(World::labelOf(*hiddenMesh), "牌子");
    EXPECT_EQ(World::spriteOf(*hiddenImage), "UI/zh_Logo");
    auto lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Chinese======================="), 1);

    SceneObject* first = w.engine.findObject("FirstManager");
    ASSERT_NE(first, nullptr);
    Ref<SceneObject> firstRef(first);

    // Drops the first load's line, so the count below covers the second load alone.
    log.clear();
    ASSERT_TRUE(w.engine.loadSceneNow("Track"));
    w.frame();  // the second manager's object goes at the end of the frame
    EXPECT_TRUE(firstRef) << "the first manager survives the load";
    EXPECT_EQ(w.engine.findObject("SecondManager", true), nullptr);
    EXPECT_EQ(w.engine.findObjectsOfType<LanguageManager>(true).size(), 1u);
    // One listener means the second manager left no subscription behind; a leftover would apply
    // the language twice per load.
    EXPECT_EQ(w.engine.scenes().sceneLoaded.listenerCount(), 1u);
    // This text is hidden and belongs to the new scene, so the surviving manager must have updated
    // it after the load.
    EXPECT_EQ(World::labelOf(*secondText), "后来");
    lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Chinese======================="), 1)
        << "one line per load: the second manager does not apply";
    EXPECT_EQ(LanguageManager::mLanguage, Language::Chinese);
}

TEST_F(LanguageTest, LogLineNamesEnglishAndDestroyedManagerStopsListening) {
    World w;
    w.engine.platform().systemLanguage = SystemLanguage::Japanese;
    SceneObject& m = w.makeManager();
    LanguageImageComponent& img = w.makeImage("Flag");
    LogCapture log(w.engine.log());
    // Called by hand because this test loads no scene.
    m.getComponent<LanguageManager>()->ChangLanguge();
    auto lines = log.texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "English======================="), lines.end());
    EXPECT_EQ(World::spriteOf(img), "UI/en_Flag");

    // Establishes that the manager was listening; otherwise the zero after its removal would prove
    // nothing.
    ASSERT_EQ(w.engine.scenes().sceneLoaded.listenerCount(), 1u);
    m.destroy();
    // Destruction is carried out by the end of the frame, so the listener is counted only after
    // it.
    w.frame();
    EXPECT_EQ(w.engine.scenes().sceneLoaded.listenerCount(), 0u);
}

TEST_F(LanguageTest, MissingTextOrWidgetLeavesThatComponentAndOthersStillUpdate) {
    World w;
    LanguageManager::forcedLanguage = Language::English;
    SceneObject& m = w.makeManager();
    // An image component with no image widget fails; it is listed first.
    w.engine.createObject("Broken").addComponent<LanguageImageComponent>();
    // An empty text for the current language must leave the label as it was, not blank it.
    auto& noEnglish = w.makeText("NoEnglish", "只有中文", "", false);
    auto& fine = w.makeText("Fine", "好", "FINE", false);
    auto& mesh = w.makeTextMesh("Mesh", "网", "MESH", false);
    // Started after the objects are built, so the error found below comes from the explicit call
    // and not from a component waking.
    LogCapture log(w.engine.log());
    m.getComponent<LanguageManager>()->ChangLanguge();
    EXPECT_TRUE(log.contains("ChangLanguage", LogLevel::Error));
    EXPECT_EQ(World::labelOf(noEnglish), "unchanged");
    // Shows that the pass goes on after the failing image component. The object is hidden, so
    // enabling cannot have set this text.
    EXPECT_EQ(World::labelOf(fine), "FINE");
    EXPECT_EQ(World::labelOf(mesh), "MESH");
}

// --- Text components ----------------------------------------------------------------

struct CorrectionCase {
    std::string chinese;
    // Expected both on the label and in the stored ChineseText.
    std::string shown;
};
void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << c.chinese; }

class CorrectionTest : public LanguageTest, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(CorrectionTest, EnableCorrectsExactChineseTextsOnly) {
    const CorrectionCase& c = GetParam();
    // No manager exists here; the text reads this static itself when makeText's scope closes, so
    // it must be set first.
    LanguageManager::mLanguage = Language::Chinese;
    World w;
    auto& t = w.makeText("Label", c.chinese, "ENGLISH");
    EXPECT_EQ(World::labelOf(t), c.shown);
    EXPECT_EQ(t.ChineseText, c.shown) << "the correction replaces ChineseText for good";
}

// The first six rows are replaced. The rest must stay, including "确定", itself a result of the
// first row: since the correction is stored and enabling can happen again, a corrected text has to
// survive another pass.
INSTANTIATE_TEST_SUITE_P(Table, CorrectionTest,
                         ::testing::Values(CorrectionCase{"对", "确定"}, CorrectionCase{"不", "取消"},
                                           CorrectionCase{"加载", "加载中"}, CorrectionCase{"戏", "开始"},
                                           CorrectionCase{"附件", "配件"}, CorrectionCase{"范围", "开始射击"},
                                           // Containing a table text is not a match.
                                           CorrectionCase{"加载地图", "加载地图"},
                                           CorrectionCase{"不对", "不对"},
                                           CorrectionCase{"确定", "确定"}));

TEST_F(LanguageTest, EnableShowsCurrentLanguageEachTimeAndCorrectsEvenInEnglish) {
    World w;
    auto& t = w.makeText("Label", "对", "OK");
    EXPECT_EQ(World::labelOf(t), "OK");
    // The label shows English, yet the stored Chinese text has been corrected already, ready for a
    // later switch.
    EXPECT_EQ(t.ChineseText, "确定");

    LanguageManager::mLanguage = Language::Chinese;
    // Changing the static alone notifies nobody; switching the object off and on runs its enable
    // again, which picks up the new language.
    t.object().setActive(false);
    t.object().setActive(true);
    EXPECT_EQ(World::labelOf(t), "确定");

    auto& mesh = w.makeTextMesh("Mesh", "网", "MESH");
    EXPECT_EQ(World::labelOf(mesh), "网") << "the 3D text applies itself on enable too";
}

TEST_F(LanguageTest, ExplicitLabelIsUsedInsteadOfOwnObjects) {
    World w;
    SceneObject& target = w.engine.createObject("Target");
    TextLabel& targetLabel = target.addComponent<TextLabel>();
    // The holder has no label of its own, so the text can reach the target only through mText.
    SceneObject& holder = w.engine.createObject("Holder");
    auto& t = holder.addComponent<LanguageTextComponent>();
    t.EnglishText = "HELLO";
    t.mText.reset(&targetLabel);
    t.ChangLanguage(Language::English);
    EXPECT_EQ(targetLabel.text(), "HELLO");
}

struct LineBreakCase {
    // The string as the component holds it: "\\n" in the source is two characters, a backslash and
    // an n.
    std::string written;
    std::string shown;
};
void PrintTo(const LineBreakCase& c, std::ostream* os) { *os << c.written; }

class LineBreakTest : public LanguageTest, public ::testing::WithParamInterface<LineBreakCase> {};

// The same string serves both languages and both component types, so each must convert it alike.
// No row equals a text from the correction table, which would replace the Chinese side.
TEST_P(LineBreakTest, BackslashNAndStarBecomeLineBreaks) {
    const LineBreakCase& c = GetParam();
    World w;
    auto& t = w.makeText("Text", c.written, c.written);
    auto& mesh = w.makeTextMesh("Mesh", c.written, c.written);
    for (Language lang : {Language::English, Language::Chinese}) {
        t.ChangLanguage(lang);
        mesh.ChangLanguage(lang);
        EXPECT_EQ(World::labelOf(t), c.shown);
        EXPECT_EQ(World::labelOf(mesh), c.shown);
    }
}

// In "A\\n*B**" the backslash-n and the star give two breaks, then the two last stars two more. In
// "C:\\\\nope" only the second of two backslashes pairs with the n, so the first one stays. An
// upper-case N does not count.
INSTANTIATE_TEST_SUITE_P(Table, LineBreakTest,
                         ::testing::Values(LineBreakCase{"START*GAME", "START\nGAME"},
                                           LineBreakCase{"START\\nGAME", "START\nGAME"},
                                           LineBreakCase{"开始\\n游戏*现在", "开始\n游戏\n现在"},
                                           LineBreakCase{"A\\n*B**", "A\n\nB\n\n"},
                                           LineBreakCase{"A\nB", "A\nB"},        // a real break stays
                                           LineBreakCase{"C:\\\\nope", "C:\\\nope"},
                                           LineBreakCase{"END\\", "END\\"},      // lone backslash stays
                                           LineBreakCase{"\\N", "\\N"}));

// --- Loading caption ------------------------------------------------------------------

TEST_F(LanguageTest, LoadingCaptionCyclesOneToThreeDotsAndStartsOver) {
    for (Language lang : {Language::English, Language::Chinese}) {
        LanguageManager::mLanguage = lang;
        // A new World per language, so the caption's timing and dots start from the beginning.
        World w;
        SceneObject& o = w.engine.createObject("Loading");
        TextLabel& label = o.addComponent<TextLabel>();
        auto& lt = o.addComponent<LoadingText>();
        EXPECT_TRUE(lt.alive);
        // Steps of 0.125 s are exact in float, so no comparison sits on a boundary.
        lt.intervals = 0.3f;
        std::vector<std::string> shown;
        for (int i = 0; i < 10; ++i) {
            w.frame(0.125f);
            shown.push_back(label.text());
        }
        std::string word = lang == Language::Chinese ? "加载中" : "LOADING";
        std::vector<std::string> expected;
        // Elapsed time is 0.375 s at frame three, past one interval of 0.3, so two dots show;
        // 0.625 s at frame five is past two, so three show. Frame eight, at 1.0 s, is past 0.9 but
        // still expects three dots; the single dot returns on frame nine.
        for (const char* d : {".", ".", "..", "..", "...", "...", "...", "...", ".", "."}) expected.push_back(word + d);
        EXPECT_EQ(shown, expected) << languageName(lang);
    }
}

TEST_F(LanguageTest, LoadingCaptionWithDefaultIntervalNeverExceedsThreeDots) {
    World w;
    SceneObject& o = w.engine.createObject("Loading");
    TextLabel& label = o.addComponent<TextLabel>();
    o.addComponent<LoadingText>();
    std::vector<std::string> steps;
    // 120 frames of 1/60 s make about two seconds, in which the default interval must get through
    // at least two full rounds of three captions.
    for (int i = 0; i < 120; ++i) {
        w.frame();
        const std::string& s = label.text();
        ASSERT_TRUE(s == "LOADING." || s == "LOADING.." || s == "LOADING...") << s;
        // Keeps only changes, so the order can be checked without knowing how many frames each
        // caption lasts.
        if (steps.empty() || steps.back() != s) steps.push_back(s);
    }
    // One, two, three dots in turn, then over again.
    ASSERT_GE(steps.size(), 6u);
    // Index 0 expects one dot, 2 expects three and 3 starts again with one.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i], std::string("LOADING") + std::string(i % 3 + 1, '.')) << i;
    }
}

}  // namespace
}  // namespace cs
