#include "content/GaragePanels.h"

#include "content/PaintPanel.h"
#include "content/UiBuilder.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventDispatcher.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/MarketLinker.h"
#include "garage/Options.h"
#include "garage/Panels.h"
#include "garage/ToTracks.h"
#include "garage/TrackSelectListView.h"
#include "garage/PartData.h"
#include "garage/Parts.h"
#include "garage/TuningSlider.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cs {

namespace {

constexpr UiColor kPanelColor{0.06f, 0.06f, 0.08f, 0.88f};
constexpr UiColor kAccent{0.93f, 0.36f, 0.10f, 0.95f};
constexpr UiColor kDim{0.35f, 0.08f, 0.08f, 0.92f};
constexpr UiColor kTrack{0.25f, 0.25f, 0.28f, 1.0f};
constexpr UiColor kHandle{0.95f, 0.95f, 0.95f, 1.0f};

// Both panels stand on the right, clear of the car in the middle, below the
// money box and above the test-drive button.
constexpr UiBox kUpgradesBox{922, 104, 420, 528};
constexpr UiBox kTuningBox{922, 104, 420, 556};
constexpr float kRowTop = 112;
constexpr float kPartRowHeight = 80;
constexpr float kSliderTop = 60;
constexpr float kSliderRowHeight = 55;

// A whole-number slider: a track with a fill and a handle. The range is set
// before any listener, so setting it stores nothing.
Slider& makeSlider(SceneObject& parent, const std::string& name, UiBox box, float min, float max) {
    Engine& e = parent.engine();
    SceneObject& sliderObject = uiImage(parent, name, box, kTrack).object();
    Slider& slider = sliderObject.addComponent<Slider>();
    Image& fill = e.createObject("Fill", &sliderObject.transform()).addComponent<Image>();
    fill.color = kAccent;
    fill.anchorMin = {0.0f, 0.0f};
    fill.anchorMax = {0.0f, 1.0f};
    fill.sizeDelta = {0.0f, 0.0f};
    Image& handle = e.createObject("Handle", &sliderObject.transform()).addComponent<Image>();
    handle.color = kHandle;
    handle.anchorMin = {0.0f, 0.0f};
    handle.anchorMax = {0.0f, 1.0f};
    handle.sizeDelta = {14.0f, 10.0f};
    slider.fillRect = &fill;
    slider.handleRect = &handle;
    slider.setRange(min, max);
    slider.setWholeNumbers(true);
    return slider;
}

// A panel background with its title and a "Close" button that hides it.
OtherPanel& buildPanel(SceneObject& canvas, const std::string& name, UiBox box, const std::string& title) {
    Image& background = uiImage(canvas, name, box, kPanelColor);
    SceneObject& panel = background.object();
    OtherPanel& handler = panel.addComponent<OtherPanel>();
    uiLabel(panel, "Title", {20, 12, 260, 44}, title, 30.0f, UiAlign::Left, kAccent);
    Ref<OtherPanel> self = &handler;
    uiButton(panel, "Close", {300, 12, 104, 44}, "CLOSE", [self] { self->HidePanel(); });
    return handler;
}

// The buy button: "BUY" above, the "Price" label below; hidden until a
// browsed stage shows it.
SceneObject& buyButton(SceneObject& row, UiBox box, std::function<void()> onClick) {
    Button& button = uiButton(row, "Buy", box, "BUY", std::move(onClick), kAccent);
    SceneObject& o = button.object();
    TextLabel& caption = *o.transform().find("Text")->object().getComponent<TextLabel>();
    uiPlace(caption, {0, 4, box.w, 28});
    caption.fontSize = 20.0f;
    uiLabel(o, "Price", {0, 32, box.w, 28}, "0", 22.0f);
    o.setActive(false);
    return o;
}

// The too-expensive box in the same place, with its own "Price" label.
SceneObject& cantBuyBox(SceneObject& row, UiBox box) {
    SceneObject& o = uiImage(row, "CantBuy", box, kDim).object();
    uiLabel(o, "Text", {0, 4, box.w, 28}, "NOT ENOUGH", 18.0f);
    uiLabel(o, "Price", {0, 32, box.w, 28}, "0", 22.0f);
    o.setActive(false);
    return o;
}

OtherPanel& buildUpgrades(SceneObject& canvas, Cars& showroom) {
    OtherPanel& handler = buildPanel(canvas, "Upgrades", kUpgradesBox, "UPGRADES");
    SceneObject& panel = handler.object();
    Parts& parts = panel.addComponent<Parts>();
    parts.cars = &showroom;

    uiLabel(panel, "MoneyCaption", {20, 64, 30, 40}, "$", 28.0f, UiAlign::Left, kAccent);
    parts.cash = &uiLabel(panel, "Money", {50, 64, 350, 40}, "0", 28.0f, UiAlign::Left);

    struct Row { const char* element; const char* caption; Ref<PartData> Parts::*field; };
    const Row rows[] = {
        {"ENGINE", "ENGINE", &Parts::engine},
        {"TURBO", "TURBO", &Parts::turbo},
        {"TRANSMISSION", "GEARBOX", &Parts::gearbox},
        {"BRAKES", "BRAKES", &Parts::brakes},
        {"WEIGHT", "WEIGHT", &Parts::weight},
    };
    float y = kRowTop;
    for (const Row& r : rows) {
        // The row's object carries the element's name: the row reads it on reload.
        SceneObject& row = uiGroup(panel, r.element, {0, y, 420, kPartRowHeight});
        PartData& data = row.addComponent<PartData>();
        Ref<PartData> d = &data;
        uiLabel(row, "Caption", {20, 4, 220, 28}, r.caption, 20.0f, UiAlign::Left);
        uiButton(row, "Down", {20, 34, 40, 40}, "<", [d] { d->downStage(); });
        TextLabel& stage = uiLabel(row, "Stage", {64, 34, 132, 40}, "STOCK", 22.0f);
        uiButton(row, "Up", {200, 34, 40, 40}, ">", [d] { d->upStage(); });

        constexpr UiBox kPriceBox{252, 10, 152, 64};
        data.buttonCanBuy = &buyButton(row, kPriceBox, [d] { d->buyUpgrade(); });
        data.buttonCantBuy = &cantBuyBox(row, kPriceBox);
        data.stageText = &stage.object();
        data.cars = &showroom;
        parts.*r.field = &data;
        y += kPartRowHeight;
    }
    return handler;
}

OtherPanel& buildTuning(SceneObject& canvas, Cars& showroom) {
    OtherPanel& handler = buildPanel(canvas, "Tuning", kTuningBox, "TUNING");
    SceneObject& panel = handler.object();

    // Ranges contain each neutral point and each first value of a new save:
    // turbo 100, camber 10 (first 15 and 11), brakes 100 and 70, offsets 10
    // (first 50), heights 17.
    struct Row { const char* element; float min, max; void (TuningSlider::*label)(); };
    const Row rows[] = {
        {"TURBOPSI", 0, 100, &TuningSlider::TurboText},
        {"FRONTCAMBER", 5, 20, &TuningSlider::FrontCamber},
        {"REARCAMBER", 5, 20, &TuningSlider::RearCamber},
        {"BRAKEPRESSURE", 50, 150, &TuningSlider::BrakePressureText},
        {"BRAKEBIAS", 30, 90, &TuningSlider::BrakeBalance},
        {"FRONTOFFSET", 0, 50, &TuningSlider::FrontOffset},
        {"REAROFFSET", 0, 50, &TuningSlider::RearOffset},
        {"FRONTSUSPENSION", 9, 25, &TuningSlider::FrontSuspension},
        {"REARSUSPENSION", 9, 25, &TuningSlider::RearSuspension},
    };
    float y = kSliderTop;
    for (const Row& r : rows) {
        TextLabel& label = uiLabel(panel, std::string(r.element) + " Label", {20, y, 380, 26}, "", 19.0f,
                                   UiAlign::Left);

        // The slider's object carries the element's name: the slider reads it when enabled.
        Slider& slider = makeSlider(panel, r.element, {20, y + 30, 380, 18}, r.min, r.max);
        SceneObject& sliderObject = slider.object();

        TuningSlider& tuning = sliderObject.addComponent<TuningSlider>();
        tuning.cars = &showroom;
        tuning.label = &label;
        Ref<TuningSlider> t = &tuning;
        slider.onValueChanged.addListener([t](float) { t->valChanged(); });
        // The label follows the slider while it moves.
        auto writeLabel = r.label;
        slider.onValueChanged.addListener([t, writeLabel](float) { ((*t).*writeLabel)(); });
        y += kSliderRowHeight;
    }
    return handler;
}

// Gearbox and quality buttons, the volume and tilt sliders.
OtherPanel& buildOptions(SceneObject& canvas, const StoreLinks& storeLinks) {
    OtherPanel& handler = buildPanel(canvas, "Options", kUpgradesBox, "OPTIONS");
    SceneObject& panel = handler.object();
    Options& options = panel.addComponent<Options>();
    Ref<Options> o = &options;
    uiTranslate(uiLabel(panel, "GearboxCaption", {20, 70, 380, 30}, "GEARBOX", 20.0f, UiAlign::Left), "变速箱");
    options.AT = uiButton(panel, "Automatic", {20, 104, 185, 56}, "AUTOMATIC", [o] { o->useAutomatic(); })
                     .object().getComponent<Image>();
    options.MN = uiButton(panel, "Manual", {215, 104, 185, 56}, "MANUAL", [o] { o->useManual(); })
                     .object().getComponent<Image>();
    uiTranslate(uiLabel(panel, "GraphicsCaption", {20, 180, 380, 30}, "GRAPHICS", 20.0f, UiAlign::Left), "画质");
    options.HI = uiButton(panel, "High", {20, 214, 120, 56}, "HIGH", [o] { o->setHi(); }).object().getComponent<Image>();
    options.MED = uiButton(panel, "Medium", {150, 214, 120, 56}, "MEDIUM", [o] { o->setMid(); })
                      .object().getComponent<Image>();
    options.LOW = uiButton(panel, "Low", {280, 214, 120, 56}, "LOW", [o] { o->setLow(); }).object().getComponent<Image>();

    uiTranslate(uiLabel(panel, "VolumeCaption", {20, 290, 380, 30}, "VOLUME", 20.0f, UiAlign::Left), "音量");
    Slider& volume = makeSlider(panel, "Volume", {20, 326, 380, 22}, 0, 100);
    VolumeSlider& volumeHandler = volume.object().addComponent<VolumeSlider>();
    volumeHandler.thisSlider = &volume;
    Ref<VolumeSlider> v = &volumeHandler;
    volume.onValueChanged.addListener([v](float) { v->valChanged(); });

    uiTranslate(uiLabel(panel, "TiltCaption", {20, 370, 380, 30}, "TILT STEERING", 20.0f, UiAlign::Left), "重力感应");
    Slider& tilt = makeSlider(panel, "Gyro", {20, 406, 380, 22}, 0, 400);
    GyroSlider& tiltHandler = tilt.object().addComponent<GyroSlider>();
    tiltHandler.thisSlider = &tilt;
    Ref<GyroSlider> g = &tiltHandler;
    tilt.onValueChanged.addListener([g](float) { g->valChanged(); });

    MarketLinker& links = panel.addComponent<MarketLinker>();
    links.playMarketAddress = storeLinks.playMarket;
    links.appStoreAddress = storeLinks.appStore;
    Ref<MarketLinker> l = &links;
    uiButton(panel, "PlayMarket", {20, 452, 185, 56}, "ANDROID PAGE", [l] { l->PlayMarket(); });
    uiButton(panel, "Appstore", {215, 452, 185, 56}, "IOS PAGE", [l] { l->Appstore(); });
    return handler;
}

// The track selection: a window onto a strip of ten track cards that the
// player drags sideways (TrackSelectListView), the chosen track's name and the
// start button.
//
// The strip's geometry follows from the strip's end points. endPoint is
// 595 × aspect − 5672 canvas units (TrackSelectListView::endPointFor), and
// the window is 595 × aspect + kWindowInset wide: the canvas keeps a height of
// 768, so its width is 768 × aspect, and the panel's right edge is anchored at
// 595/768 of it. At endPoint the strip's right end then sits kStripStart in
// from the window's right edge, as its left end does at startPoint, on
// screens of every shape: the last card comes fully into view and no further.
constexpr int kStripStart = 50;      // the strip's x at its start (startPoint)
constexpr int kWindowInset = -102;   // window width = 595 × aspect + this
constexpr int kCardCount = 10;
constexpr int kCardWidth = 534;
constexpr int kCardGap = 20;
static_assert(kCardCount * kCardWidth + (kCardCount - 1) * kCardGap == 5672 + kWindowInset - kStripStart,
              "the strip's length must match its end points");
constexpr float kWindowShare = 595.0f / 768.0f;  // of the canvas width
constexpr float kRaceLeft = 260;                 // clear of the menu
constexpr float kWindowMargin = 20;
constexpr UiBox kWindowBox{kWindowMargin, 80, 0, 320};  // width from the anchors
constexpr float kCardHeight = 300;
// Moves the strip with the mouse one to one on a 16:9 screen: the drag step is
// 1366 / W × (dx / 30) × xSpeed × 0.02 canvas units for dx pixels of mouse
// ("Mouse X" is a tenth of a pixel), and a canvas unit is 1366 / W pixels
// there. A finger moves it one and a half times as far.
constexpr float kStripSpeed = 1500.0f;
// A press that moved the strip more than this (canvas units) was a drag, not
// a pick.
constexpr float kDragSlop = 8.0f;

constexpr UiColor kCardColor{0.16f, 0.16f, 0.19f, 0.96f};

// A card's placeholder picture: sky, a skyline of blocks on the horizon
// (heights in tenths of the sky, one digit per block), the ground and a road.
struct TrackLook {
    UiColor sky, skyline, ground;
    const char* heights;
};

struct TrackEntry {
    const char* object;
    const char* label;
    void (ToTracks::*pick)();
    TrackLook look;
};

// In strip order. The drift track comes first: it is in view when the panel
// opens.
const TrackEntry kTracks[kCardCount] = {
    {"DriftTrack", "DRIFT TRACK", &ToTracks::DriftTrack,
     {{0.93f, 0.55f, 0.32f, 1}, {0.20f, 0.12f, 0.14f, 1}, {0.30f, 0.30f, 0.32f, 1}, "1121112111"}},
    {"Waterfront", "WATERFRONT", &ToTracks::Waterfront,
     {{0.55f, 0.78f, 0.95f, 1}, {0.42f, 0.47f, 0.55f, 1}, {0.12f, 0.38f, 0.62f, 1}, "3524635243"}},
    {"Docks", "DOCKS", &ToTracks::Docks,
     {{0.72f, 0.80f, 0.86f, 1}, {0.80f, 0.35f, 0.16f, 1}, {0.50f, 0.50f, 0.48f, 1}, "2202220222"}},
    {"Mountains", "MOUNTAINS", &ToTracks::Mountains,
     {{0.48f, 0.70f, 0.92f, 1}, {0.46f, 0.48f, 0.54f, 1}, {0.28f, 0.50f, 0.26f, 1}, "2468864357"}},
    {"Vladi", "VLADI", &ToTracks::Vladi,
     {{0.66f, 0.72f, 0.80f, 1}, {0.14f, 0.30f, 0.22f, 1}, {0.88f, 0.90f, 0.94f, 1}, "3434543434"}},
    {"Green_Track", "GREEN TRACK", &ToTracks::Green_Track,
     {{0.52f, 0.76f, 0.96f, 1}, {0.12f, 0.38f, 0.16f, 1}, {0.32f, 0.62f, 0.24f, 1}, "2323232323"}},
    {"Green_Track2", "GREEN TRACK 2", &ToTracks::Green_Track2,
     {{0.70f, 0.86f, 0.96f, 1}, {0.18f, 0.44f, 0.20f, 1}, {0.40f, 0.68f, 0.28f, 1}, "1232101232"}},
    {"City", "CITY", &ToTracks::City,
     {{0.34f, 0.26f, 0.50f, 1}, {0.10f, 0.12f, 0.22f, 1}, {0.22f, 0.22f, 0.26f, 1}, "6385947286"}},
    {"Duster", "DUSTER", &ToTracks::Duster,
     {{0.95f, 0.82f, 0.52f, 1}, {0.58f, 0.32f, 0.18f, 1}, {0.82f, 0.66f, 0.40f, 1}, "0044400330"}},
    {"Ebisu", "EBISU", &ToTracks::Ebisu,
     {{0.62f, 0.80f, 0.94f, 1}, {0.16f, 0.34f, 0.20f, 1}, {0.36f, 0.56f, 0.30f, 1}, "1345654310"}},
};

// Places a widget by its top-right corner: box.x is the distance from the
// parent's right edge to the widget's.
void placeFromRight(Widget& w, UiBox box) {
    w.anchorMin = w.anchorMax = w.pivot = {1.0f, 1.0f};
    w.anchoredPosition = {-box.x, -box.y};
    w.sizeDelta = {box.w, box.h};
}

// Decoration takes no presses: a press on it goes to the card.
void decoration(SceneObject& parent, const std::string& name, UiBox box, UiColor color) {
    uiImage(parent, name, box, color).raycastTarget = false;
}

void buildPicture(SceneObject& card, const TrackLook& look) {
    constexpr UiBox kPicture{10, 10, kCardWidth - 20, 206};
    constexpr float kHorizon = 128;  // sky height in the picture
    Image& sky = uiImage(card, "Picture", kPicture, look.sky);
    sky.raycastTarget = false;
    SceneObject& picture = sky.object();
    const std::string_view heights = look.heights;
    const float blockWidth = kPicture.w / static_cast<float>(heights.size());
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const float h = kHorizon * 0.1f * static_cast<float>(heights[i] - '0');
        if (h <= 0.0f) continue;
        decoration(picture, "Skyline", {blockWidth * static_cast<float>(i), kHorizon - h, blockWidth - 4, h},
                   look.skyline);
    }
    const float groundHeight = kPicture.h - kHorizon;
    decoration(picture, "Ground", {0, kHorizon, kPicture.w, groundHeight}, look.ground);
    decoration(picture, "Road", {0, kHorizon + 30, kPicture.w, 30}, {0.12f, 0.12f, 0.13f, 1});
    for (int i = 0; i < 5; ++i) {
        const float lineX = 28.0f + 104.0f * static_cast<float>(i);
        decoration(picture, "Line", {lineX, kHorizon + 43, 52, 4}, {0.95f, 0.92f, 0.80f, 1});
    }
}

