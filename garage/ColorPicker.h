#pragma once
// The garage's colour picker: one colour held as red/green/blue and as
// hue/saturation/value, kept in step, announced through two change events.
// Satellite widgets (garage/ColorPickerWidgets.h) listen and write back
// through the setters.
//
// It also owns the colour text every paint colour of a save is stored in:
// red, green and blue in percent joined by ".", e.g. "100.54.0". Written by
// truncating channel × 100, read by dividing each piece by 100 (alpha 1).

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"

#include <glm/vec4.hpp>

#include <string>

namespace cs {

class BoxSlider;

// Red, green, blue, alpha; nominally 0..1, never clamped.
using Color = glm::vec4;

enum class ColorValues : int32_t { R = 0, G = 1, B = 2, A = 3, Hue = 4, Saturation = 5, Value = 6 };

struct HsvColor {
    double H = 0.0;  // degrees, 0 <= H < 360
    double S = 0.0;  // 0..1
    double V = 0.0;  // 0..1
};

class HSVUtil {
public:
    // r, g, b on the scale 0..255.
    static HsvColor ConvertRgbToHsv(double r, double g, double b);
    // Each channel × 255 truncated to an integer first.
    static HsvColor ConvertRgbToHsv(Color color);
    // Hue in degrees.
    static Color ConvertHsvToRgb(double h, double s, double v, float alpha);
};

using ColorChangedEvent = Event<Color>;
using HSVChangedEvent = Event<float, float, float>;

// A colour text that cannot be read: fewer than three pieces, or a piece
// that is not a decimal integer.
class ColorTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The colour text of a colour (alpha is not part of it).
std::string colorText(Color color);
// Reads a colour text; alpha is 1. Throws ColorTextError.
Color parseColorText(const std::string& text);

class ColorPicker : public Component {
public:
    float _hue = 0.0f;         // fraction of a turn, 0 is red
    float _saturation = 0.0f;
    float _brightness = 0.0f;  // the V of HSV
    float _red = 0.0f, _green = 0.0f, _blue = 0.0f;
    float _alpha = 1.0f;
    Ref<BoxSlider> boxSlider;  // the saturation/value box's handle

    ColorChangedEvent onValueChanged;
    HSVChangedEvent onHSVChanged;

    Color CurrentColor() const { return {_red, _green, _blue, _alpha}; }
    // Stores all four channels (also when unchanged) and raises both events.
    void CurrentColor(Color color);

    float R() const { return _red; }
    float G() const { return _green; }
    float B() const { return _blue; }
    float A() const { return _alpha; }
    float H() const { return _hue; }
    float S() const { return _saturation; }
    float V() const { return _brightness; }
    // Each does nothing when the value equals the stored one.
    void R(float value);
    void G(float value);
    void B(float value);
    void A(float value);
    void H(float value);
    void S(float value);
    void V(float value);

    // Writes the channel that type names; an unknown type does nothing.
    void AssignColor(ColorValues type, float value);
    // The channel that type names; throws std::logic_error (empty message)
    // for an unknown type.
    float GetValue(ColorValues type) const;

    std::string getRGB() const;
    // Parses a colour text and writes CurrentColor with it. A text that
    // cannot be read throws before anything changes.
    void setColor(const std::string& text);

    void RGBChanged();
    void HSVChanged();
    void SendChangedEvent();
    // Moves the saturation/value box's handle to the current values.
    void UpdateScroller();

    void awake() override;
    void start() override;
};

}  // namespace cs
