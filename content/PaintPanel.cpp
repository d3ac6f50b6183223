/*
 * Builds the garage's side panel for painting the current car's body and rims, together with the
 * sample ball that shows the colour in the scene. One ColorPicker is the shared state: the box,
 * the sliders, the hex field, the swatch and the kept colours all point to it, and its
 * onValueChanged drives both Visuals, which works on the car, and the colorer on the ball. The
 * mode, finish and rim buttons go straight to Visuals. The picker and Visuals are created before
 * the widgets wired to them, and the sample is built last because it needs both.
 */
#include "content/PaintPanel.h"

#include "content/UiBuilder.h"
#include "content/UiTheme.h"
#include "engine/core/Engine.h"
#include "engine/ui/BoxSlider.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/ColorPicker.h"
#include "garage/ColorPickerWidgets.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/MeshShapes.h"
#include "garage/PaintMaterials.h"
#include "garage/PaintSample.h"
#include "garage/Panels.h"
#include "garage/Visuals.h"
#include "garage/colorer.h"

namespace cs {

namespace {

using theme::kAccent;
using theme::kButton;
constexpr UiColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr UiColor kShade{0.0f, 0.0f, 0.0f, 0.85f};

// The panel stands where the other side panels do, on the right of the car,
// under the money box and above the showroom's bottom row.
constexpr float kWidth = 350;
constexpr float kHeight = 500;

// The paint sample stands on the floor in front of the car's nose, in the
// camera's view between the menu and the panel.
constexpr glm::vec3 kSamplePlace{3.2f, 0.0f, 0.0f};
constexpr float kSampleBall = 0.26f;    // radius, metres
constexpr float kSampleHeight = 0.8f;  // of the stand

// The ball on its stand, hidden until the panel opens. Its colorer takes the
// picker's colour at every change.
void buildPaintSample(SceneObject& panel, ColorPicker& picker, Visuals& visuals) {
    Engine& e = panel.engine();
    // The sample is an object of its own in the scene, not a child of the panel, so switching the
    // panel off does not switch it off by itself. The PaintSample added to the panel further down
    // holds the link between the two.
    SceneObject& sample = e.createObject("PaintSample");
    sample.transform().localPosition = kSamplePlace;
    const auto standLook = Material::create({0.06f, 0.06f, 0.07f, 1.0f}, Finish::Gloss);
    SceneObject& base = e.createObject("Base", &sample.transform());
    // The cylinders are placed by their middle: half of the base's 0.024 is 0.012, which rests it
    // on the floor, and the stand's middle at 0.5 * 0.8 = 0.4 puts its foot at 0.
    base.transform().localPosition = {0.0f, 0.012f, 0.0f};
    auto& baseLook = base.addComponent<MeshRenderer>();
    baseLook.mesh = makeCylinderMesh(0.16f, 0.024f, 20);
    baseLook.material = standLook;
    SceneObject& stand = e.createObject("Stand", &sample.transform());
    stand.transform().localPosition = {0.0f, 0.5f * kSampleHeight, 0.0f};
    auto& standRenderer = stand.addComponent<MeshRenderer>();
    standRenderer.mesh = makeCylinderMesh(0.025f, kSampleHeight, 10);
    standRenderer.material = standLook;

    SceneObject& ball = e.createObject("Ball", &sample.transform());
    // The factor 0.9 sinks the ball a little into the stand so that no gap shows: its centre is at
    // 0.8 + 0.26 * 0.9 = 1.034 and its lowest point at 0.774, which is 0.026 below the stand's
    // top.
    ball.transform().localPosition = {0.0f, kSampleHeight + kSampleBall * 0.9f, 0.0f};
    RoundedBoxShape round;
    // A cube of 0.52 whose corner radius is half its side has no flat part left, so it comes out
    // as a ball. The radius has to stay at half the size, or flat faces appear.
    round.size = glm::vec3(2.0f * kSampleBall);
    round.radius = kSampleBall;
    round.segments = 8;
    auto& ballLook = ball.addComponent<MeshRenderer>();
    ballLook.mesh = makeRoundedBoxMesh(round);
    ballLook.material = Material::create({1.0f, 1.0f, 1.0f, 1.0f}, Finish::Gloss);
    colorer& preview = ball.addComponent<colorer>();
    // The renderer, the colorer and the PaintSample below share this one material, so what is set
    // through it shows on the ball. A separate material here would leave the ball unchanged.
    preview.mat = ballLook.material;
    preview.picker = &picker;
    Ref<colorer> c = &preview;
    picker.onValueChanged.addListener([c](Color) {
        if (c) c->UpdateColor();
    });

    PaintSample& shown = panel.addComponent<PaintSample>();
    shown.sample = &sample;
    shown.visuals = &visuals;
    shown.mat = ballLook.material;
    // Hidden until the panel opens (the panel is hidden before its
    // components first run, so its disable does not hide the sample).
    sample.setActive(false);
}

// A handle: a white square on a dark rim, centred on its anchor point.
Image& handle(SceneObject& parent, glm::vec2 size) {
    Engine& e = parent.engine();
    Image& rim = e.createObject("Handle", &parent.transform()).addComponent<Image>();
    rim.color = kShade;
    // The rim is 4 units larger than the size asked for and the inner square stretches over it
    // less 4, so `size` is the white part and the rim shows 2 units on each side. A 10 x 10 handle
    // takes up 14 x 14.
    rim.sizeDelta = size + glm::vec2(4.0f);
    // Neither the rim nor the inner square takes presses, so a press on the handle reaches the
    // slider beneath it.
    rim.raycastTarget = false;
    Image& inner = e.createObject("Inner", &rim.object().transform()).addComponent<Image>();
    inner.color = kWhite;
    inner.anchorMin = {0.0f, 0.0f};
    inner.anchorMax = {1.0f, 1.0f};
    inner.sizeDelta = {-4.0f, -4.0f};
    inner.raycastTarget = false;
    return rim;
}

// A channel slider over its gradient picture, with its "R: 255" label.
void channelSlider(SceneObject& panel, ColorPicker& picker, const std::string& name, ColorValues type, UiBox box,
                   UiDirection direction, const std::string& prefix) {
    Image& track = uiImage(panel, name, box, kWhite);
    SceneObject& o = track.object();
    Slider& slider = o.addComponent<Slider>();
    slider.direction = direction;
    // The knob is 6 units along the slide and 4 wider than the track across it. For the hue track
    // of 24 the white part is 28 x 6 and the rim 32 wide, from x 200 to 232, which fits between
    // the box ending at 196 and the swatch starting at 238.
    Image& knob = handle(o, direction == UiDirection::BottomToTop ? glm::vec2(box.w + 4.0f, 6.0f)
                                                                  : glm::vec2(6.0f, box.h + 4.0f));
    // Only the axis across the track is centred here. The place along the track is left to the
    // Slider, which gets the knob as its handleRect.
    if (direction == UiDirection::BottomToTop) {
        knob.anchorMin.x = 0.5f, knob.anchorMax.x = 0.5f;
    } else {
        knob.anchorMin.y = 0.5f, knob.anchorMax.y = 0.5f;
    }
    slider.handleRect = &knob;
    ColorSlider& channel = o.addComponent<ColorSlider>();
    channel.picker = &picker;
    channel.type = type;
    ColorSliderImage& picture = o.addComponent<ColorSliderImage>();
    picture.picker = &picker;
    picture.type = type;
    picture.direction = direction;
    picture.image = &track;
    // An empty prefix means no label, as for the hue. Otherwise the label starts 8 to the right of
    // the track and is 8 taller: the red one covers x 260 to 332 and y 348 to 374, clear of the
    // green one, which starts at y 376.
    if (!prefix.empty()) {
        TextLabel& text = uiLabel(panel, name + "Label", {box.x + box.w + 8, box.y - 4, 72, box.h + 8}, "", 16.0f,
                                  UiAlign::Left);
        ColorLabel& label = text.object().addComponent<ColorLabel>();
        label.picker = &picker;
        label.type = type;
        label.prefix = prefix;
        label.label = &text;
    }
}

}  // namespace

// Returns the handler that shows and hides the panel. Nothing here hides the panel itself, while
// the sample is already hidden on return, so the caller has to hide the panel before its
// components first run.
OtherPanel& buildPaintPanel(SceneObject& canvas, Cars& showroom, const std::vector<RimModel>& rims) {
    Engine& e = canvas.engine();
    Image& background = uiImage(canvas, "Paint",
                                {1366 - theme::kMargin - kWidth, theme::kPanelTop, kWidth, kHeight, UiAnchor::TopRight},
                                theme::kPanel);
    SceneObject& panel = background.object();
    OtherPanel& handler = panel.addComponent<OtherPanel>();
    uiText(uiLabel(panel, "Title", {20, 10, 100, 44}, "", 30.0f, UiAlign::Left, kAccent), "paint.title");
    // The car the panel paints: the current car.
    TextLabel& car = uiLabel(panel, "Car", {118, 10, 104, 44}, "", 15.0f, UiAlign::Left, theme::kMuted);
    car.object().addComponent<CurrentCarLabel>().label = &car;
    Ref<OtherPanel> self = &handler;
    uiText(uiButton(panel, "Close", {226, 10, 104, 44}, "", [self] { self->HidePanel(); }), "panel.close");

    // The picker and its box come first: the panel's handlers need them.
    SceneObject& pickerObject = e.createObject("Picker", &panel.transform());
    ColorPicker& picker = pickerObject.addComponent<ColorPicker>();

    Visuals& visuals = panel.addComponent<Visuals>();
    PaintMaterials& paint = paintMaterials(e);
    // The index order is fixed for body and rims alike: 0 matte, 1 gloss, 2 metallic, 3 chrome.
    // Swapping two of them would put one finish behind another's button.
    visuals.bodyMATE = paint.body[0];
    visuals.bodyGLOSS = paint.body[1];
    visuals.bodyMETALLIC = paint.body[2];
    visuals.bodyCHROME = paint.body[3];
    visuals.rimsMATE = paint.rims[0];
    visuals.rimsGLOSS = paint.rims[1];
    visuals.rimsMETALLIC = paint.rims[2];
    visuals.rimsCHROME = paint.rims[3];
    visuals.picker = &picker;
    visuals.cars = &showroom;
    visuals.selected = kAccent;
    visuals.open = kButton;
    // The count and the names come from the same list in the same order, so rim number i has its
    // text at rimNames[i]. Each entry holds two texts with the size added: 18 inches gives 18"
    // after the first name and 18寸 after the second.
    visuals.countOfRims = static_cast<int32_t>(rims.size());
    for (const RimModel& r : rims) {
        visuals.rimNames.emplace_back(r.name + " " + std::to_string(r.inches) + "\"",
                                      r.chinese + " " + std::to_string(r.inches) + "寸");
    }
    Ref<Visuals> v = &visuals;

    Button& body = uiText(uiButton(panel, "Body", {20, 62, 150, 44}, "", [v] { v->selectBody(); }), "paint.body");
    Button& rimsMode = uiText(uiButton(panel, "Rims", {180, 62, 150, 44}, "", [v] { v->selectRims(); }), "paint.rims");
    visuals.BodyIM = body.object().getComponent<Image>();
    visuals.RimsIM = rimsMode.object().getComponent<Image>();

    // Each row ties a button to the Visuals method it calls and to the Visuals field that receives
    // its Image, so one loop can build all four. Another finish needs both members in Visuals.
    struct FinishButton { const char* object; const char* text; void (Visuals::*pick)(); Ref<Image> Visuals::*image; };
    const FinishButton finishes[] = {
        {"Matte", "paint.matte", &Visuals::selectMate, &Visuals::MateIM},
        {"Gloss", "paint.gloss", &Visuals::selectGloss, &Visuals::GlossIM},
        {"Metallic", "paint.metallic", &Visuals::selectMetallic, &Visuals::MetallicIM},
        {"Chrome", "paint.chrome", &Visuals::selectChrome, &Visuals::ChromeIM},
    };
    float x = 20;
    for (const FinishButton& f : finishes) {
        // The method pointer is copied for the click handler, because f refers to a row of a local
        // array that is gone by the time the button is pressed.
        auto pick = f.pick;
        Button& b = uiText(uiButton(panel, f.object, {x, 114, 72, 40}, "", [v, pick] { ((*v).*pick)(); }), f.text);
        uiButtonLabel(b).fontSize = 15.0f;
        visuals.*f.image = b.object().getComponent<Image>();
        // With a width of 72 and a step of 79.33 the buttons start at x 20, 99.33, 178.66 and
        // 257.99. The last ends at 329.99, in line with the right edge of "Rims" above, 180 + 150
        // = 330.
        x += 79.33f;
    }

    // Saturation and value in the box, the hue beside it.
    Image& boxImage = uiImage(panel, "SaturationValue", {20, 162, 176, 176}, kWhite);
    SceneObject& boxObject = boxImage.object();
    BoxSlider& box = boxObject.addComponent<BoxSlider>();
    box.handleRect = &handle(boxObject, {10.0f, 10.0f});
    SVBoxSlider& sv = boxObject.addComponent<SVBoxSlider>();
    sv.picker = &picker;
    // The link goes both ways: SVBoxSlider holds the picker, and the picker holds the box slider.
    picker.boxSlider = &box;
    channelSlider(panel, picker, "Hue", ColorValues::Hue, {204, 162, 24, 176}, UiDirection::BottomToTop, "");

    // The swatch, the hex field and the kept colours.
    Image& swatch = uiImage(panel, "Swatch", {238, 162, 92, 52}, kWhite);
    ColorImage& swatchColor = swatch.object().addComponent<ColorImage>();
    swatchColor.picker = &picker;
    swatchColor.image = &swatch;

    Image& hexBack = uiImage(panel, "Hex", {238, 220, 92, 32}, {0.02f, 0.02f, 0.03f, 0.95f});
    TextField& hexField = hexBack.object().addComponent<TextField>();
    hexField.characterLimit = 9;
    hexField.textComponent = &uiLabel(hexBack.object(), "Text", {0, 0, 92, 32}, "", 16.0f);
    HexColorField& hex = hexBack.object().addComponent<HexColorField>();
    hex.picker = &picker;
    hex.hexInputField = &hexField;

    SceneObject& presetsObject = uiGroup(panel, "Presets", {238, 260, 92, 78});
    ColorPresets& presets = presetsObject.addComponent<ColorPresets>();
    presets.picker = &picker;
    Ref<ColorPresets> p = &presets;
    Button& keep = uiText(uiButton(presetsObject, "Keep", {0, 0, 92, 28}, "", [p] { p->CreatePresetButton(); }),
                          "paint.keep");
    uiButtonLabel(keep).fontSize = 14.0f;
    for (int i = 0; i < 6; ++i) {
        // Three columns 32 apart and two rows 24 apart, under the "Keep" button. Slot 4 is column
        // 1, row 1, so x is 32 and y is 34 + 24 = 58. The last slot ends at x 92 and y 78, exactly
        // the size of the group.
        const float sx = static_cast<float>(i % 3) * 32.0f, sy = 34.0f + static_cast<float>(i / 3) * 24.0f;
        Button& s = uiButton(presetsObject, "Preset" + std::to_string(i), {sx, sy, 28, 20}, "", [] {});
        Ref<Image> image = s.object().getComponent<Image>();
        // The handler needs the button's own Image, which exists only once the button does. So the
        // button is made with an empty handler, which is then replaced by the real one.
        s.onClick.removeAllListeners();
        s.onClick.addListener([p, image] {
            if (image) p->PresetSelect(*image);
        });
        presets.presets.push_back(image);
        // Every slot is built hidden, and ColorPresets gets their images in slot order, 0 to 5.
        s.object().setActive(false);
    }

    // Red, green and blue over their gradients.
    channelSlider(panel, picker, "Red", ColorValues::R, {20, 352, 232, 18}, UiDirection::LeftToRight, "R: ");
    channelSlider(panel, picker, "Green", ColorValues::G, {20, 380, 232, 18}, UiDirection::LeftToRight, "G: ");
    channelSlider(panel, picker, "Blue", ColorValues::B, {20, 408, 232, 18}, UiDirection::LeftToRight, "B: ");

    // Rim models, browsed with the arrows; each one shown is fitted.
    uiButton(panel, "PreviousRims", {20, 442, 44, 44}, "<", [v] { v->previousRims(); });
    visuals.rimsName = &uiLabel(panel, "RimsName", {68, 442, 214, 44}, "", 16.0f);
    uiButton(panel, "NextRims", {286, 442, 44, 44}, ">", [v] { v->nextRims(); });

    // Every change of the picker reaches the car and the store.
    picker.onValueChanged.addListener([v](Color) {
        if (v) v->UpdateColor();
    });
    buildPaintSample(panel, picker, visuals);
    return handler;
}

}  // namespace cs