// What the cards share: the strip (for presses that drag it), where it was
// when a card was pressed, the cards (to mark the chosen one) and the label
// that names the chosen track.
struct StripPicks {
    Ref<TrackSelectListView> strip;
    float pressedAt = 0.0f;
    std::vector<Ref<Image>> cards;
    Ref<TextLabel> chosen;
};

RacePanel& buildRacePanel(SceneObject& canvas) {
    Engine& e = canvas.engine();
    SceneObject& panelObject = uiImage(canvas, "Race", {kRaceLeft, 104, 0, 528}, {0.05f, 0.05f, 0.07f, 0.9f}).object();
    Widget& panelRect = *panelObject.getComponent<Widget>();
    panelRect.anchorMax.x = kWindowShare;
    panelRect.sizeDelta.x = static_cast<float>(kWindowInset) + 2.0f * kWindowMargin;
    RacePanel& handler = panelObject.addComponent<RacePanel>();
    ToTracks& launcher = panelObject.addComponent<ToTracks>();
    uiTranslate(uiLabel(panelObject, "Title", {24, 12, 500, 56}, "SELECT TRACK", 34.0f, UiAlign::Left), "选择赛道");

    // The window: as wide as the panel less its margins, clipping the strip.
    SceneObject& window = uiImage(panelObject, "Tracks", kWindowBox, {0.02f, 0.02f, 0.03f, 0.9f}).object();
    Widget& windowRect = *window.getComponent<Widget>();
    windowRect.anchorMax.x = 1.0f;
    windowRect.sizeDelta.x = -2.0f * kWindowMargin;
    window.addComponent<RectMask>();

    // The strip: its x is its anchored x from the window's left edge; it
    // fills the window's height and takes presses between the cards.
    SceneObject& stripObject = e.createObject("Strip", &window.transform());
    Widget& stripRect = stripObject.addComponent<Widget>();
    stripRect.anchorMin = {0.0f, 0.0f};
    stripRect.anchorMax = {0.0f, 1.0f};
    stripRect.pivot = {0.0f, 0.5f};
    stripRect.anchoredPosition = {static_cast<float>(kStripStart), 0.0f};
    stripRect.sizeDelta = {static_cast<float>(kCardCount * kCardWidth + (kCardCount - 1) * kCardGap), 0.0f};
    stripRect.raycastTarget = true;
    TrackSelectListView& strip = stripObject.addComponent<TrackSelectListView>();
    strip.startPoint = kStripStart;
    strip.xSpeed = kStripSpeed;

    auto picks = std::make_shared<StripPicks>();
    picks->strip = &strip;
    picks->chosen = &uiLabel(panelObject, "Chosen", {24, 452, 500, 60}, "", 28.0f, UiAlign::Left, kAccent);
    uiTranslate(uiLabel(panelObject, "Hint", {24, 404, 600, 36}, "DRAG THE TRACKS SIDEWAYS", 18.0f, UiAlign::Left,
                        {0.7f, 0.7f, 0.74f, 1}),
                "左右拖动选择赛道");
    Ref<ToTracks> t = &launcher;
    float x = 0;
    for (const TrackEntry& entry : kTracks) {
        const std::size_t index = picks->cards.size();
        const std::string label = entry.label;
        auto pick = entry.pick;
        Button& card = uiButton(stripObject, entry.object, {x, 10, kCardWidth, kCardHeight}, label,
                                [t, picks, pick, label, index] {
                                    if (std::abs(picks->strip->stripX() - picks->pressedAt) > kDragSlop) return;
                                    ((*t).*pick)();
                                    picks->chosen->setText(label);
                                    for (std::size_t i = 0; i < picks->cards.size(); ++i) {
                                        picks->cards[i]->color = i == index ? kAccent : kCardColor;
                                    }
                                },
                                kCardColor);
        SceneObject& cardObject = card.object();
        TextLabel& caption = *cardObject.transform().find("Text")->object().getComponent<TextLabel>();
        uiPlace(caption, {10, 222, kCardWidth - 20, 70});
        caption.fontSize = 32.0f;
        buildPicture(cardObject, entry.look);
        if (!e.scenes().hasScene(entry.object)) {
            // Its scene is not built yet: starting it keeps the garage, so say so.
            SceneObject& tag = uiImage(cardObject, "ComingSoon", {kCardWidth - 230, 22, 210, 44},
                                       {0.0f, 0.0f, 0.0f, 0.7f}).object();
            tag.getComponent<Image>()->raycastTarget = false;
            TextLabel& text = uiLabel(tag, "Text", {0, 0, 210, 44}, "COMING SOON", 20.0f);
            text.raycastTarget = false;
            uiTranslate(text, "即将推出");
        }
        // A press on a card also holds the strip, so that dragging a card drags the strip.
        PointerEventDispatcher& grip = cardObject.addComponent<PointerEventDispatcher>();
        grip.onPointerDown.addListener([picks](const PointerEventData& d) {
            picks->pressedAt = picks->strip->stripX();
            picks->strip->handlePointerDown(d);
        });
        grip.onPointerUp.addListener([picks](const PointerEventData& d) { picks->strip->handlePointerUp(d); });
        picks->cards.push_back(cardObject.getComponent<Image>());
        x += kCardWidth + kCardGap;
    }

    Button& start = uiButton(panelObject, "Start", {0, 0, 220, 60}, "START", [t] { t->runWithNoX(); }, kAccent);
    placeFromRight(*start.object().getComponent<Widget>(), {20, 452, 220, 60});
    uiTranslate(start, "开始");
    Ref<RacePanel> self = &handler;
    Button& close = uiButton(panelObject, "Close", {0, 0, 80, 56}, "X", [self] { self->HidePanel(); });
    placeFromRight(*close.object().getComponent<Widget>(), {20, 12, 80, 56});
    return handler;
}

}  // namespace

