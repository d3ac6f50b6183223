// Every screen at every window shape, through the UI's own rectangles: each
// thing a player can press or read a box of lies inside the window, and none
// covers another (a widget may lie on its own ancestors: a button on its panel).

#include "engine/ui/Image.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/Widget.h"
#include "support/GarageFixture.h"
#include "vehicle/VHX_Settings.h"

#include <functional>
#include <sstream>

namespace cs::testing {
namespace {

// Sets a window size, loads a scene, opens its panels and measures the resulting rectangles.
// boxes() filters the UI's draw list down to the widgets that matter under one root, and
// checkScreen() tests those against the window and against one another. The garage test goes
// through the panels one at a time, while the race test reloads the track for each set of
// controls. Both need setShape() before the scene is loaded, and the race test changes the shared
// driving settings, which TearDown puts back.
struct Shape { int width, height; const char* name; };
const Shape kShapes[] = {
    {800, 600, "4:3, the smallest window"},
    {1024, 768, "4:3"},
    {1280, 1024, "5:4"},
    {1440, 900, "16:10"},
    {1366, 768, "16:9, the reference"},
    {1920, 1080, "16:9"},
    {2560, 1080, "21:9"},
    {3440, 1440, "21:9"},
};

// Walks up from b's parent, so an object does not count as its own ancestor; boxes() therefore
// compares with the root separately.
bool isAncestor(const SceneObject& a, const SceneObject& b) {
    for (const Transform* t = b.transform().parent(); t; t = t->parent()) {
        if (&t->object() == &a) return true;
    }
    return false;
}

// The search starts at the parent, so the object carrying the mask is not under it. That keeps the
// strip's window in the list while its cards drop out.
bool underMask(const SceneObject& o) {
    for (const Transform* t = o.transform().parent(); t; t = t->parent()) {
        if (t->object().getComponent<RectMask>()) return true;
    }
    return false;
}

class ScreenLayoutTest : public GarageFixture {
protected:
    void TearDown() override {
        // The settings are reached through a shared instance and not through the fixture, so
        // values left by the race test could carry over into later tests.
        auto s = VHX_Settings::Instance();
        s->controllerType = VHX_Settings::ControllerType::Keyboard;
        s->useSteeringWheelForSteering = false;
        s->useAutomaticGear = true;
    }

    void setShape(const Shape& s) {
        engine.platform().screenWidth = s.width;
        engine.platform().screenHeight = s.height;
    }

    // The boxes a player presses or reads, under root: widgets that take
    // presses (not the full-screen ones behind everything: the orbit area, a
    // dialog's veil) and the window of a strip instead of its clipped cards.
    std::vector<Widget*> boxes(const std::string& root) {
        SceneObject* top = engine.findObject(root, true);
        EXPECT_NE(top, nullptr) << root;
        std::vector<Widget*> out;
        // A missing root has already failed the check above; returning here avoids using the null
        // pointer.
        if (!top) return out;
        const float screenArea = static_cast<float>(engine.platform().screenWidth * engine.platform().screenHeight);
        for (Widget* w : engine.system<UiSystem>().drawList()) {
            SceneObject& o = w->object();
            if (&o != top && !isAncestor(*top, o)) continue;
            if (underMask(o)) continue;
            // The root is kept even if it takes no presses, so a plain panel is measured too. A
            // mask is kept for the same reason: it marks the visible window of a strip.
            if (&o != top && !w->raycastTarget && !o.getComponent<RectMask>()) continue;
            const UiRect r = w->screenRect();
            // At 800x600 the limit is 432000 square pixels, so a full-screen veil is dropped while
            // an ordinary panel stays.
            if (r.width * r.height >= 0.9f * screenArea) continue;
            out.push_back(w);
        }
        return out;
    }

