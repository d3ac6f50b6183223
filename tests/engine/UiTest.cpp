/*
 * Checks the UI through a real Engine: a test builds canvases and widgets as scene objects, acts
 * on them, then compares what came out. Input takes one of two paths. Either it is fed to the
 * engine's input and picked up by the next frame, or it goes straight into UiSystem calls, which
 * act without a frame. Buttons made by the helper log their names in one shared list, which tests
 * compare whole, so an extra, missing or misplaced click fails. Tables that need a clean scene or
 * another screen size build a separate world for each row.
 */
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventDispatcher.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace cs {
namespace {

// --- Fixture ----------------------------------------------------------------
// At the default screen (1366 x 768) canvas units are screen pixels, so the
// rects below read directly as pointer positions.

struct UiWorld {
    Engine engine;
    std::vector<std::string> clicks;  // names of the buttons clicked, in order

    UiSystem& ui() { return engine.system<UiSystem>(); }

    // Returns the scene object and not the Canvas, because widgets are parented to the object;
    // callers fetch the Canvas from it when they need to change a setting.
    SceneObject& makeCanvas(const std::string& name, int sortOrder = 0) {
        SceneObject& o = engine.createObject(name);
        o.addComponent<Canvas>().sortOrder = sortOrder;
        return o;
    }

    // Places a widget by its bottom-left corner and size, in the parent's units.
    static void place(Widget& w, UiRect r) {
        // Both anchors and the pivot collapse onto the bottom-left corner, so anchoredPosition is
        // the offset between the two corners and sizeDelta is the whole size. With {100, 100, 200,
        // 200} the widget covers 100 to 300 on both axes. Were the anchors apart, the parent's
        // span would be added to the size.
        w.anchorMin = w.anchorMax = w.pivot = {0.0f, 0.0f};
        w.anchoredPosition = {r.x, r.y};
        w.sizeDelta = {r.width, r.height};
    }

    SceneObject& makeImage(SceneObject& parent, const std::string& name, UiRect r) {
        SceneObject& o = engine.createObject(name, &parent.transform());
        place(o.addComponent<Image>(), r);
        return o;
    }

    // An image with a button that records its clicks by object name.
    Button& makeButton(SceneObject& parent, const std::string& name, UiRect r) {
        // The button shares its object with the image. The image supplies the area a pointer can
        // hit, and the button handles the click.
        SceneObject& o = makeImage(parent, name, r);
        Button& b = o.addComponent<Button>();
        // The name is captured by value because the parameter is only a reference that may end
        // with the call. The captured this ties the listener to this very UiWorld, so a world must
        // not be copied or moved once it has buttons.
        b.onClick.addListener([this, name] { clicks.push_back(name); });
        return b;
    }

    void frame() { engine.frame(1.0f / 60.0f); }

    // Feeding only hands the position to the input; the frame that follows lets the UI react to it
    // before the next step of a test.
    void mouseTo(glm::vec2 p) {
        engine.input().feedPointerPosition(p);
        frame();
    }
    void mouseButton(bool down) {
        engine.input().feedPointerButton(PointerButton::Left, down);
        frame();
    }
    // A mouse press and release, a frame each, at one point.
    void mouseTap(glm::vec2 p) {
        // The position gets no frame of its own, so the press frame sees the new place and the
        // button going down together. The release then comes in a second frame.
        engine.input().feedPointerPosition(p);
        mouseButton(true);
        mouseButton(false);
    }
    // One call stands for one frame of touch input. A finger keeps its id from call to call, and
    // its phase tells whether it has landed, moved or lifted.
    void touches(std::vector<Touch> list) {
        engine.input().feedTouches(std::move(list));
        frame();
    }
};

// The helpers live in UiWorld and not here so that a test can also create more worlds as local
// variables, while the fixture's own members stay usable without a prefix.
class UiTest : public ::testing::Test, public UiWorld {};

// Formats with %g so that whole coordinates print without decimals, as in (550,350), which keeps
// the expected event strings short. Two such numbers with brackets, comma and terminator fit
// easily in the buffer.
std::string text(glm::vec2 v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "(%g,%g)", v.x, v.y);
    return buf;
}

// --- Hit test ---------------------------------------------------------------

TEST_F(UiTest, ClicksGoToTheTopMostRaycastTarget) {
    // The area spans 100 to 300 on both axes and the tap lands in its middle. Widgets that fill it
    // are thus all under the pointer, and only stacking, flags and clipping decide who gets the
    // click.
    const UiRect area{100, 100, 200, 200};
    const glm::vec2 centre{200, 200};
    struct Case {
        const char* what;
        // The row's world is passed in, because building into the fixture's own engine would leave
        // widgets of one row lying over the next.
        std::function<void(UiWorld&, SceneObject& canvas)> build;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a later sibling is on top",
         [&](UiWorld& t, SceneObject& c) { t.makeButton(c, "A", area); t.makeButton(c, "B", area); }, {"B"}},
        {"a child is on top of its parent",
         [&](UiWorld& t, SceneObject& c) { t.makeButton(t.makeButton(c, "A", area).object(), "B", {0, 0, 200, 200}); },
         {"B"}},
        {"a canvas of higher sort order is on top, whatever the creation order",
         [&](UiWorld& t, SceneObject& c) {
             // This canvas was created first with order 0 and is raised to 5 here. Low comes later
             // with order 0, so if creation order decided, B would win.
             c.getComponent<Canvas>()->sortOrder = 5;
             t.makeButton(c, "A", area);
             t.makeButton(t.makeCanvas("Low", 0), "B", area);
         },
         {"A"}},
        {"a press on a button's label goes up to the button",
         [&](UiWorld& t, SceneObject& c) {
             Button& a = t.makeButton(c, "A", area);
             SceneObject& label = t.engine.createObject("Label", &a.transform());
             auto& l = label.addComponent<TextLabel>();
             place(l, {0, 0, 200, 200});
             // Switched on explicitly so that the label itself is what the press hits. The click
             // then has to climb from the label to the button on its parent.
             l.raycastTarget = true;
         },
         {"A"}},
        {"a plain image on top covers the button",
         [&](UiWorld& t, SceneObject& c) { t.makeButton(c, "A", area); t.makeImage(c, "Cover", area); }, {}},
        {"an image with raycastTarget off does not cover",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             t.makeImage(c, "Glass", area).getComponent<Image>()->raycastTarget = false;
         },
         {"A"}},
        {"a non-interactable button on top still covers",
         [&](UiWorld& t, SceneObject& c) { t.makeButton(c, "A", area); t.makeButton(c, "B", area).interactable = false; },
         {}},
        {"an inactive panel on top takes nothing",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             // The panel starts at 0, 0 and fills the screen, so the area means the same place
             // inside it as on the canvas, and B lies exactly over A.
             SceneObject& panel = t.makeImage(c, "Panel", {0, 0, 1366, 768});
             t.makeButton(panel, "B", area);
             panel.setActive(false);
         },
         {"A"}},
        {"a disabled image on top takes nothing",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             // Only the image is disabled; the button component stays enabled. A button without an
             // enabled image has nothing to hit, so the press reaches A.
             t.makeButton(c, "B", area).object().getComponent<Image>()->setEnabled(false);
         },
         {"A"}},
        {"a panel whose CanvasGroup does not block raycasts lets the press through",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             SceneObject& panel = t.makeImage(c, "Panel", {0, 0, 1366, 768});
             t.makeButton(panel, "B", area);
             // Compare with the next row: here the whole panel drops out of the hit test and A
             // below is clicked, while a group that is merely not interactable still stops the
             // press.
             panel.addComponent<CanvasGroup>().blocksRaycasts = false;
         },
         {"A"}},
        {"a panel whose CanvasGroup is not interactable covers and clicks nothing",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             SceneObject& panel = t.makeImage(c, "Panel", {0, 0, 1366, 768});
             t.makeButton(panel, "B", area);
             panel.addComponent<CanvasGroup>().interactable = false;
         },
         {}},
        // Windows at x 400..600 with a button hanging out of them over the centre.
        {"a button clipped away by its window's RectMask neither takes the press nor covers",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             SceneObject& window = t.makeImage(c, "Window", {400, 100, 200, 200});
             window.addComponent<RectMask>();
             // The x of -300 counts from the window's left edge at 400, so B covers 100 to 500 on
             // the screen. The tap at 200 is inside B but outside the window, whose mask cuts B
             // off left of 400.
             t.makeButton(window, "B", {-300, 0, 400, 200});
         },
         {"A"}},
        {"inside its window's RectMask a button takes the press",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             SceneObject& window = t.makeImage(c, "Window", {0, 0, 400, 400});
             window.addComponent<RectMask>();
             // B runs from -100 to 300 and the window from 0 to 400, so the tap at 200 is inside
             // both, and B lies over A.
             t.makeButton(window, "B", {-100, 100, 400, 200});
         },
         {"B"}},
        {"nested RectMasks: the outer window clips where the inner one would not",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             SceneObject& outer = t.makeImage(c, "Outer", {400, 100, 200, 200});
             outer.addComponent<RectMask>();
             // Inner covers 400 - 300 = 100 up to 600 on the screen and would let the tap at 200
             // through. Outer begins at 400 and rules it out, so a hit has to pass the masks of
             // all ancestors, not just the nearest.
             SceneObject& inner = t.makeImage(outer, "Inner", {-300, 0, 500, 200});
             inner.addComponent<RectMask>();
             t.makeButton(inner, "B", {0, 0, 500, 200});
         },
         {"A"}},
        {"a disabled RectMask clips nothing",
         [&](UiWorld& t, SceneObject& c) {
             t.makeButton(c, "A", area);
             SceneObject& window = t.makeImage(c, "Window", {400, 100, 200, 200});
             // The same geometry as the first mask row, with the mask off, so the different result
             // comes from the mask alone.
             window.addComponent<RectMask>().setEnabled(false);
             t.makeButton(window, "B", {-300, 0, 400, 200});
         },
         {"B"}},
    };
    for (const Case& c : cases) {
        UiWorld row;  // a fresh engine per row
        SceneObject& canvas = row.makeCanvas("UI");
        c.build(row, canvas);
        row.mouseTap(centre);
        // The row's description is printed on failure, and the loop goes on to the remaining rows.
        EXPECT_EQ(row.clicks, c.expected) << c.what;
    }
}

