/*
 * Ties on-screen widgets to a ColorPicker in both directions. A picker event updates the sliders,
 * pictures, labels and swatches; a player's input goes to a picker setter, whose events then bring
 * the other widgets into step. Listener ids are kept in members, with 0 meaning not subscribed,
 * and the callbacks hold a Ref to their widget that they test before use. SVBoxSlider and
 * ColorSliderImage subscribe while enabled, ColorLabel on its first enable with a picker, and the
 * rest from awake to onDestroy. Drawn pictures are shared with an Image, which is emptied only if
 * it still shows the widget's own picture.
 */
#include "garage/ColorPickerWidgets.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/BoxSlider.h"
#include "engine/ui/Image.h"
#include "engine/ui/Picture.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

namespace cs {

// Channels are passed on unclamped, so a value outside 0..1 reaches the widget as it is.
UiColor toUiColor(Color c) { return {c.r, c.g, c.b, c.a}; }
Color fromUiColor(UiColor c) { return {c.r, c.g, c.b, c.a}; }

namespace {

// An 8-bit channel as the pictures and the hex field show it: channel × 255
// truncated, held to 0..255.
int byteOf(float channel) {
    const float v = channel * 255.0f;
    // Written as a negated test so that not-a-number also ends up as 0.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int>(v);
}

// A widget with only one kind of listener passes a zero variable for the other. The ids are
// cleared even when the picker is gone, so a second call does nothing.
void unsubscribe(const Ref<ColorPicker>& picker, int& colorListener, int& hsvListener) {
    if (ColorPicker* p = picker.get()) {
        if (colorListener) p->onValueChanged.removeListener(colorListener);
        if (hsvListener) p->onHSVChanged.removeListener(hsvListener);
    }
    colorListener = hsvListener = 0;
}

}  // namespace

// --- SVBoxSlider -----------------------------------------------------------

void SVBoxSlider::awake() {
    // Both lookups must come before the drawing, which hands its picture to the image.
    slider = object().getComponent<BoxSlider>();
    image = object().getComponent<Image>();
    RegenerateSVTexture();
}

void SVBoxSlider::onEnable() {
    ColorPicker* p = picker.get();
    // Without a picker the box is not listened to either, as there would be nothing to write to.
    if (!p) return;
    Ref<SVBoxSlider> self = this;
    if (BoxSlider* box = slider.get()) {
        boxListener_ = box->onValueChanged.addListener([self](float x, float y) {
            if (self) self->SliderChanged(x, y);
        });
    }
    hsvListener_ = p->onHSVChanged.addListener([self](float h, float s, float v) {
        if (self) self->HSVChanged(h, s, v);
    });
    // Hue changes made while this was disabled were not heard, so the field is drawn again from
    // the picker.
    RegenerateSVTexture();
}

void SVBoxSlider::onDisable() {
    if (BoxSlider* box = slider.get(); box && boxListener_) box->onValueChanged.removeListener(boxListener_);
    boxListener_ = 0;
    int none = 0;
    unsubscribe(picker, none, hsvListener_);
}

void SVBoxSlider::onDestroy() {
    // Another picture may have been put on the image meanwhile; that one is left alone.
    if (Image* i = image.get(); i && i->picture == picture_) i->picture.reset();
    picture_.reset();
}

void SVBoxSlider::SliderChanged(float x, float y) {
    if (listen) {
        if (ColorPicker* p = picker.get()) {
            // These are two writes, and the first can raise events that still carry the old
            // brightness, on which HSVChanged may move the box back. y is a copy, so the second
            // write still delivers the brightness the player chose.
            p->AssignColor(ColorValues::Saturation, x);
            p->AssignColor(ColorValues::Value, y);
        }
    }
    // Set again on every call, so a cleared flag swallows a single notification.
    listen = true;
}

void SVBoxSlider::HSVChanged(float h, float s, float v) {
    // Skips drawing 10,000 pixels when only saturation or brightness moved. The initial lastH of
    // -1 lies outside the 0..1 hue range, so the first event draws.
    if (h != lastH) {
        lastH = h;
        RegenerateSVTexture();
    }
    BoxSlider* box = slider.get();
    if (!box) return;
    if (box->normalizedValue() != s) {
        const float before = box->value();
        listen = false;
        box->setNormalizedValue(s);
        // If the set left the value where it was, no notification will come to restore the flag,
        // and the player's next drag would be swallowed.
        if (box->value() == before) listen = true;
    }
    // The vertical axis repeats the steps with its own flag change, because each axis that moves
    // sends its own notification.
    if (box->normalizedValueY() != v) {
        const float before = box->valueY();
        listen = false;
        box->setNormalizedValueY(v);
        if (box->valueY() == before) listen = true;
    }
}

void SVBoxSlider::RegenerateSVTexture() {
    // The picker holds the hue as a fraction of a turn, the conversion wants degrees; without a
    // picker the field is drawn in red.
    const double hue = picker ? static_cast<double>(picker->H()) * 360.0 : 0.0;
    // The old picture is let go first; the new one takes its place.
    if (Image* i = image.get(); i && i->picture == picture_) i->picture.reset();
    picture_ = Picture::create(100, 100);
    for (int j = 0; j < 100; ++j) {
        for (int i = 0; i < 100; ++i) {
            // At hue 0, pixel (50, 80) has saturation 0.5 and brightness 0.8, giving (0.8, 0.4,
            // 0.4). The last column and row stand for 0.99, not 1.
            picture_->setPixel(i, j, toUiColor(HSVUtil::ConvertHsvToRgb(hue, i / 100.0, j / 100.0, 1.0f)));
        }
    }
    if (Image* i = image.get()) i->picture = picture_;
}

// --- ColorSlider -------------------------------------------------------------

void ColorSlider::awake() {
    slider = object().getComponent<Slider>();
    Ref<ColorSlider> self = this;
    // Both events are subscribed whatever the type is; ColorChanged and HSVChanged each return
    // early for the channels that belong to the other.
    if (ColorPicker* p = picker.get()) {
        colorListener_ = p->onValueChanged.addListener([self](Color c) {
            if (self) self->ColorChanged(c);
        });
        hsvListener_ = p->onHSVChanged.addListener([self](float h, float s, float v) {
            if (self) self->HSVChanged(h, s, v);
        });
    }
    if (Slider* s = slider.get()) {
        sliderListener_ = s->onValueChanged.addListener([self](float v) {
            if (self) self->SliderChanged(v);
        });
    }
}

void ColorSlider::onDestroy() {
    unsubscribe(picker, colorListener_, hsvListener_);
    if (Slider* s = slider.get(); s && sliderListener_) s->onValueChanged.removeListener(sliderListener_);
    sliderListener_ = 0;
}

void ColorSlider::ColorChanged(Color color) {
    Slider* s = slider.get();
    if (!s) return;
    float channel;
    switch (type) {
        case ColorValues::R: channel = color.r; break;
        case ColorValues::G: channel = color.g; break;
        case ColorValues::B: channel = color.b; break;
        case ColorValues::A: channel = color.a; break;
        default: return;
    }
    // After a drag the slider usually stands at the announced value already; leaving here keeps
    // the flag untouched.
    if (s->normalizedValue() == channel) return;
    const float before = s->value();
    // With the slider at 0.5 and red announced as 0.25, the flag is cleared, the slider moves, and
    // SliderChanged skips the write and sets the flag again. If the slider did not move, the flag
    // is restored here instead.
    listen = false;
    s->setNormalizedValue(channel);
    if (s->value() == before) listen = true;
}

// The counterpart of ColorChanged for hue, saturation and value, with the same handling of the
// flag.
void ColorSlider::HSVChanged(float h, float sat, float v) {
    Slider* s = slider.get();
    if (!s) return;
    float channel;
    switch (type) {
        case ColorValues::Hue: channel = h; break;
        case ColorValues::Saturation: channel = sat; break;
        case ColorValues::Value: channel = v; break;
        default: return;
    }
    if (s->normalizedValue() == channel) return;
    const float before = s->value();
    listen = false;
    s->setNormalizedValue(channel);
    if (s->value() == before) listen = true;
}

// The argument is ignored because it is in the slider's own range; the picker's channels need the
// normalized position.
void ColorSlider::SliderChanged(float) {
    if (listen) {
        engine().log().debug("SliderChanged");
        if (ColorPicker* p = picker.get(); p && slider) p->AssignColor(type, slider->normalizedValue());
    }
    listen = true;
}

// --- ColorSliderImage --------------------------------------------------------

void ColorSliderImage::awake() {
    // An image assigned beforehand is kept; the one on this object is only the fallback.
    if (!image) image = object().getComponent<Image>();
    RegenerateTexture();
}

void ColorSliderImage::onEnable() {
    ColorPicker* p = picker.get();
    if (!p) return;
    Ref<ColorSliderImage> self = this;
    colorListener_ = p->onValueChanged.addListener([self](Color) {
        if (self) self->RegenerateTexture();
    });
    hsvListener_ = p->onHSVChanged.addListener([self](float, float, float) {
        if (self) self->RegenerateTexture();
    });
}

void ColorSliderImage::onDisable() { unsubscribe(picker, colorListener_, hsvListener_); }

void ColorSliderImage::onDestroy() {
    if (Image* i = image.get(); i && i->picture == picture_) i->picture.reset();
    picture_.reset();
}

void ColorSliderImage::RegenerateTexture() {
    // The A and Hue strips do not depend on the colour: built once.
    if (picture_ && (type == ColorValues::A || type == ColorValues::Hue)) return;
    // Hue gets one pixel per degree, saturation and value one per percent. The 255 pixels of the
    // other strips run from 0 to 254 / 255.
    const int length = type == ColorValues::Hue ? 360
                       : (type == ColorValues::Saturation || type == ColorValues::Value) ? 100
                                                                                       : 255;
    const bool vertical = direction == UiDirection::BottomToTop || direction == UiDirection::TopToBottom;
    const bool reversed = direction == UiDirection::RightToLeft || direction == UiDirection::TopToBottom;
    ColorPicker* p = picker.get();
    const Color current = p ? p->CurrentColor() : Color(0, 0, 0, 1);
    // The channels that stay fixed along the strip are cut to whole 255ths: 0.5 is drawn as 127 /
    // 255 = 0.498.
    const float r8 = byteOf(current.r) / 255.0f, g8 = byteOf(current.g) / 255.0f, b8 = byteOf(current.b) / 255.0f;
    const double hue = p ? static_cast<double>(p->H()) * 360.0 : 0.0;
    const double sat = p ? p->S() : 0.0, val = p ? p->V() : 0.0;

    auto picture = Picture::create(vertical ? 1 : length, vertical ? length : 1);
    for (int i = 0; i < length; ++i) {
        // Used by the R, G, B and A strips only; the others scale i themselves.
        const float t = static_cast<float>(i) / 255.0f;
        Color c;
        switch (type) {
            // Each strip varies its own channel and holds the rest at the current colour, so it
            // shows what the slider would produce at each position.
            case ColorValues::R: c = {t, g8, b8, 1.0f}; break;
            case ColorValues::G: c = {r8, t, b8, 1.0f}; break;
            case ColorValues::B: c = {r8, g8, t, 1.0f}; break;
            case ColorValues::A: c = {t, t, t, 1.0f}; break;
            case ColorValues::Hue: c = HSVUtil::ConvertHsvToRgb(i, 1.0, 1.0, 1.0f); break;
            case ColorValues::Saturation: c = HSVUtil::ConvertHsvToRgb(hue, i / 100.0, val, 1.0f); break;
            default: c = HSVUtil::ConvertHsvToRgb(hue, sat, i / 100.0, 1.0f); break;
        }
        // i runs from the lowest value to the highest; a reversed strip puts the lowest at the far
        // end, so with 255 pixels i = 0 lands on 254.
        const int at = reversed ? length - 1 - i : i;
        picture->setPixel(vertical ? 0 : at, vertical ? at : 0, toUiColor(c));
    }
    // The comparison needs the old picture_, so it has to come before the assignment below.
    if (Image* img = image.get(); img && img->picture == picture_) img->picture.reset();
    picture_ = std::move(picture);
    if (Image* img = image.get()) img->picture = picture_;
}

// --- ColorLabel --------------------------------------------------------------

void ColorLabel::onEnable() {
    if (!label) label = object().getComponent<TextLabel>();
    // There is no onDisable, so enabling again must not add a second pair of listeners.
    // subscribed_ also remembers which picker they belong to, so onDestroy removes them from that
    // one even if picker has been reassigned.
    if (ColorPicker* p = picker.get(); p && !subscribed_) {
        Ref<ColorLabel> self = this;
        colorListener_ = p->onValueChanged.addListener([self](Color) {
            if (self) self->UpdateValue();
        });
        hsvListener_ = p->onHSVChanged.addListener([self](float, float, float) {
            if (self) self->UpdateValue();
        });
        subscribed_ = p;
    }
    // Runs on every enable, also without a picker, when it shows the dash.
    UpdateValue();
}

void ColorLabel::onDestroy() { unsubscribe(subscribed_, colorListener_, hsvListener_); }

void ColorLabel::UpdateValue() {
    TextLabel* l = label.get();
    if (!l) return;
    ColorPicker* p = picker.get();
    if (!p) {
        l->setText(prefix + "-");
        return;
    }
    const float value = minValue + p->GetValue(type) * (maxValue - minValue);
    char number[64];
    if (precision <= 0) {
        // %.0f alone would round: with the default range a channel of 0.5 is 127.5, which must
        // read 127, not 128.
        std::snprintf(number, sizeof number, "%.0f", std::floor(static_cast<double>(value)));
    } else {
        std::snprintf(number, sizeof number, "%.*f", precision, static_cast<double>(value));
    }
    l->setText(prefix + number);
}

// --- HexColorField -----------------------------------------------------------

void HexColorField::awake() {
    if (!hexInputField) hexInputField = object().getComponent<TextField>();
    Ref<HexColorField> self = this;
    if (ColorPicker* p = picker.get()) {
        colorListener_ = p->onValueChanged.addListener([self](Color c) {
            if (self) self->UpdateHex(c);
        });
        // Fills the field at once instead of leaving it until the next colour event.
        UpdateHex(p->CurrentColor());
    }
    if (TextField* f = hexInputField.get()) {
        editListener_ = f->onEndEdit.addListener([self](const std::string& text) {
            if (self) self->UpdateColor(text);
        });
    }
}

void HexColorField::onDestroy() {
    int none = 0;
    unsubscribe(picker, colorListener_, none);
    if (TextField* f = hexInputField.get(); f && editListener_) f->onEndEdit.removeListener(editListener_);
    editListener_ = 0;
}

// The text is set without notification, so that showing the picker's colour is not treated as
// typing.
void HexColorField::UpdateHex(Color color) {
    if (TextField* f = hexInputField.get()) f->setTextWithoutNotify(ColorToHex(color, displayAlpha));
}

void HexColorField::UpdateColor(const std::string& text) {
    Color c;
    // On a bad text the picker is left unchanged and the field keeps what was typed until the next
    // colour event rewrites it.
    if (!HexToColor(text, c)) {
        engine().log().info(
            "hex value is in the wrong format, valid formats are: #RGB, #RGBA, #RRGGBB and #RRGGBBAA (# is optional)");
        return;
    }
    // All four channels are written, so a text without alpha digits sets alpha to 1. The event
    // that follows rewrites the field in full form: "f80" turns into "#FF8800".
    if (ColorPicker* p = picker.get()) p->CurrentColor(c);
}

std::string HexColorField::ColorToHex(Color color, bool withAlpha) {
    // byteOf keeps each channel to two digits, so the longest text is nine characters plus the
    // terminator.
    char text[16];
    if (withAlpha) {
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byteOf(color.r), byteOf(color.g), byteOf(color.b),
                      byteOf(color.a));
    } else {
        std::snprintf(text, sizeof text, "#%02X%02X%02X", byteOf(color.r), byteOf(color.g), byteOf(color.b));
    }
    return text;
}