    void checkScreen(const std::string& what, const std::string& root) {
        const float W = static_cast<float>(engine.platform().screenWidth);
        const float H = static_cast<float>(engine.platform().screenHeight);
        const std::vector<Widget*> list = boxes(root);
        // With an empty list the loops below would pass without testing anything.
        EXPECT_GT(list.size(), 0u) << what;
        for (Widget* w : list) {
            const UiRect r = w->screenRect();
            // Half a pixel of slack on each side absorbs rounding when the layout is scaled to the
            // window.
            EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.x + r.width <= W + 0.5f && r.y + r.height <= H + 0.5f)
                << what << ": " << w->object().path() << " at " << r.x << "," << r.y << " " << r.width << "x"
                << r.height << " leaves the window";
        }
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Starting at i + 1 visits each pair once and never compares a widget with itself.
            for (std::size_t j = i + 1; j < list.size(); ++j) {
                SceneObject& a = list[i]->object();
                SceneObject& b = list[j]->object();
                if (isAncestor(a, b) || isAncestor(b, a)) continue;
                const UiRect p = list[i]->screenRect(), q = list[j]->screenRect();
                // The shared width is the nearer right edge minus the farther left edge: for 0 to
                // 100 and 90 to 150 it is 100 - 90 = 10. A negative result is a gap.
                const float dx = std::min(p.x + p.width, q.x + q.width) - std::max(p.x, q.x);
                const float dy = std::min(p.y + p.height, q.y + q.height) - std::max(p.y, q.y);
                // Boxes overlap only if they share more than half a pixel in both directions, so
                // neighbours with touching edges pass.
                EXPECT_FALSE(dx > 0.5f && dy > 0.5f) << what << ": " << a.path() << " and " << b.path() << " overlap";
            }
        }
    }
};

TEST_F(ScreenLayoutTest, GarageScreensFitEveryWindowShape) {
    struct Screen { const char* name; const char* open; const char* root; };
    const Screen screens[] = {
        {"showroom", nullptr, "GarageCanvas"},
        {"upgrades", "GarageCanvas/Menu/UpgradesButton", "GarageCanvas"},
        {"tuning", "GarageCanvas/Menu/TuningButton", "GarageCanvas"},
        {"paint", "GarageCanvas/Menu/PaintButton", "GarageCanvas"},
        {"track selection", "GarageCanvas/Menu/RaceButton", "GarageCanvas"},
        {"options", "GarageCanvas/Menu/OptionsButton", "GarageCanvas"},
        {"money panel", "GarageCanvas/Showroom/MoneyBox", "GarageCanvas"},
    };
    for (const Shape& shape : kShapes) {
        setShape(shape);
        // Reopened for each shape, so the canvas is laid out for the new size and starts without a
        // panel.
        openGarage();
        for (const Screen& s : screens) {
            if (s.open) click(s.open);
            checkScreen(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " (" + shape.name +
                            ") " + s.name,
                        s.root);
            // The showroom row opens nothing, so there is no panel for Escape to close.
            if (!s.open) continue;
            // Escape closes the panel: the next screen starts from the bare showroom.
            engine.input().feedKey(KeyCode::Escape, true);
            frame();
            // The release gets a frame of its own, so the next Escape counts as a new press.
            engine.input().feedKey(KeyCode::Escape, false);
            frame();
        }
    }
}

TEST_F(ScreenLayoutTest, RaceScreensFitEveryWindowShape) {
    struct Controls { const char* name; bool touch, wheel; };
    const Controls controls[] = {
        {"keyboard", false, false},
        {"touch buttons, manual gearbox", true, false},
        {"touch wheel, manual gearbox", true, true},
    };
    openGarage();
    for (const Shape& shape : kShapes) {
        setShape(shape);
        const std::string at = std::to_string(shape.width) + "x" + std::to_string(shape.height) + " (" + shape.name + ") ";
        for (const Controls& c : controls) {
            // The control settings have to be in place before the track loads, because the race
            // screen is measured after a single frame.
            auto s = VHX_Settings::Instance();
            s->controllerType = c.touch ? VHX_Settings::ControllerType::Mobile : VHX_Settings::ControllerType::Keyboard;
            s->useSteeringWheelForSteering = c.wheel;
            // Touch runs use the manual gearbox, as their names say, so its buttons are part of
            // the layout under test.
            s->useAutomaticGear = !c.touch;
            store.setInt("ControlsShown", 1);  // the first drive's help is checked below
            ASSERT_TRUE(engine.loadSceneNow("DriftTrack"));
            frame();
            checkScreen(at + "race screen, " + c.name, "TrackCanvas");
        }
        // Runs once per shape, on the track left by the last set of controls, the touch wheel.
        click("TrackCanvas/Pause");
        // The root is the panel and not the whole canvas, so the race controls behind it do not
        // count as overlaps.
        checkScreen(at + "pause", "TrackCanvas/PausePanel");
        click("TrackCanvas/PausePanel/Controls");
        checkScreen(at + "controls help", "TrackCanvas/ControlsHelp");
        click("TrackCanvas/ControlsHelp/Close");
    }
}

}  // namespace
}  // namespace cs::testing