TEST_F(UiTest, AClickNeedsPressAndReleaseOnTheSameHandler) {
    SceneObject& canvas = makeCanvas("UI");
    makeButton(canvas, "A", {100, 100, 200, 200});
    makeButton(canvas, "B", {400, 100, 200, 200});

    // Mouse: pressed on A, released on B; pressed beside both, released on A.
    engine.input().feedPointerPosition({200, 200});
    // The position fed above takes effect in this same frame, so the press begins on A, which
    // spans x 100 to 300. B spans 400 to 600, and 700 is beside both.
    mouseButton(true);
    mouseTo({500, 200});
    mouseButton(false);
    engine.input().feedPointerPosition({700, 200});
    mouseButton(true);
    mouseTo({200, 200});
    mouseButton(false);
    EXPECT_TRUE(clicks.empty());

    // Two fingers at once are two pointers: each clicks its own button.
    touches({{0, {200, 200}, {}, TouchPhase::Began}, {1, {500, 200}, {}, TouchPhase::Began}});
    // Both fingers lift in one frame, and the clicks are expected in the order of the touch list:
    // A, then B.
    touches({{0, {200, 200}, {}, TouchPhase::Ended}, {1, {500, 200}, {}, TouchPhase::Ended}});
    EXPECT_EQ(clicks, (std::vector<std::string>{"A", "B"}));

    // A finger that slides from A to B clicks neither.
    clicks.clear();
    touches({{2, {200, 200}, {}, TouchPhase::Began}});
    // The third field is the movement since the last report: 500 - 200 = 300.
    touches({{2, {500, 200}, {300, 0}, TouchPhase::Moved}});
    touches({{2, {500, 200}, {}, TouchPhase::Ended}});
    EXPECT_TRUE(clicks.empty());
}