void buildGaragePanels(SceneObject& canvas, Cars& showroom, const StoreLinks& storeLinks,
                       const std::vector<RimModel>& rims) {
    Engine& e = canvas.engine();
    // Everything wakes together once wired; the panels wake when first shown.
    Engine::BuildScope scope(e);

    SceneObject& menu = uiGroup(canvas, "Menu", {24, 112, 220, 352});
    // Lets other screens (the track selection) hide and show the menu.
    menu.addComponent<MainPanel>();

    OtherPanel& upgrades = buildUpgrades(canvas, showroom);
    OtherPanel& tuning = buildTuning(canvas, showroom);
    RacePanel& race = buildRacePanel(canvas);
    OtherPanel& options = buildOptions(canvas, storeLinks);
    OtherPanel& paint = buildPaintPanel(canvas, showroom, rims);
    Ref<OtherPanel> pa = &paint;
    Ref<OtherPanel> up = &upgrades;
    Ref<OtherPanel> tu = &tuning;
    Ref<RacePanel> ra = &race;
    Ref<OtherPanel> op = &options;
    // Each menu button opens its panel and closes the others.
    Button& upgradesButton = uiButton(menu, "UpgradesButton", {0, 0, 220, 64}, "UPGRADES", [up, tu, ra, op, pa] {
        pa->HidePanel();
        tu->HidePanel();
        ra->HidePanel();
        op->HidePanel();
        up->ShowPanel();
    });
    Button& tuningButton = uiButton(menu, "TuningButton", {0, 72, 220, 64}, "TUNING", [up, tu, ra, op, pa] {
        pa->HidePanel();
        up->HidePanel();
        ra->HidePanel();
        op->HidePanel();
        tu->ShowPanel();
    });
    Button& paintButton = uiButton(menu, "PaintButton", {0, 144, 220, 64}, "PAINT", [up, tu, ra, op, pa] {
        up->HidePanel();
        tu->HidePanel();
        ra->HidePanel();
        op->HidePanel();
        pa->ShowPanel();
    });
    uiTranslate(paintButton, "喷漆");
    Button& raceButton = uiButton(menu, "RaceButton", {0, 216, 220, 64}, "RACE", [up, tu, ra, op, pa] {
        pa->HidePanel();
        up->HidePanel();
        tu->HidePanel();
        op->HidePanel();
        ra->ShowPanel();
    });
    uiTranslate(upgradesButton, "升级");
    uiTranslate(tuningButton, "调校");
    Button& optionsButton = uiButton(menu, "OptionsButton", {0, 288, 220, 64}, "OPTIONS", [up, tu, ra, op, pa] {
        pa->HidePanel();
        up->HidePanel();
        tu->HidePanel();
        ra->HidePanel();
        op->ShowPanel();
    });
    uiTranslate(raceButton, "比赛");
    uiTranslate(optionsButton, "设置");

    upgrades.HidePanel();
    tuning.HidePanel();
    race.HidePanel();
    options.HidePanel();
    paint.HidePanel();
}

}  // namespace cs
