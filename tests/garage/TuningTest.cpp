// The tuning sliders: labels in both languages, the turbo's boost, storing
// with halves to even, the slider ranges, and the showroom refresh.

#include "content/GaragePanels.h"
#include "engine/ui/Slider.h"
#include "garage/TuningSlider.h"
#include "store/CarDataSet.h"
#include "support/GarageFixture.h"

namespace cs::testing {
namespace {

class TuningTest : public GarageFixture {
protected:
    void SetUp() override { openGarage(); }

    SceneObject& panel() { return *engine.findObject("GarageCanvas/Tuning", true); }
    // Opens the panel afresh, so every slider reloads from the store.
    void reopen() {
        panel().setActive(false);
        panel().setActive(true);
    }
    TuningSlider& tuning(const std::string& element) {
        return *panel().transform().find(element)->object().getComponent<TuningSlider>();
    }
    Slider& slider(const std::string& element) {
        return *panel().transform().find(element)->object().getComponent<Slider>();
    }
    std::string label(const std::string& element) { return tuning(element).label->text(); }
    void store(const std::string& name, const std::string& v) {
        PlayerValues::replaceElementInDataSet("AE86", name, v);
    }
    std::string stored(const std::string& name) { return element("AE86", name); }
};

TEST_F(TuningTest, LabelsShowTheStoredValueOnTheirScale) {
    struct Case { const char* element; const char* value; const char* label; };
    const Case cases[] = {
        {"FRONTCAMBER", "15", "FRONT CAMBER: -5°"},
        {"REARCAMBER", "11", "REAR CAMBER: -1°"},
        {"FRONTCAMBER", "10", "FRONT CAMBER: 0°"},
        {"FRONTCAMBER", "6", "FRONT CAMBER: 4°"},
        {"FRONTSUSPENSION", "20", "FRONT HEIGHT: +3 cm"},
        {"FRONTSUSPENSION", "17", "FRONT HEIGHT: 0 cm"},
        {"REARSUSPENSION", "14", "REAR HEIGHT: -3 cm"},
        {"FRONTOFFSET", "10", "FRONT OFFSET: 0 cm"},
        {"REAROFFSET", "25", "REAR OFFSET: 15 cm"},
        {"REAROFFSET", "4", "REAR OFFSET: -6 cm"},
        {"BRAKEBIAS", "70", "BRAKE BALANCE: 70%"},
        {"BRAKEPRESSURE", "100", "BRAKE PRESSURE: 100%"},
    };
    for (const Case& c : cases) {
        store(c.element, c.value);
        reopen();
        EXPECT_EQ(label(c.element), c.label) << c.element << " " << c.value;
        EXPECT_EQ(stored(c.element), c.value) << "opening keeps the value";
    }
}

TEST_F(TuningTest, TurboLabelShowsTheBoostOfTheStageAndTheStoredPressure) {
    struct Case { const char* stage; const char* psi; const char* label; const char* storedAfter; };
    const Case cases[] = {
        {"0", "60", "TURBO: NO TURBO", "100"},  // no turbo: the pressure goes back to 100
        {"1", "100", "TURBO: 7.1 psi", "100"},
        {"2", "100", "TURBO: 14.3 psi", "100"},
        {"2", "50", "TURBO: 7.1 psi", "50"},
        {"3", "100", "TURBO: 21.4 psi", "100"},
    };
    for (const Case& c : cases) {
        store("TURBO", c.stage);
        store("TURBOPSI", c.psi);
        reopen();
        EXPECT_EQ(label("TURBOPSI"), c.label) << "stage " << c.stage << ", " << c.psi;
        EXPECT_EQ(stored("TURBOPSI"), c.storedAfter) << "stage " << c.stage << ", " << c.psi;
    }

    // While it moves, the label follows; without a turbo the pressure stays 100.
    slider("TURBOPSI").setValue(50);
    EXPECT_EQ(label("TURBOPSI"), "TURBO: 10.7 psi");
    store("TURBO", "0");
    reopen();
    slider("TURBOPSI").setValue(40);
    EXPECT_EQ(slider("TURBOPSI").value(), 100.0f);
    EXPECT_EQ(stored("TURBOPSI"), "100");
    EXPECT_EQ(label("TURBOPSI"), "TURBO: NO TURBO");
}

TEST_F(TuningTest, TurboLabelShowsTheLoadedPressureEvenWhenNotBoundToChanges) {
    // Only the storing handler bound: the label comes from enabling alone.
    Slider& s = slider("TURBOPSI");
    s.onValueChanged.removeAllListeners();
    Ref<TuningSlider> t = &tuning("TURBOPSI");
    s.onValueChanged.addListener([t](float) { t->valChanged(); });
    store("TURBO", "2");
    for (const auto& [psi, text] : {std::pair{"100", "TURBO: 14.3 psi"}, std::pair{"50", "TURBO: 7.1 psi"}}) {
        store("TURBOPSI", psi);
        reopen();
        EXPECT_EQ(label("TURBOPSI"), text) << psi;
    }
}

TEST_F(TuningTest, AMoveIsStoredAsAnIntegerHalvesToEven) {
    reopen();
    Slider& s = slider("FRONTCAMBER");
    // The rounding of the stored value itself, whatever the slider's steps.
    s.setWholeNumbers(false);
    struct Case { float value; const char* stored; };
    const Case cases[] = {{12.5f, "12"}, {13.5f, "14"}, {12.4f, "12"}, {18.6f, "19"}};
    for (const Case& c : cases) {
        s.setValue(c.value);
        EXPECT_EQ(stored("FRONTCAMBER"), c.stored) << c.value;
    }
    // With the panel's whole-number steps the label follows the stored value.
    s.setWholeNumbers(true);
    s.setValue(7.5f);
    EXPECT_EQ(stored("FRONTCAMBER"), "8");
    EXPECT_EQ(label("FRONTCAMBER"), "FRONT CAMBER: 2°");
}

TEST_F(TuningTest, RangesHoldTheFirstValuesAndNeutralPointsOfASave) {
    // A range that left one out would clamp the value and overwrite the save
    // the moment the panel opens.
    std::vector<std::pair<std::string, std::string>> values;
    for (const CarElement& e : kCarDataSet) {
        std::string name(e.name);
        if (panel().transform().find(name)) values.emplace_back(name, std::string(e.firstValue));
    }
    ASSERT_EQ(values.size(), 9u);
    for (const char* offset : {"FRONTOFFSET", "REAROFFSET"}) values.emplace_back(offset, "10");
    for (const char* camber : {"FRONTCAMBER", "REARCAMBER"}) values.emplace_back(camber, "10");
    store("TURBO", "1");  // with a turbo, the pressure keeps its value
    for (const auto& [name, v] : values) {
        store(name, v);
        reopen();
        EXPECT_EQ(stored(name), v) << name;
        EXPECT_TRUE(slider(name).wholeNumbers()) << name;
    }
}

TEST_F(TuningTest, EveryChangeIsStoredAndThenRefreshesTheShowroomModel) {
    // Without a showroom the refresh fails, which shows that each change
    // reaches it, after the value is stored.
    store("TURBO", "1");  // with a turbo the pressure moves freely
    reopen();
    const char* elements[] = {"TURBOPSI", "FRONTCAMBER", "REARCAMBER", "BRAKEPRESSURE", "BRAKEBIAS",
                              "FRONTOFFSET", "REAROFFSET", "FRONTSUSPENSION", "REARSUSPENSION"};
    for (const char* name : elements) {
        tuning(name).cars = nullptr;
        Slider& s = slider(name);
        float v = s.value() == s.minValue() ? s.minValue() + 1 : s.minValue();
        LogCapture log(engine.log());
        s.setValue(v);
        EXPECT_EQ(log.count("Ref<Cars> is null"), 1) << name;
        EXPECT_EQ(stored(name), std::to_string(static_cast<int>(v))) << name;
        tuning(name).cars = &cars();
    }
}

TEST_F(TuningTest, ChineseLabels) {
    LanguageManager::mLanguage = Language::Chinese;
    store("FRONTOFFSET", "12");
    store("REAROFFSET", "8");
    store("FRONTSUSPENSION", "19");
    reopen();
    struct Case { const char* element; const char* label; };
    const Case cases[] = {
        {"TURBOPSI", "涡轮: 无涡轮"},
        {"FRONTCAMBER", "前部 外倾: -5°"},
        {"REARCAMBER", "后部 外倾: -1°"},
        {"BRAKEPRESSURE", "制动器 压力: 100%"},
        {"BRAKEBIAS", "制动器 平衡: 70%"},
        {"FRONTOFFSET", "前部 偏移: 2 cm"},
        {"REAROFFSET", "后部 偏移: -2 cm"},
        {"FRONTSUSPENSION", "前部 高度: +2 cm"},
        {"REARSUSPENSION", "后部 高度: 0 cm"},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.element), c.label) << c.element;
    store("TURBO", "2");
    reopen();
    EXPECT_EQ(label("TURBOPSI"), "涡轮: 14.3 psi");
}

}  // namespace
}  // namespace cs::testing