TEST_F(UiTest, ButtonStateFollowsThePointerForTheRenderer) {
    SceneObject& canvas = makeCanvas("UI");
    Button& b = makeButton(canvas, "A", {100, 100, 200, 200});
    const glm::vec2 on{200, 200}, off{700, 200};
    mouseTo(off);
    EXPECT_EQ(b.state(), Button::State::Normal);
    mouseTo(on);
    EXPECT_EQ(b.state(), Button::State::Highlighted);
    mouseButton(true);
    EXPECT_EQ(b.state(), Button::State::Pressed);
    mouseTo(off);  // held and dragged away: released here it would not click
    EXPECT_EQ(b.state(), Button::State::Normal);
    mouseTo(on);
    EXPECT_EQ(b.state(), Button::State::Pressed);
    // Released over the button, so it clicks, and since the mouse still hovers there the state
    // falls back to Highlighted and not to Normal.
    mouseButton(false);
    EXPECT_EQ(b.state(), Button::State::Highlighted);
    EXPECT_EQ(clicks, (std::vector<std::string>{"A"}));

    // The pointer still rests on the button, so Disabled has to win over Highlighted. No frame
    // runs before the checks below, so state and colour must follow the change at once.
    b.interactable = false;
    canvas.addComponent<CanvasGroup>().alpha = 0.5f;
    EXPECT_EQ(b.state(), Button::State::Disabled);
    UiColor drawn = b.object().getComponent<Image>()->drawColor();
    EXPECT_FLOAT_EQ(drawn.r, b.colors.disabled.r);
    // The group's alpha multiplies the alpha of the state colour; it does not replace it.
    EXPECT_FLOAT_EQ(drawn.a, b.colors.disabled.a * 0.5f);
}

