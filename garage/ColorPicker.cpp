/*
 * Keeps one colour in two notations, converts between them, and reads and writes it as text. A
 * write to red, green or blue recomputes hue, saturation and brightness through RGBChanged; a
 * write to one of those three recomputes the channels through HSVChanged. Both helpers store
 * straight into the fields, so neither sets off the other, and SendChangedEvent then announces the
 * result. The directions differ in precision: from RGB the channels are first cut to whole 255ths,
 * from HSV they are not.
 */
#include "garage/ColorPicker.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/BoxSlider.h"
#include "store/PlayerValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace cs {

namespace {

// channel × factor, truncated toward zero, in single precision; a value
// beyond the 32-bit range (or not a number) is held at the range's end
// instead of overflowing.
int32_t truncated(float channel, float factor) {
    const float v = channel * factor;
    // Not-a-number fails both range tests below, so it must be caught before the cast.
    if (std::isnan(v)) return 0;
    // As a float this limit is 2147483648, so >= stops the first value the cast could not hold.
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

HsvColor HSVUtil::ConvertRgbToHsv(double r, double g, double b) {
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    HsvColor hsv;
    hsv.V = max / 255.0;
    hsv.S = max == 0.0 ? 0.0 : (max - min) / max;
    // Greys have no hue; leaving here also avoids dividing by a zero delta.
    if (hsv.S == 0.0) {
        hsv.H = 0.0;
        return hsv;
    }
    const double delta = max - min;
    double h;
    // The largest channel picks the third of the wheel, the other two the offset in it: (255, 136,
    // 0) gives 136 / 255 = 0.533, times 60 = 32 degrees.
    if (r == max) {
        h = (g - b) / delta;
    } else if (g == max) {
        h = 2.0 + (b - r) / delta;
    } else {
        h = 4.0 + (r - g) / delta;
    }
    h *= 60.0;
    // With red largest and blue above green the offset is negative: (255, 0, 255) gives -60, which
    // becomes 300.
    if (h < 0.0) h += 360.0;
    // Adding 360 to a tiny negative hue can round to 360 itself.
    if (h >= 360.0) h = 0.0;
    hsv.H = h;
    return hsv;
}

HsvColor HSVUtil::ConvertRgbToHsv(Color color) {
    // A channel of 0.5 becomes 127, so a grey of 0.5 gets V = 127 / 255 = 0.498.
    return ConvertRgbToHsv(truncated(color.r, 255.0f), truncated(color.g, 255.0f), truncated(color.b, 255.0f));
}

Color HSVUtil::ConvertHsvToRgb(double h, double s, double v, float alpha) {
    double r, g, b;
    if (s == 0.0) {
        r = g = b = v;
    } else {
        // A stored hue of 1 arrives as 360. Without the wrap the index would be 6 and the default
        // case would give magenta instead of red.
        if (h == 360.0) h = 0.0;
        const double sixth = h / 60.0;
        const int i = static_cast<int>(std::trunc(sixth));
        const double f = sixth - i;
        // p is the lowest channel; q falls and t rises across the sixth. For 32 degrees with s = v
        // = 1: i = 0, f = 0.533, p = 0, t = 0.533, giving (1, 0.533, 0).
        const double p = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), alpha};
}

std::string colorText(Color color) {
    return decimalText(truncated(color.r, 100.0f)) + "." + decimalText(truncated(color.g, 100.0f)) + "." +
           decimalText(truncated(color.b, 100.0f));
}

Color parseColorText(const std::string& text) {
    int32_t parts[3];
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        // A position equal to the size is still legal, the empty piece after a closing dot; size +
        // 1, set below when no dot is left, means the text has run out.
        if (at > text.size()) {
            throw ColorTextError("colour text '" + text + "' has fewer than three parts");
        }
        const std::size_t dot = text.find('.', at);
        const std::string piece = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        try {
            parts[i] = parseDecimal(piece);
        } catch (const FormatError&) {
            throw ColorTextError("colour text '" + text + "': part " + std::to_string(i + 1) +
                                 " is not a whole number");
        }
        at = dot == std::string::npos ? text.size() + 1 : dot + 1;
    }
    // Text after a third dot is ignored, and nothing is clamped: a piece of 250 gives 2.5.
    return {static_cast<float>(parts[0]) / 100.0f, static_cast<float>(parts[1]) / 100.0f,
            static_cast<float>(parts[2]) / 100.0f, 1.0f};
}