bool HexColorField::HexToColor(const std::string& text, Color& out) {
    static const std::regex pattern(hexRegex);
    if (!std::regex_match(text, pattern)) return false;
    // Reading the first character needs no length test, because a match has at least three digits.
    const std::string digits = text[0] == '#' ? text.substr(1) : text;
    // Valid for hex digits only, which the match has ensured: 'F' is lowered to 'f' and gives 15.
    auto nibble = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10; };
    // Alpha stays at 255, fully opaque, when the text has no digits for it.
    int channels[4] = {255, 255, 255, 255};
    if (digits.size() == 3 || digits.size() == 4) {
        // Short forms repeat each digit: "F80" is "FF8800".
        for (std::size_t i = 0; i < digits.size(); ++i) channels[i] = nibble(digits[i]) * 17;
    } else if (digits.size() == 6 || digits.size() == 8) {
        for (std::size_t i = 0; i < digits.size() / 2; ++i) {
            channels[i] = nibble(digits[2 * i]) * 16 + nibble(digits[2 * i + 1]);
        }
    } else {
        // Seven digits pass the pattern but are none of the four forms.
        return false;
    }
    out = {channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f, channels[3] / 255.0f};
    return true;
}

// --- ColorPresets ------------------------------------------------------------

void ColorPresets::awake() {
    if (ColorPicker* p = picker.get()) {
        Ref<ColorPresets> self = this;
        // The swatch is coloured by events alone, such as the one ColorPicker::start raises.
        colorListener_ = p->onValueChanged.addListener([self](Color c) {
            if (self && self->createPresetImage) self->createPresetImage->color = toUiColor(c);
        });
    }
}