// --- Layout -----------------------------------------------------------------

TEST_F(UiTest, RectsScaleFromTheReferenceResolutionToTheScreen) {
    // A panel stretched over the canvas, 50 units in from every edge; in it a
    // 200 x 60 box hung from its top-right corner, 10 in and 20 down.
    struct Case {
        int width, height;
        float match;
        UiRect expected;  // screen pixels
    };
    // Traced for the reference size: the panel spans 50 to 1316 by 50 to 718. The box's top-right
    // corner is then at 1316 - 10 = 1306 and 718 - 20 = 698, and its bottom-left at 1106, 638. For
    // other screens the same sums are done in canvas units and multiplied by the scale: with a
    // canvas 1024.5 high, y is 894.5 x 1024/1366 = 670.548.
    const Case cases[] = {
        {1366, 768, 0.0f, {1106.0f, 638.0f, 200.0f, 60.0f}},         // the reference itself
        {1920, 1080, 0.0f, {1554.553f, 897.277f, 281.113f, 84.334f}},  // x 1920/1366; canvas 1366 x 768.375
        {1920, 1080, 1.0f, {1554.375f, 897.188f, 281.250f, 84.375f}},  // x 1080/768; canvas 1365.33 x 768
        {1024, 768, 0.0f, {829.095f, 670.548f, 149.927f, 44.978f}},    // x 1024/1366; canvas 1366 x 1024.5
        {1024, 768, 1.0f, {764.0f, 638.0f, 200.0f, 60.0f}},           // x 1; canvas 1024 x 768
    };
    for (const Case& c : cases) {
        UiWorld w;
        w.engine.platform().screenWidth = c.width;
        w.engine.platform().screenHeight = c.height;
        SceneObject& root = w.makeCanvas("UI");
        root.getComponent<Canvas>()->matchWidthOrHeight = c.match;
        SceneObject& panelObject = w.engine.createObject("Panel", &root.transform());
        Widget& panel = panelObject.addComponent<Widget>();
        panel.anchorMin = {0, 0};
        panel.anchorMax = {1, 1};
        // With the anchors spread to the parent's corners, sizeDelta is added to the parent's
        // size, so -100 makes the panel 1266 wide on a 1366 canvas. The expected rects count on
        // the default pivot splitting that loss evenly, 50 on each side.
        panel.sizeDelta = {-100, -100};
        Button& button = w.makeButton(panelObject, "Box", {});
        Widget& box = *button.object().getComponent<Widget>();
        // Overrides the corner placement made by the helper. With anchors and pivot at the top
        // right, anchoredPosition runs from the panel's top-right corner to the box's own, so
        // negative values point inwards.
        box.anchorMin = box.anchorMax = box.pivot = {1, 1};
        box.anchoredPosition = {-10, -20};
        box.sizeDelta = {200, 60};

        // No frame has run yet, so the rect cannot depend on a layout pass made once per frame.
        UiRect r = box.screenRect();
        std::string row = std::to_string(c.width) + "x" + std::to_string(c.height) + " match " + std::to_string(c.match);
        EXPECT_NEAR(r.x, c.expected.x, 0.01f) << row;
        EXPECT_NEAR(r.y, c.expected.y, 0.01f) << row;
        EXPECT_NEAR(r.width, c.expected.width, 0.01f) << row;
        EXPECT_NEAR(r.height, c.expected.height, 0.01f) << row;

        // The pointer finds it where it is drawn: just inside the top-right corner, not just outside.
        glm::vec2 corner = c.expected.max();
        EXPECT_TRUE(box.containsScreenPoint(corner - glm::vec2(0.5f))) << row;
        EXPECT_FALSE(box.containsScreenPoint(corner + glm::vec2(0.5f))) << row;
        // A tap through the mouse path confirms that hit testing applies the same scale as
        // screenRect().
        w.mouseTap(c.expected.center());
        EXPECT_EQ(w.clicks, (std::vector<std::string>{"Box"})) << row;
    }
}

