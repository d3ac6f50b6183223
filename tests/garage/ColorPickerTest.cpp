// The colour picker: the colour text, RGB/HSV in step, events, and the
// satellite widgets' echo suppression, pictures, labels and hex field.

#include "engine/core/Engine.h"
#include "engine/ui/BoxSlider.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Picture.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextLabel.h"
#include "garage/ColorPicker.h"
#include "garage/ColorPickerWidgets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cs::testing {
namespace {

class ColorPickerTest : public ::testing::Test {
protected:
    ColorPickerTest() { engine.log().consoleEnabled = false; }

    ColorPicker& makePicker() {
        SceneObject& o = engine.createObject("Picker");
        return o.addComponent<ColorPicker>();
    }
    // Counts the picker's events.
    struct Counts { int color = 0, hsv = 0; };
    Counts& count(ColorPicker& p) {
        p.onValueChanged.addListener([this](Color) { ++counts.color; });
        p.onHSVChanged.addListener([this](float, float, float) { ++counts.hsv; });
        return counts;
    }

    Engine engine;
    Counts counts;
};

TEST_F(ColorPickerTest, ColourTextsReadAndWriteBack) {
    struct Case { const char* text; bool ok; const char* back; float r, g, b; };
    const Case cases[] = {
        {"100.100.100", true, "100.100.100", 1.0f, 1.0f, 1.0f},
        {"53.59.100", true, "52.58.100", 0.53f, 0.59f, 1.0f},  // the two values that lose a unit
        {"0.12.13.77", true, "0.12.13", 0.0f, 0.12f, 0.13f},    // a fourth piece is ignored
        {"150.0.0", true, "150.0.0", 1.5f, 0.0f, 0.0f},          // not clamped
        {" 5 .+6.-7", true, "5.6.-7", 0.05f, 0.06f, -0.07f},     // blanks and signs
        {"1.1.1", true, "1.1.1", 0.01f, 0.01f, 0.01f},
        {"10.20", false, "", 0, 0, 0},                           // two pieces
        {"10.2a.30", false, "", 0, 0, 0},                        // letters
        {"10..30", false, "", 0, 0, 0},                          // an empty piece
        {"", false, "", 0, 0, 0},
        {"99999999999.0.0", false, "", 0, 0, 0},                 // beyond 32 bits
    };
    for (const Case& c : cases) {
        ColorPicker& p = makePicker();
        p.setColor("20.30.40");
        count(p);
        counts = {};
        if (c.ok) {
            p.setColor(c.text);
            EXPECT_FLOAT_EQ(p.R(), c.r) << c.text;
            EXPECT_FLOAT_EQ(p.G(), c.g) << c.text;
            EXPECT_FLOAT_EQ(p.B(), c.b) << c.text;
            EXPECT_EQ(p.A(), 1.0f) << c.text;
            EXPECT_EQ(p.getRGB(), c.back) << c.text;
            EXPECT_EQ(counts.color, 1) << c.text;
        } else {
            EXPECT_THROW(p.setColor(c.text), ColorTextError) << c.text;
            EXPECT_EQ(p.getRGB(), "20.30.40") << c.text << ": the colour is kept";
            EXPECT_EQ(counts.color + counts.hsv, 0) << c.text << ": no event";
        }
    }
}

TEST_F(ColorPickerTest, OnlyFiftyThreeAndFiftyNineLoseAUnitOnTheWayBack) {
    for (int i = 0; i <= 100; ++i) {
        const std::string t = std::to_string(i);
        const std::string back = colorText(parseColorText(t + "." + t + "." + t));
        const int expected = (i == 53 || i == 59) ? i - 1 : i;
        EXPECT_EQ(back, std::to_string(expected) + "." + std::to_string(expected) + "." + std::to_string(expected));
    }
}

TEST_F(ColorPickerTest, HsvFollowsTheEightBitColour) {
    ColorPicker& p = makePicker();
    p.setColor("90.0.0");
    EXPECT_EQ(p.H(), 0.0f);
    EXPECT_EQ(p.S(), 1.0f);
    EXPECT_FLOAT_EQ(p.V(), 229.0f / 255.0f);
    p.setColor("53.0.0");
    EXPECT_FLOAT_EQ(p.V(), 135.0f / 255.0f);  // 0.53 × 255 = 135.15, truncated
    for (const char* grey : {"0.0.0", "1.1.1", "50.50.50", "100.100.100"}) {
        p.setColor(grey);
        EXPECT_EQ(p.H(), 0.0f) << grey;
        EXPECT_EQ(p.S(), 0.0f) << grey;
    }
    p.setColor("0.100.0");
    EXPECT_FLOAT_EQ(p.H(), 120.0f / 360.0f);
    p.setColor("100.0.50");  // magenta side: hue stays in 0..1
    EXPECT_GT(p.H(), 0.8f);
    EXPECT_LT(p.H(), 1.0f);
}

TEST_F(ColorPickerTest, RgbAndHsvRoundTrip) {
    ColorPicker& p = makePicker();
    // Every sector of the hue circle, and the edges of saturation and value.
    for (int h = 0; h < 360; h += 15) {
        for (float s : {0.0f, 0.4f, 1.0f}) {
            for (float v : {0.2f, 1.0f}) {
                p.CurrentColor(HSVUtil::ConvertHsvToRgb(h, s, v, 1.0f));
                const Color before = p.CurrentColor();
                // Writing the HSV form back gives the same colour within the 8-bit step.
                p.HSVChanged();
                EXPECT_NEAR(p.R(), before.r, 1.0f / 255.0f) << h << " " << s << " " << v;
                EXPECT_NEAR(p.G(), before.g, 1.0f / 255.0f) << h << " " << s << " " << v;
                EXPECT_NEAR(p.B(), before.b, 1.0f / 255.0f) << h << " " << s << " " << v;
                if (s == 1.0f && v == 1.0f) {
                    EXPECT_NEAR(p.H() * 360.0f, static_cast<float>(h), 0.5f) << h;
                }
            }
        }
    }
    // Setting hue moves RGB: full red turned a third round is green.
    p.setColor("100.0.0");
    p.H(1.0f / 3.0f);
    EXPECT_NEAR(p.R(), 0.0f, 1e-6f);
    EXPECT_NEAR(p.G(), 1.0f, 1e-6f);
}

TEST_F(ColorPickerTest, EqualWritesRaiseNothingButCurrentColorAlwaysRaisesBoth) {
    ColorPicker& p = makePicker();
    p.setColor("20.60.80");
    count(p);
    counts = {};
    p.H(p.H());
    p.R(p.R());
    p.A(1.0f);
    EXPECT_EQ(counts.color + counts.hsv, 0);
    p.CurrentColor(p.CurrentColor());
    EXPECT_EQ(counts.color, 1);
    EXPECT_EQ(counts.hsv, 1);
    p.A(0.5f);  // alpha alone: both events, HSV unchanged
    EXPECT_EQ(counts.color, 2);
    EXPECT_EQ(p.getRGB(), "20.60.80");

    EXPECT_THROW(p.GetValue(static_cast<ColorValues>(9)), std::logic_error);
    p.AssignColor(static_cast<ColorValues>(9), 0.3f);  // ignored
    EXPECT_EQ(p.getRGB(), "20.60.80");
}

// A picker with the box, a hue slider and its strip, a label and a hex field
// on a canvas, as the paint panel builds them.
class PickerWidgetsTest : public ColorPickerTest {
protected:
    void SetUp() override {
        Engine::BuildScope scope(engine);
        SceneObject& canvas = engine.createObject("Canvas");
        canvas.addComponent<Canvas>();
        picker = &makePicker();
        picker->object().transform().setParent(&canvas.transform());

        SceneObject& boxObject = engine.createObject("Box", &canvas.transform());
        boxObject.addComponent<Image>();
        box = &boxObject.addComponent<BoxSlider>();
        sv = &boxObject.addComponent<SVBoxSlider>();
        sv->picker = picker;
        picker->boxSlider = box;

        SceneObject& hueObject = engine.createObject("Hue", &canvas.transform());
        hueObject.addComponent<Image>();
        hueSlider = &hueObject.addComponent<Slider>();
        ColorSlider& cs = hueObject.addComponent<ColorSlider>();
        cs.picker = picker;
        cs.type = ColorValues::Hue;
        hueStrip = &hueObject.addComponent<ColorSliderImage>();
        hueStrip->picker = picker;
        hueStrip->type = ColorValues::Hue;

        SceneObject& redObject = engine.createObject("Red", &canvas.transform());
        redObject.addComponent<Image>();
        redStrip = &redObject.addComponent<ColorSliderImage>();
        redStrip->picker = picker;
        redStrip->type = ColorValues::R;
        redStrip->direction = UiDirection::TopToBottom;

        SceneObject& labelObject = engine.createObject("Label", &canvas.transform());
        label = &labelObject.addComponent<ColorLabel>();
        label->picker = picker;
        label->type = ColorValues::G;
        labelObject.addComponent<TextLabel>();

        SceneObject& hexObject = engine.createObject("Hex", &canvas.transform());
        field = &hexObject.addComponent<TextField>();
        HexColorField& hex = hexObject.addComponent<HexColorField>();
        hex.picker = picker;
    }

