// The track strip: end points per screen shape, and a drag that follows the
// pointer and stays between the ends.

#include "content/UiBuilder.h"
#include "engine/ui/Image.h"
#include "garage/TrackSelectListView.h"
#include "support/GarageFixture.h"

namespace cs::testing {
namespace {

// Drives a TrackSelectListView through fed-in pointer and touch input and reads back where its
// widget ends up. SetUp settles a first pointer position, addStrip puts a new strip in the garage
// canvas and points widget at it, and the tests then alternate input with frame(), since the strip
// moves while a frame runs. A drag is held between startPoint and endPoint, and the latter depends
// on the screen's shape.
class ListViewTest : public GarageFixture {
protected:
    void SetUp() override {
        openGarage();
        // The frame that follows takes in this first position, so the moves of a test are measured
        // from x 683 and not from wherever the pointer stood before.
        engine.input().feedPointerPosition(mouse);
        frame();
    }
    // A strip widget in the garage canvas, anchored x 0; its start runs in the next frame.
    TrackSelectListView& addStrip() {
        SceneObject* canvas = engine.findObject("GarageCanvas");
        if (!canvas) throw std::runtime_error("no garage canvas");
        Image& image = uiImage(*canvas, "Strip", {0, 500, 5900, 200}, {0, 0, 0, 0.2f});
        // Starting at 0 makes stripX() equal to the distance dragged until an end is reached.
        image.anchoredPosition = {0.0f, 0.0f};
        widget = &image;
        return image.object().addComponent<TrackSelectListView>();
    }
    void moveMouse(float dx) {
        mouse.x += dx;
        engine.input().feedPointerPosition(mouse);
    }
    float stripX() const { return widget->anchoredPosition.x; }