// Expand matches the width below the reference's shape and the height above
// it, so the canvas never gets smaller than the reference either way.
TEST_F(UiTest, ExpandKeepsTheCanvasAtLeastTheReference) {
    struct Case { int width, height; float scale; float canvasW, canvasH; };
    // The scale is the smaller of the two ratios to the reference. For 2560 x 1080 these are 1.874
    // and 1.406; the height wins, and the canvas becomes 2560 / 1.40625 = 1820.44 wide.
    const Case cases[] = {
        {1366, 768, 1.0f, 1366.0f, 768.0f},
        {1024, 768, 1024.0f / 1366.0f, 1366.0f, 1024.5f},  // 4:3: the width decides
        {800, 600, 800.0f / 1366.0f, 1366.0f, 1024.5f},
        {2560, 1080, 1080.0f / 768.0f, 1820.44f, 768.0f},  // 21:9: the height decides
    };
    for (const Case& c : cases) {
        UiWorld w;
        w.engine.platform().screenWidth = c.width;
        w.engine.platform().screenHeight = c.height;
        Canvas& canvas = *w.makeCanvas("UI").getComponent<Canvas>();
        canvas.scaleMode = CanvasScaleMode::Expand;
        std::string row = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_NEAR(canvas.scaleFactor(), c.scale, 1e-4f) << row;
        // Looser than the tolerance for the scale, since the expected sizes are written with two
        // decimals at most.
        EXPECT_NEAR(canvas.rect().width, c.canvasW, 0.05f) << row;
        EXPECT_NEAR(canvas.rect().height, c.canvasH, 0.05f) << row;
    }
}

// --- Slider and scroll bar ------------------------------------------------------

TEST_F(UiTest, SliderRaisesOnEveryChangeButNotOnASilentSet) {
    SceneObject& canvas = makeCanvas("UI");
    SceneObject& o = makeImage(canvas, "Volume", {100, 100, 400, 40});
    Slider& s = o.addComponent<Slider>();
    s.setRange(0, 10);
    std::vector<float> raised;
    s.onValueChanged.addListener([&](float v) { raised.push_back(v); });

    s.setValue(4);
    s.setValue(4);  // unchanged: nothing
    s.setValueWithoutNotify(6);
    EXPECT_FLOAT_EQ(s.value(), 6);
    s.setValue(12);  // clamped
    s.setValue(-1);
    // Listeners get the clamped value, 10 for 12 and 0 for -1. The 6 is absent although the slider
    // did hold it.
    EXPECT_EQ(raised, (std::vector<float>{4, 10, 0}));

    // Rounding to whole numbers, halves to even.
    struct Case { float in, expected; };
    const Case cases[] = {{2.4f, 2}, {2.5f, 2}, {3.5f, 4}, {7.6f, 8}, {-3, 0}, {12, 10}};
    s.setWholeNumbers(true);
    for (const Case& c : cases) {
        // None of the expected results is 5, so each row is a real change and must raise exactly
        // once. The silent set keeps the reset itself out of the list.
        s.setValueWithoutNotify(5);
        raised.clear();
        s.setValue(c.in);
        EXPECT_FLOAT_EQ(s.value(), c.expected) << c.in;
        EXPECT_EQ(raised, (std::vector<float>{c.expected})) << c.in;
    }
    // Switching rounding on rounds the value there is, and says so.
    s.setWholeNumbers(false);
    s.setValueWithoutNotify(6.5f);
    raised.clear();
    s.setWholeNumbers(true);
    EXPECT_EQ(raised, (std::vector<float>{6}));
}