    ColorPicker* picker = nullptr;
    BoxSlider* box = nullptr;
    SVBoxSlider* sv = nullptr;
    Slider* hueSlider = nullptr;
    ColorSliderImage* hueStrip = nullptr;
    ColorSliderImage* redStrip = nullptr;
    ColorLabel* label = nullptr;
    TextField* field = nullptr;
};

TEST_F(PickerWidgetsTest, WidgetsFollowThePickerWithoutWritingBack) {
    picker->setColor("0.50.100");
    // The box shows saturation and value, the slider the hue, and nothing
    // echoed back changed the colour.
    EXPECT_EQ(picker->getRGB(), "0.50.100");
    EXPECT_FLOAT_EQ(box->value(), picker->S());
    EXPECT_FLOAT_EQ(box->valueY(), picker->V());
    EXPECT_FLOAT_EQ(hueSlider->normalizedValue(), picker->H());
    EXPECT_TRUE(sv->listen);
    EXPECT_EQ(label->label->text(), "R: 127");  // 0.5 × 255 = 127.5, rounded down
    EXPECT_EQ(field->text(), "#007FFF");

    // The player moves the box: saturation and value follow, the hue stays.
    const float hue = picker->H();
    box->setNormalizedValue(0.25f);
    box->setNormalizedValueY(0.5f);
    EXPECT_FLOAT_EQ(picker->S(), 0.25f);
    EXPECT_FLOAT_EQ(picker->V(), 0.5f);
    EXPECT_FLOAT_EQ(picker->H(), hue);
    // ... and the hue slider.
    hueSlider->setNormalizedValue(0.0f);
    EXPECT_FLOAT_EQ(picker->H(), 0.0f);
    EXPECT_GT(picker->R(), picker->G());

    // A colour that the widgets cannot show (red 1.5) does not leave a
    // satellite deaf: the next move of the box still writes.
    picker->setColor("150.0.0");
    box->setNormalizedValue(0.5f);
    EXPECT_FLOAT_EQ(picker->S(), 0.5f);
}

TEST_F(PickerWidgetsTest, PicturesAreMadeFromTheCurrentColour) {
    picker->setColor("100.0.0");
    const Picture& boxPicture = *sv->picture();
    ASSERT_EQ(boxPicture.width(), 100);
    ASSERT_EQ(boxPicture.height(), 100);
    EXPECT_FLOAT_EQ(boxPicture.pixel(0, 99).r, 0.99f);   // top left: grey at value 0.99
    EXPECT_FLOAT_EQ(boxPicture.pixel(0, 99).g, 0.99f);
    EXPECT_NEAR(boxPicture.pixel(99, 99).g, 0.99f * (1.0f - 0.99f), 1e-6f);  // top right: nearly full red
    EXPECT_FLOAT_EQ(boxPicture.pixel(50, 0).r, 0.0f);    // the bottom row is black

    // The box picture is remade only for a new hue.
    const Picture* before = sv->picture().get();
    box->setNormalizedValue(0.3f);
    EXPECT_EQ(sv->picture().get(), before);
    picker->setColor("0.0.100");
    EXPECT_NE(sv->picture().get(), before);
    EXPECT_FLOAT_EQ(sv->picture()->pixel(99, 99).b, 0.99f);

    // The hue strip: 360 pixels along x, red at both ends.
    const Picture& hue = *hueStrip->picture();
    EXPECT_EQ(hue.width(), 360);
    EXPECT_EQ(hue.height(), 1);
    EXPECT_FLOAT_EQ(hue.pixel(120, 0).g, 1.0f);
    EXPECT_FLOAT_EQ(hue.pixel(240, 0).b, 1.0f);
    // The red strip runs top to bottom: red 0 at the top, the current blue held.
    const Picture& red = *redStrip->picture();
    EXPECT_EQ(red.width(), 1);
    EXPECT_EQ(red.height(), 255);
    EXPECT_FLOAT_EQ(red.pixel(0, 254).r, 0.0f);
    EXPECT_FLOAT_EQ(red.pixel(0, 0).r, 254.0f / 255.0f);
    EXPECT_FLOAT_EQ(red.pixel(0, 100).b, 1.0f);
}

TEST_F(PickerWidgetsTest, HexFieldTakesTheFourFormsOnly) {
    struct Case { const char* text; const char* rgb; };
    const Case cases[] = {
        {"#FF8000", "100.50.0"},
        {"ff8000", "100.50.0"},
        {"#F80", "100.53.0"},      // short form: 88
        {"#F808", "100.53.0"},     // short form with alpha 88
        {"#00FF0080", "0.100.0"},
        {"#12345", nullptr},       // five digits
        {"#1234567", nullptr},     // seven digits pass the pattern but are no form
        {"#GG0000", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        picker->setColor("10.20.30");
        field->activate();
        field->setText(c.text);
        field->deactivate();
        EXPECT_EQ(picker->getRGB(), c.rgb ? c.rgb : "10.20.30") << c.text;
    }
    picker->setColor("0.0.100");
    picker->A(0.5f);
    EXPECT_EQ(HexColorField::ColorToHex(picker->CurrentColor(), true), "#0000FF7F");
    EXPECT_EQ(HexColorField::ColorToHex({2.0f, -1.0f, 0.5f, 1.0f}, false), "#FF007F");  // held to a byte
}

}  // namespace
}  // namespace cs::testing