void ColorPicker::awake() {
    onValueChanged.name = "onValueChanged of '" + object().path() + "'";
    onHSVChanged.name = "onHSVChanged of '" + object().path() + "'";
}

void ColorPicker::start() {
    RGBChanged();
    SendChangedEvent();
}

void ColorPicker::CurrentColor(Color color) {
    _red = color.r;
    _green = color.g;
    _blue = color.b;
    _alpha = color.a;
    RGBChanged();
    SendChangedEvent();
}

// The equality test in this and the other channel setters ends feedback: a listener that writes
// the same value back raises no new event.
void ColorPicker::R(float value) {
    if (_red == value) return;
    _red = value;
    RGBChanged();
    SendChangedEvent();
}

void ColorPicker::G(float value) {
    if (_green == value) return;
    _green = value;
    RGBChanged();
    SendChangedEvent();
}

void ColorPicker::B(float value) {
    if (_blue == value) return;
    _blue = value;
    RGBChanged();
    SendChangedEvent();
}

// Alpha takes no part in either conversion, so nothing is recomputed.
void ColorPicker::A(float value) {
    if (_alpha == value) return;
    _alpha = value;
    SendChangedEvent();
}

// The hue is kept even at saturation 0, where the RGB channels do not show it; a later RGB write
// of a grey resets it to 0.
void ColorPicker::H(float value) {
    if (_hue == value) return;
    _hue = value;
    HSVChanged();
    SendChangedEvent();
}

void ColorPicker::S(float value) {
    if (_saturation == value) return;
    _saturation = value;
    HSVChanged();
    SendChangedEvent();
}

void ColorPicker::V(float value) {
    if (_brightness == value) return;
    _brightness = value;
    HSVChanged();
    SendChangedEvent();
}

void ColorPicker::AssignColor(ColorValues type, float value) {
    switch (type) {
        case ColorValues::R: R(value); break;
        case ColorValues::G: G(value); break;
        case ColorValues::B: B(value); break;
        case ColorValues::A: A(value); break;
        case ColorValues::Hue: H(value); break;
        case ColorValues::Saturation: S(value); break;
        case ColorValues::Value: V(value); break;
        default: break;
    }
}

float ColorPicker::GetValue(ColorValues type) const {
    switch (type) {
        case ColorValues::R: return _red;
        case ColorValues::G: return _green;
        case ColorValues::B: return _blue;
        case ColorValues::A: return _alpha;
        case ColorValues::Hue: return _hue;
        case ColorValues::Saturation: return _saturation;
        case ColorValues::Value: return _brightness;
    }
    throw std::logic_error("");
}

std::string ColorPicker::getRGB() const { return colorText(CurrentColor()); }

void ColorPicker::setColor(const std::string& text) { CurrentColor(parseColorText(text)); }

void ColorPicker::RGBChanged() {
    const HsvColor hsv = HSVUtil::ConvertRgbToHsv(CurrentColor());
    _hue = static_cast<float>(hsv.H / 360.0);
    _saturation = static_cast<float>(hsv.S);
    _brightness = static_cast<float>(hsv.V);
}

void ColorPicker::HSVChanged() {
    const Color c = HSVUtil::ConvertHsvToRgb(static_cast<double>(_hue) * 360.0, _saturation, _brightness, _alpha);
    _red = c.r;
    _green = c.g;
    _blue = c.b;
}

// The second call reads the fields afresh, so if an onValueChanged listener writes to the picker,
// onHSVChanged carries the newer values.
void ColorPicker::SendChangedEvent() {
    onValueChanged.invoke(CurrentColor());
    onHSVChanged.invoke(_hue, _saturation, _brightness);
}

void ColorPicker::UpdateScroller() {
    if (BoxSlider* box = boxSlider.get()) {
        box->setValue(_saturation);
        box->setValueY(_brightness);
    }
    char line[96];
    std::snprintf(line, sizeof line, "S, V = {%.7g, %.7g}", static_cast<double>(_saturation),
                  static_cast<double>(_brightness));
    engine().log().info(line);
}

}  // namespace cs