TEST_F(UiTest, SliderFollowsAPointerDragAndLaysOutItsFill) {
    SceneObject& canvas = makeCanvas("UI");
    SceneObject& o = makeImage(canvas, "Volume", {100, 100, 400, 40});
    Slider& s = o.addComponent<Slider>();
    s.setRange(0, 10);
    SceneObject& fill = engine.createObject("Fill", &o.transform());
    // The slider shows its value by moving this widget's anchorMax, so the fill needs no size of
    // its own here.
    s.fillRect = &fill.addComponent<Image>();
    std::vector<float> raised;
    s.onValueChanged.addListener([&](float v) { raised.push_back(v); });

    // The track starts at 100 and is 400 long, so x 200 gives (200 - 100) / 400 = 0.25, or 2.5 in
    // the range 0 to 10. The press alone sets the value, before any movement.
    ui().pointerDown(5, {200, 120});  // a quarter along
    ui().pointerMove(5, {400, 120});  // three quarters
    EXPECT_FLOAT_EQ(s.fillRect->anchorMax.x, 0.75f);
    // The pointer that pressed the slider keeps it until release, wherever it goes; the position
    // is clamped to the end of the track, which gives 10.
    ui().pointerMove(5, {900, 500});  // far past the end, off the slider: still its drag
    ui().pointerUp(5, {900, 500});
    ui().pointerMove(5, {200, 120});  // released: no longer moves it
    EXPECT_EQ(raised, (std::vector<float>{2.5f, 7.5f, 10}));

    // The direction decides which end is the minimum.
    struct Case { UiDirection direction; float expected; };
    const Case cases[] = {
        {UiDirection::LeftToRight, 2.5f},
        {UiDirection::RightToLeft, 7.5f},
        {UiDirection::BottomToTop, 2.5f},
        {UiDirection::TopToBottom, 7.5f},
    };
    // Equal sides let one press point serve both axes: (700 - 600) / 400 and (200 - 100) / 400 are
    // both 0.25, which the reversed directions turn into 0.75.
    SceneObject& square = makeImage(canvas, "Square", {600, 100, 400, 400});
    Slider& q = square.addComponent<Slider>();
    q.setRange(0, 10);
    // The slider is not reset between rows. The expected values alternate, so from the second row
    // on a press that changed nothing would fail.
    for (const Case& c : cases) {
        q.direction = c.direction;
        ui().pointerDown(6, {700, 200});  // a quarter in from the left and from the bottom
        ui().pointerUp(6, {700, 200});
        EXPECT_FLOAT_EQ(q.value(), c.expected) << static_cast<int>(c.direction);
    }
}

TEST_F(UiTest, ScrollBarSnapsToStepsAndCentresItsHandleOnThePointer) {
    SceneObject& canvas = makeCanvas("UI");
    SceneObject& o = makeImage(canvas, "List", {100, 100, 400, 40});
    ScrollBar& bar = o.addComponent<ScrollBar>();
    struct Case { int steps; float in, expected; };
    // With n steps the positions lie 1 / (n - 1) apart. For 5 steps 0.33 / 0.25 = 1.32 rounds to
    // 1, giving 0.25, and 0.375 / 0.25 = 1.5 rounds to the even 2, giving 0.5.
    const Case cases[] = {
        {0, 0.33f, 0.33f},   // continuous
        {5, 0.33f, 0.25f},   // positions 0, .25, .5, .75, 1
        {5, 0.375f, 0.5f},   // half-way between two: to the even one
        {3, 0.25f, 0.0f},    // 0, .5, 1: half-way again, to 0
        {2, 0.6f, 1.0f},     // only the two ends
        {5, 1.7f, 1.0f},     // clamped
    };
    for (const Case& c : cases) {
        bar.setNumberOfSteps(c.steps);
        bar.setValue(c.in);
        EXPECT_FLOAT_EQ(bar.value(), c.expected) << c.steps << " steps, " << c.in;
    }

    // A 100 px handle on a 400 px track: its centre travels from 150 to 450.
    bar.setNumberOfSteps(0);
    bar.setSize(0.25f);
    std::vector<float> raised;
    bar.onValueChanged.addListener([&](float v) { raised.push_back(v); });
    ui().pointerDown(4, {300, 120});
    ui().pointerMove(4, {150, 120});
    ui().pointerMove(4, {120, 120});  // beyond the travel: stays at the end
    ui().pointerUp(4, {120, 120});
    // The value is (x - 150) / 300: 300 gives 0.5 and 150 gives 0. At 120 it is clamped to 0
    // again, and being unchanged it raises nothing.
    EXPECT_EQ(raised, (std::vector<float>{0.5f, 0.0f}));
}

// --- Script clicks ----------------------------------------------------------

