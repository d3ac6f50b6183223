#pragma once
// A garage on an in-memory store: the real content and scenes, one engine
// context per test.

#include "content/Content.h"
#include "engine/core/Engine.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"
#include "garage/Cars.h"
#include "localisation/Language.h"
#include "store/PlayerValues.h"
#include "support/FaultyPreferences.h"

#include <gtest/gtest.h>

namespace cs::testing {

class GarageFixture : public ::testing::Test {
protected:
    GarageFixture() : memory(makeMemoryPreferences()), store(*memory) {
        engine.setPreferences(&store);
        engine.log().consoleEnabled = false;
        registerContent(engine, defaultDataRoot());
    }
    ~GarageFixture() override { LanguageManager::mLanguage = Language::English; }

    // Builds the garage and runs its first frame (the start-ups).
    void openGarage() {
        ASSERT_TRUE(engine.loadSceneNow(kGarageScene));
        engine.frame(1.0f / 60.0f);
    }
    void frame() { engine.frame(1.0f / 60.0f); }
    // Clicks the widget at an object path as a player would, then runs a frame.
    void click(const std::string& path) {
        SceneObject* o = engine.findObject(path, true);
        ASSERT_NE(o, nullptr) << path;
        std::string error;
        ASSERT_TRUE(engine.system<UiSystem>().clickObject(*o, &error)) << path << ": " << error;
        frame();
    }

    Cars& cars() {
        Cars* c = engine.findObjectOfType<Cars>();
        if (!c) throw std::runtime_error("no showroom in the scene");
        return *c;
    }
    std::string text(const Ref<TextLabel>& label) { return label->text(); }
    bool shown(const Ref<SceneObject>& o) { return o->activeSelf(); }
    std::string value(const std::string& key) { return PlayerValues::getValue(key); }
    std::string element(const std::string& car, const std::string& name) {
        return PlayerValues::paintInDataSet(car, name);
    }

    Engine engine;
    std::unique_ptr<Preferences> memory;
    FaultyPreferences store;
};

}  // namespace cs::testing