void ColorPresets::onDestroy() {
    int none = 0;
    unsubscribe(picker, colorListener_, none);
}

void ColorPresets::CreatePresetButton() {
    ColorPicker* p = picker.get();
    if (!p) return;
    for (const Ref<Image>& swatch : presets) {
        // Being hidden is what marks a swatch as free, so there is no separate count. Empty
        // entries are skipped, and once all swatches are visible the call changes nothing.
        if (!swatch || swatch->object().activeSelf()) continue;
        swatch->object().setActive(true);
        swatch->color = toUiColor(p->CurrentColor());
        return;
    }
}

void ColorPresets::PresetSelect(Image& sender) {
    // Takes the swatch's alpha along with its colour, and raises the picker's events even if the
    // colour is already current.
    if (ColorPicker* p = picker.get()) p->CurrentColor(fromUiColor(sender.color));
}

// --- ColorImage --------------------------------------------------------------

void ColorImage::awake() {
    if (!image) image = object().getComponent<Image>();
    if (ColorPicker* p = picker.get()) {
        Ref<ColorImage> self = this;
        colorListener_ = p->onValueChanged.addListener([self](Color c) {
            if (self && self->image) self->image->color = toUiColor(c);
        });
        // Shows the current colour at once, as the listener only hears later changes.
        if (image) image->color = toUiColor(p->CurrentColor());
    }
}

void ColorImage::onDestroy() {
    int none = 0;
    unsubscribe(picker, colorListener_, none);
}

}  // namespace cs