TEST_F(UiTest, ClickObjectExplainsWhyItCannotClick) {
    SceneObject& canvas = makeCanvas("UI");
    makeButton(canvas, "Below", {100, 100, 200, 200});
    // Cover spans 150 to 350 and hides Below's centre at 200, 200 but leaves its left and bottom
    // edges free. A visible edge is not enough: the click is still refused.
    makeImage(canvas, "Cover", {150, 150, 200, 200});
    SceneObject& panel = makeImage(canvas, "Panel", {600, 400, 300, 300});
    makeButton(panel, "Hidden", {10, 10, 100, 50});
    // Hidden's own switch is left alone; only its parent is off, and the message must name that
    // parent as the cause.
    panel.setActive(false);
    makeButton(canvas, "Off", {600, 100, 100, 50}).interactable = false;
    makeButton(canvas, "Free", {800, 100, 100, 50});
    SceneObject& window = makeImage(canvas, "Window", {1000, 400, 200, 200});
    window.addComponent<RectMask>();
    makeButton(window, "Near", {10, 10, 100, 50});
    // The window ends at x 1200 and Far starts at 1250, so the mask removes it entirely even
    // though the screen reaches to 1366.
    makeButton(window, "Far", {250, 10, 100, 50});  // on the screen, beside the window

    struct Case { const char* path; bool ok; const char* errorFragment; };
    const Case cases[] = {
        {"UI/Below", false, "covered by 'UI/Cover'"},
        {"UI/Panel/Hidden", false, "inactive ('UI/Panel' is switched off)"},
        {"UI/Off", false, "not interactable"},
        {"UI/Cover", false, "nothing on it or above it takes clicks"},
        {"UI/Free", true, ""},
        {"UI/Window/Far", false, "clipped away by the RectMask on 'UI/Window'"},
        {"UI/Window/Near", true, ""},
    };
    for (const Case& c : cases) {
        // One target sits under a switched-off panel and must still be found, or the reason for
        // the refusal could not be tested.
        SceneObject* target = engine.findObject(c.path, true);
        // Stops the test here, because the target is dereferenced below.
        ASSERT_NE(target, nullptr) << c.path;
        std::string error;
        clicks.clear();
        EXPECT_EQ(ui().clickObject(*target, &error), c.ok) << c.path;
        EXPECT_NE(error.find(c.errorFragment), std::string::npos) << c.path << ": " << error;
        // A refused click must not reach any listener, and an accepted one must reach it once,
        // with no frame in between.
        EXPECT_EQ(clicks.size(), c.ok ? 1u : 0u) << c.path;
    }
}

// --- Pointer events for game code ------------------------------------------------

TEST_F(UiTest, DispatcherReportsAFingerDragInOrder) {
    SceneObject& canvas = makeCanvas("UI");
    SceneObject& pedal = makeImage(canvas, "Gas", {500, 300, 200, 200});
    auto& d = pedal.addComponent<PointerEventDispatcher>();
    std::vector<std::string> seen;
    // Builds a listener that writes one line per event: its name, the position, d for the delta, p
    // for the press position and # for the pointer id. The name is kept as a pointer, which holds
    // because string literals are passed.
    auto record = [&](const char* what) {
        return [&seen, what](const PointerEventData& e) {
            seen.push_back(std::string(what) + " " + text(e.position) + " d" + text(e.delta) + " p" +
                           text(e.pressPosition) + " #" + std::to_string(e.pointerId));
        };
    };
    d.onPointerEnter.addListener(record("enter"));
    d.onPointerExit.addListener(record("exit"));
    d.onPointerDown.addListener(record("down"));
    d.onPointerUp.addListener(record("up"));
    d.onPointerClick.addListener(record("click"));
    d.onBeginDrag.addListener(record("begin"));
    d.onDrag.addListener(record("drag"));
    d.onEndDrag.addListener(record("end"));

    touches({{3, {550, 350}, {}, TouchPhase::Began}});
    touches({{3, {552, 350}, {2, 0}, TouchPhase::Moved}});  // a wobble, not yet a drag
    // Now 12 px from the press, the finger is dragging, and begin and the first drag come
    // together. Their delta is this frame's 10, not the 12 since the press.
    touches({{3, {562, 350}, {10, 0}, TouchPhase::Moved}});
    touches({{3, {600, 380}, {38, 30}, TouchPhase::Moved}});
    frame();  // held still: nothing
    // The finger lifts over the object it pressed, so a click is raised although it has dragged;
    // the order is up, click, end.
    touches({{3, {600, 380}, {}, TouchPhase::Ended}});
    // One more frame without the finger, so that events raised after it is gone would show in the
    // list too. The exit comes last and carries its own position as the press position, since the
    // press is over.
    frame();

    const std::vector<std::string> expected = {
        "enter (550,350) d(0,0) p(550,350) #3",
        "down (550,350) d(0,0) p(550,350) #3",
        "begin (562,350) d(10,0) p(550,350) #3",
        "drag (562,350) d(10,0) p(550,350) #3",
        "drag (600,380) d(38,30) p(550,350) #3",
        "up (600,380) d(0,0) p(550,350) #3",
        "click (600,380) d(0,0) p(550,350) #3",
        "end (600,380) d(0,0) p(550,350) #3",
        "exit (600,380) d(0,0) p(600,380) #3",
    };
    EXPECT_EQ(seen, expected);

    // A finger lifted outside: the pedal hears it leave, the release, no click.
    seen.clear();
    ui().pointerDown(9, {550, 350});
    // Leaving the pedal and starting the drag happen in one move: exit comes first, then begin and
    // drag, which still go to the pressed object. As it has already left, the release brings no
    // second exit.
    ui().pointerMove(9, {900, 350});
    ui().pointerUp(9, {900, 350});
    const std::vector<std::string> outside = {
        "enter (550,350) d(0,0) p(550,350) #9",
        "down (550,350) d(0,0) p(550,350) #9",
        "exit (900,350) d(350,0) p(550,350) #9",
        "begin (900,350) d(350,0) p(550,350) #9",
        "drag (900,350) d(350,0) p(550,350) #9",
        "up (900,350) d(0,0) p(550,350) #9",
        "end (900,350) d(0,0) p(550,350) #9",
    };
    EXPECT_EQ(seen, outside);

    // In a group that is not interactable (a paused race), it hears the finger
    // come and go, and no press.
    seen.clear();
    // Set on the canvas root, so it reaches the pedal as a descendant. Hover events pass, while
    // down, up and click are held back.
    canvas.addComponent<CanvasGroup>().interactable = false;
    ui().pointerDown(9, {550, 350});
    ui().pointerUp(9, {550, 350});
    EXPECT_EQ(seen, (std::vector<std::string>{"enter (550,350) d(0,0) p(550,350) #9",
                                              "exit (550,350) d(0,0) p(550,350) #9"}));
}