    Ref<Image> widget;
    glm::vec2 mouse{683.0f, 100.0f};
};

TEST_F(ListViewTest, EndPointFollowsTheScreenShape) {
    struct Case { int width, height, endPoint; };
    for (const Case& c : {Case{1366, 768, -4614}, Case{1920, 1080, -4614}, Case{1024, 768, -4879},
                          Case{2048, 1536, -4879}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The size has to be set before the strip's start runs, as the end point and scale are
        // checked after a single frame. 1366 / 1024 gives a scale of about 1.33, 1366 / 2048 about
        // 0.67, yet both 4:3 screens share one end point.
        engine.platform().screenWidth = c.width;
        engine.platform().screenHeight = c.height;
        LogCapture log(engine.log());
        TrackSelectListView& strip = addStrip();
        frame();
        EXPECT_EQ(strip.endPoint, c.endPoint);
        EXPECT_FLOAT_EQ(strip.screenScale, 1366.0f / static_cast<float>(c.width));
        EXPECT_TRUE(log.contains("Endpoint is " + std::to_string(c.endPoint)));
    }
}

TEST_F(ListViewTest, MouseDragFollowsThePointerAndStaysWithinTheEnds) {
    TrackSelectListView& strip = addStrip();
    frame();
    // Set by hand to hold the drag without a pointer event; the press itself is tested further
    // down.
    strip.pressing = true;

    // 30 px of mouse: "Mouse X" 3, d 1, step 1 × 120 × 0.02.
    moveMouse(-300.0f);
    frame();
    EXPECT_NEAR(stripX(), -24.0f, 1e-3f) << "moves with the drag, by this frame's step";

    // A long drag left ends on the end point and stays there.
    for (int i = 0; i < 40; ++i) {
        moveMouse(-3000.0f);
        frame();
        ASSERT_GE(stripX(), static_cast<float>(strip.endPoint));
        ASSERT_LE(stripX(), static_cast<float>(strip.startPoint));
    }
    EXPECT_EQ(stripX(), static_cast<float>(strip.endPoint));

    // Turning back leaves the end at once.
    moveMouse(300.0f);
    frame();
    EXPECT_NEAR(stripX(), static_cast<float>(strip.endPoint) + 24.0f, 1e-3f);

    for (int i = 0; i < 40; ++i) {
        moveMouse(3000.0f);
        frame();
        ASSERT_GE(stripX(), static_cast<float>(strip.endPoint));
        ASSERT_LE(stripX(), static_cast<float>(strip.startPoint));
    }
    EXPECT_EQ(stripX(), 50.0f);
    moveMouse(-300.0f);
    frame();
    EXPECT_NEAR(stripX(), 26.0f, 1e-3f);
}

TEST_F(ListViewTest, AnyTouchDragsTheStripScaledByScreenWidth) {
    engine.platform().screenWidth = 1920;
    engine.platform().screenHeight = 1080;
    // At this width the 12 units of the touch shrink by 1366 / 1920 to about 8.54.
    TrackSelectListView& strip = addStrip();
    frame();
    ASSERT_FALSE(strip.pressing);
    // A touch well away from the strip; 100 px: d 5, step 5 × 120 × 0.02 × scale.
    engine.input().feedTouches({Touch{4, {100.0f, 1000.0f}, {-100.0f, 0.0f}, TouchPhase::Moved}});
    frame();
    EXPECT_NEAR(stripX(), -12.0f * 1366.0f / 1920.0f, 1e-3f);
    EXPECT_NEAR(strip.x, -12.0f * 1366.0f / 1920.0f, 1e-3f);
}

TEST_F(ListViewTest, WithoutPressOrTouchTheStripStays) {
    TrackSelectListView& strip = addStrip();
    frame();
    const glm::vec2 centre = widget->screenRect().center();
    engine.system<UiSystem>().pointerDown(9, centre);
    EXPECT_TRUE(strip.pressing);
    engine.system<UiSystem>().pointerUp(9, centre);
    EXPECT_FALSE(strip.pressing);

    widget->anchoredPosition.x = 900.0f;  // outside, but nothing drags it
    // The release above has ended the drag, so this move must neither shift the strip nor pull it
    // back into range: the clamp acts during a drag, not in idle frames.
    moveMouse(-600.0f);
    frame();
    EXPECT_EQ(stripX(), 900.0f);
    EXPECT_EQ(strip.x, 0.0f);
}

TEST_F(ListViewTest, AStripOutsideTheRangeIsPutOnTheNearestEnd) {
    struct Case { glm::vec3 start; bool asWidget; float endX; };
    // The last two cases have no widget, so the strip moves its transform instead. Besides the
    // clamped x, the other coordinates end at 0: (300, 5, 2) becomes (50, 0, 0).
    for (const Case& c : {Case{{500.0f, 40.0f, 0.0f}, true, 50.0f}, Case{{-9000.0f, 40.0f, 0.0f}, true, -4614.0f},
                          Case{{300.0f, 5.0f, 2.0f}, false, 50.0f}, Case{{-6000.0f, -1.0f, 3.0f}, false, -4614.0f}}) {
        SCOPED_TRACE(c.start.x);
        TrackSelectListView* strip = nullptr;
        if (c.asWidget) {
            strip = &addStrip();
            widget->anchoredPosition = {c.start.x, c.start.y};
        } else {
            SceneObject& o = engine.createObject("WorldStrip");
            o.transform().localPosition = c.start;
            strip = &o.addComponent<TrackSelectListView>();
        }
        frame();
        // The pointer does not move here; being pressed is enough to bring the strip back into
        // range.
        strip->pressing = true;
        frame();
        if (c.asWidget) {
            EXPECT_EQ(widget->anchoredPosition, glm::vec2(c.endX, 0.0f));
        } else {
            EXPECT_EQ(strip->transform().position(), glm::vec3(c.endX, 0.0f, 0.0f));
        }
        // Strips of earlier cases stay in the scene, so this one is switched off before the next
        // is added.
        strip->setEnabled(false);
    }
}

}  // namespace
}  // namespace cs::testing