// --- Text field -------------------------------------------------------------

TEST_F(UiTest, TextFieldTakesTypingWhileFocusedUpToItsLimitInCharacters) {
    SceneObject& canvas = makeCanvas("UI");
    SceneObject& o = makeImage(canvas, "Name", {100, 500, 300, 40});
    TextField& field = o.addComponent<TextField>();
    // Counts characters, not bytes: the text accepted below has four characters but takes eight
    // bytes in UTF-8.
    field.characterLimit = 4;
    SceneObject& labelObject = engine.createObject("Text", &o.transform());
    field.textComponent = &labelObject.addComponent<TextLabel>();
    std::vector<std::string> changed, ended;
    field.onValueChanged.addListener([&](const std::string& s) { changed.push_back(s); });
    field.onEndEdit.addListener([&](const std::string& s) { ended.push_back(s); });

    field.insertText("ignored");  // not focused yet
    // Clicking is what gives the field focus, and the steps below depend on it, hence the assert.
    ASSERT_TRUE(ui().clickObject(o, nullptr));
    EXPECT_TRUE(field.focused());
    // The line break is dropped without using up a place, and x is cut off as the fifth character.
    // The whole insert raises one change.
    field.insertText("ab\n速度x");  // four characters fit: a, b and two of three bytes each
    EXPECT_EQ(field.text(), "ab速度");
    EXPECT_EQ(field.textComponent->text(), "ab速度");
    // Backspace has to remove a whole character, here three bytes; taking a single byte would
    // leave broken UTF-8.
    engine.input().feedKey(KeyCode::Backspace, true);
    frame();
    engine.input().feedKey(KeyCode::Backspace, false);
    EXPECT_EQ(field.text(), "ab速");

    // The point is outside the field, which spans 100 to 400 by 500 to 540, and no widget lies
    // there, so a press on empty canvas is enough to take the focus away.
    ui().pointerDown(1, {900, 100});  // a press elsewhere ends the edit
    ui().pointerUp(1, {900, 100});
    EXPECT_FALSE(field.focused());
    EXPECT_EQ(ui().focusedTextField(), nullptr);
    // The text typed before the focus left no trace, and ending the edit raises no further change;
    // it reports the final text once through onEndEdit.
    EXPECT_EQ(changed, (std::vector<std::string>{"ab速度", "ab速"}));
    EXPECT_EQ(ended, (std::vector<std::string>{"ab速"}));
}

}  // namespace
}  // namespace cs
