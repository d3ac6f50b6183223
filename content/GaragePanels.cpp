#include "content/GaragePanels.h"

#include "content/PaintPanel.h"
#include "content/TrackPicture.h"
#include "content/UiBuilder.h"
#include "content/UiTheme.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventDispatcher.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/GarageMenu.h"
#include "garage/MarketLinker.h"
#include "garage/Options.h"
#include "garage/Panels.h"
#include "garage/QuitDialog.h"
#include "garage/ToTracks.h"
#include "garage/TrackSelectListView.h"
#include "garage/PartData.h"
#include "garage/Parts.h"
#include "garage/TuningSlider.h"
#include "localisation/LoadingText.h"
#include "localisation/GameTexts.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cs {

namespace {

using namespace theme;

// The side panels stand on the right, clear of the car in the middle, below
// the money box and above the bottom row of showroom buttons.
constexpr UiBox kSidePanel{1366 - kMargin - kPanelWidth, kPanelTop, kPanelWidth, kPanelHeight, UiAnchor::TopRight};
// Under each panel's title: the car the panel acts on.
constexpr float kCarLineTop = 60;
constexpr float kPartRowTop = 100;
constexpr float kPartRowHeight = 80;
constexpr float kSliderTop = 96;
constexpr float kSliderRowHeight = 48;

// A whole-number slider: a track with a fill and a handle. The range is set
// before any listener, so setting it stores nothing.
Slider& makeSlider(SceneObject& parent, const std::string& name, UiBox box, float min, float max) {
    Engine& e = parent.engine();
    SceneObject& sliderObject = uiImage(parent, name, box, kSliderTrack).object();
    Slider& slider = sliderObject.addComponent<Slider>();
    Image& fill = e.createObject("Fill", &sliderObject.transform()).addComponent<Image>();
    fill.color = kAccent;
    fill.raycastTarget = false;  // the slider's track takes the presses
    fill.anchorMin = {0.0f, 0.0f};
    fill.anchorMax = {0.0f, 1.0f};
    fill.sizeDelta = {0.0f, 0.0f};
    Image& handle = e.createObject("Handle", &sliderObject.transform()).addComponent<Image>();
    handle.color = kSliderHandle;
    handle.raycastTarget = false;
    handle.anchorMin = {0.0f, 0.0f};
    handle.anchorMax = {0.0f, 1.0f};
    handle.sizeDelta = {14.0f, 10.0f};
    slider.fillRect = &fill;
    slider.handleRect = &handle;
    slider.setRange(min, max);
    slider.setWholeNumbers(true);
    return slider;
}

// A panel background with its title, a "Close" button that hides it and,
// when it acts on one, the line naming the current car.
OtherPanel& buildPanel(SceneObject& canvas, const std::string& name, std::string_view titleKey, bool forCar) {
    Image& background = uiImage(canvas, name, kSidePanel, kPanel);
    SceneObject& panel = background.object();
    OtherPanel& handler = panel.addComponent<OtherPanel>();
    uiText(uiLabel(panel, "Title", {20, 12, 270, 44}, "", kTitleSize, UiAlign::Left, kAccent), titleKey);
    Ref<OtherPanel> self = &handler;
    uiText(uiButton(panel, "Close", {296, 12, 104, 44}, "", [self] { self->HidePanel(); }), "panel.close");
    if (forCar) {
        TextLabel& car = uiLabel(panel, "Car", {20, kCarLineTop, 240, 32}, "", kCaptionSize, UiAlign::Left, kMuted);
        car.object().addComponent<CurrentCarLabel>().label = &car;
    }
    return handler;
}

// The buy button: "BUY" above, the "Price" label below; hidden until a
// browsed stage shows it.
SceneObject& buyButton(SceneObject& row, UiBox box, std::function<void()> onClick) {
    Button& button = uiButton(row, "Buy", box, "", std::move(onClick), kAccent);
    SceneObject& o = button.object();
    TextLabel& caption = uiText(uiButtonLabel(button), "upgrades.buy");
    uiPlace(caption, {0, 4, box.w, 28});
    caption.fontSize = 20.0f;
    uiLabel(o, "Price", {0, 32, box.w, 28}, "0", 22.0f);
    o.setActive(false);
    return o;
}

// The too-expensive box in the same place, with its own "Price" label.
SceneObject& cantBuyBox(SceneObject& row, UiBox box) {
    SceneObject& o = uiImage(row, "CantBuy", box, kDim).object();
    uiText(uiLabel(o, "Text", {0, 4, box.w, 28}, "", 18.0f), "upgrades.notEnough");
    uiLabel(o, "Price", {0, 32, box.w, 28}, "0", 22.0f);
    o.setActive(false);
    return o;
}

OtherPanel& buildUpgrades(SceneObject& canvas, Cars& showroom) {
    OtherPanel& handler = buildPanel(canvas, "Upgrades", "upgrades.title", true);
    SceneObject& panel = handler.object();
    Parts& parts = panel.addComponent<Parts>();
    parts.cars = &showroom;

    uiLabel(panel, "MoneyCaption", {250, kCarLineTop, 30, 32}, "$", kCaptionSize, UiAlign::Left, kAccent);
    parts.cash = &uiLabel(panel, "Money", {270, kCarLineTop, 130, 32}, "0", kCaptionSize, UiAlign::Right);

    struct Row { const char* element; Ref<PartData> Parts::*field; };
    const Row rows[] = {
        {"ENGINE", &Parts::engine},  {"TURBO", &Parts::turbo},   {"TRANSMISSION", &Parts::gearbox},
        {"BRAKES", &Parts::brakes},  {"WEIGHT", &Parts::weight},
    };
    float y = kPartRowTop;
    for (const Row& r : rows) {
        // The row's object carries the element's name: the row reads it on reload.
        SceneObject& row = uiGroup(panel, r.element, {0, y, kPanelWidth, kPartRowHeight});
        PartData& data = row.addComponent<PartData>();
        Ref<PartData> d = &data;
        uiText(uiLabel(row, "Caption", {20, 4, 220, 28}, "", kCaptionSize, UiAlign::Left),
               std::string("upgrades.") + r.element);
        uiButton(row, "Down", {20, 34, 40, 40}, "<", [d] { d->downStage(); });
        TextLabel& stage = uiLabel(row, "Stage", {64, 34, 132, 40}, "", 22.0f);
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
    OtherPanel& handler = buildPanel(canvas, "Tuning", "tuning.title", true);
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
        TextLabel& label = uiLabel(panel, std::string(r.element) + " Label", {20, y, 380, 24}, "", 18.0f,
                                   UiAlign::Left);

        // The slider's object carries the element's name: the slider reads it when enabled.
        Slider& slider = makeSlider(panel, r.element, {20, y + 26, 380, 16}, r.min, r.max);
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

// A row of option buttons; returns each button's background image.
struct Choice { const char* object; const char* text; std::function<void()> pick; };
std::vector<Ref<Image>> choiceRow(SceneObject& panel, float y, const std::vector<Choice>& choices) {
    constexpr float kLeft = 20, kWidth = 380, kGap = 10, kHeight = 44;
    const float w = (kWidth - kGap * static_cast<float>(choices.size() - 1)) / static_cast<float>(choices.size());
    std::vector<Ref<Image>> images;
    float x = kLeft;
    for (const Choice& c : choices) {
        Button& b = uiText(uiButton(panel, c.object, {x, y, w, kHeight}, "", c.pick), c.text);
        uiButtonLabel(b).fontSize = 19.0f;
        images.push_back(b.object().getComponent<Image>());
        x += w + kGap;
    }
    return images;
}

TextLabel& caption(SceneObject& panel, const char* name, float y, const char* key) {
    return uiText(uiLabel(panel, name, {20, y, 380, 26}, "", 18.0f, UiAlign::Left, kMuted), key);
}

// Gearbox and quality buttons, the volume slider; on a desktop the window
// and the language, on a phone the tilt slider and the store pages; the
// controls help.
OtherPanel& buildOptions(SceneObject& canvas, const StoreLinks& storeLinks, bool mobile,
                         std::shared_ptr<Ref<SceneObject>> help) {
    OtherPanel& handler = buildPanel(canvas, "Options", "options.title", false);
    SceneObject& panel = handler.object();
    Options& options = panel.addComponent<Options>();
    options.selected = kAccent;
    options.open = kButton;
    Ref<Options> o = &options;
    caption(panel, "GearboxCaption", 58, "options.gearbox");
    auto gearbox = choiceRow(panel, 84, {{"Automatic", "options.automatic", [o] { o->useAutomatic(); }},
                                         {"Manual", "options.manual", [o] { o->useManual(); }}});
    options.AT = gearbox[0];
    options.MN = gearbox[1];
    caption(panel, "GraphicsCaption", 134, "options.graphics");
    auto quality = choiceRow(panel, 160, {{"High", "options.high", [o] { o->setHi(); }},
                                          {"Medium", "options.medium", [o] { o->setMid(); }},
                                          {"Low", "options.low", [o] { o->setLow(); }}});
    options.HI = quality[0];
    options.MED = quality[1];
    options.LOW = quality[2];

    caption(panel, "VolumeCaption", 210, "options.volume");
    Slider& volume = makeSlider(panel, "Volume", {20, 238, 380, 18}, 0, 100);
    VolumeSlider& volumeHandler = volume.object().addComponent<VolumeSlider>();
    volumeHandler.thisSlider = &volume;
    Ref<VolumeSlider> v = &volumeHandler;
    volume.onValueChanged.addListener([v](float) { v->valChanged(); });

    DisplayOptions& display = panel.addComponent<DisplayOptions>();
    display.selected = kAccent;
    display.open = kButton;
    Ref<DisplayOptions> d = &display;
    float y = 266;
    if (mobile) {
        // Tilt steering needs a phone's tilt sensor; on a desktop it means nothing.
        caption(panel, "TiltCaption", y, "options.tilt");
        Slider& tilt = makeSlider(panel, "Gyro", {20, y + 28, 380, 18}, 0, 400);
        GyroSlider& tiltHandler = tilt.object().addComponent<GyroSlider>();
        tiltHandler.thisSlider = &tilt;
        Ref<GyroSlider> g = &tiltHandler;
        tilt.onValueChanged.addListener([g](float) { g->valChanged(); });
        y += 56;
    } else {
        // The window: full screen or a window of a chosen size.
        caption(panel, "DisplayCaption", y, "options.display");
        auto mode = choiceRow(panel, y + 26, {{"Windowed", "options.windowed", [d] { d->setWindowed(); }},
                                              {"Fullscreen", "options.fullscreen", [d] { d->setFullscreen(); }}});
        display.WINDOWED = mode[0];
        display.FULLSCREEN = mode[1];
        uiButton(panel, "SmallerWindow", {20, y + 78, 48, 40}, "<", [d] { d->previousSize(); });
        display.sizeLabel = &uiLabel(panel, "WindowSize", {72, y + 78, 276, 40}, "", 19.0f);
        uiButton(panel, "LargerWindow", {352, y + 78, 48, 40}, ">", [d] { d->nextSize(); });
        y += 126;
    }
    caption(panel, "LanguageCaption", y, "options.language");
    auto language = choiceRow(panel, y + 26, {{"English", "options.english", [d] { d->setEnglish(); }},
                                              {"Chinese", "options.chinese", [d] { d->setChinese(); }}});
    display.ENGLISH = language[0];
    display.CHINESE = language[1];
    y += 80;
    uiText(uiButton(panel, "Controls", {20, y, 380, 44}, "", [help] { if (*help) (*help)->setActive(true); }),
           "options.controls");
    y += 52;

    // Store pages only where the game knows their addresses.
    MarketLinker& links = panel.addComponent<MarketLinker>();
    links.playMarketAddress = storeLinks.playMarket;
    links.appStoreAddress = storeLinks.appStore;
    Ref<MarketLinker> l = &links;
    std::vector<Choice> pages;
    // The phone stores' pages mean nothing to a desktop game.
    if (mobile && !storeLinks.playMarket.empty()) {
        pages.push_back({"PlayMarket", "options.androidPage", [l] { l->PlayMarket(); }});
    }
    if (mobile && !storeLinks.appStore.empty()) {
        pages.push_back({"Appstore", "options.iosPage", [l] { l->Appstore(); }});
    }
    if (!pages.empty()) choiceRow(panel, y, pages);
    return handler;
}

// The track selection: a window onto a strip of ten track cards that the
// player drags sideways (TrackSelectListView), scrolls with the mouse wheel or
// steps with the arrow buttons, the chosen track's name and the start button.
//
// The strip runs between its end points (startPoint, and the endPoint the
// list view works out for the screen's shape); the cards ride on it geared
// down (TrackStripRow), so that the row's own length does not have to match
// the strip's travel: at startPoint the first card sits kRowMargin in from the
// window's left edge, at endPoint the last card as far in from its right, on
// screens of every shape. The panel fills the screen's width beside the menu,
// so three whole cards show at 1366 x 768 and at 4:3, more on wider screens.
constexpr int kStripStart = 50;  // the strip's x at its start (startPoint)
constexpr int kCardCount = 10;
constexpr float kCardWidth = 310;
constexpr float kCardGap = 20;
constexpr float kRowMargin = 20;  // the row's first and last card in from the window's edges
constexpr float kRowLength = kCardCount * kCardWidth + (kCardCount - 1) * kCardGap;
constexpr float kRaceLeft = kMargin + kMenuWidth + 16;  // clear of the menu
constexpr float kWindowMargin = 20;
constexpr UiBox kWindowBox{kWindowMargin, 80, 0, 320};  // width from the anchors
constexpr float kCardHeight = 300;
// Moves the cards with the mouse one to one on a 16:9 screen: the drag step is
// 1366 / W × (dx / 30) × xSpeed × 0.02 canvas units for dx pixels of mouse
// ("Mouse X" is a tenth of a pixel), and a canvas unit is 1366 / W pixels
// there. The strip's speed is this over the row's gearing. A finger moves
// them one and a half times as far.
constexpr float kStripSpeed = 1500.0f;
// A press that moved the row more than this (canvas units) was a drag, not a
// pick.
constexpr float kDragSlop = 8.0f;

// Lays the cards along the strip: each frame, after the list view has moved
// the strip, the row stands at kRowMargin + (strip x - startPoint) × gearing
// from the window's left edge, the gearing being the row's travel in the
// window over the strip's travel between its end points (0 on a screen wide
// enough for every card). The strip's drag speed is divided by the gearing, so
// the cards follow the pointer. The mouse wheel over the window and the arrow
// buttons move the row by whole cards, within the same ends.
class TrackStripRow : public Component {
public:
    Ref<TrackSelectListView> strip;
    Ref<Widget> window;
    std::vector<Ref<Widget>> cards;

    // Moves the row by this many cards (positive: toward the last).
    void step(int count) { pendingCards_ += static_cast<float>(count); }
    // Where the row's first card stands from the window's left edge.
    float rowX() const { return rowX_; }

    void onEnable() override { place(); }
    void update() override {
        const float g = gearing();
        strip->xSpeed = g > 0.0f ? kStripSpeed / g : kStripSpeed;
    }
    void lateUpdate() override {
        Input& input = engine().input();
        const float wheel = input.getAxis("Mouse ScrollWheel");
        if (wheel != 0.0f && window->containsScreenPoint(input.pointerPosition())) {
            pendingCards_ -= wheel * 10.0f;  // a notch down (toward the player) moves on a card, up back
        }
        if (pendingCards_ != 0.0f) {
            const float g = gearing();
            if (g > 0.0f) {
                Widget& w = *strip->object().getComponent<Widget>();
                const float moved = w.anchoredPosition.x - pendingCards_ * (kCardWidth + kCardGap) / g;
                w.anchoredPosition.x = std::clamp(moved, static_cast<float>(strip->endPoint),
                                                  static_cast<float>(strip->startPoint));
            }
            pendingCards_ = 0.0f;
        }
        place();
    }

private:
    float gearing() const {
        const float travel = static_cast<float>(strip->startPoint - strip->endPoint);
        const float rowTravel = kRowLength + 2.0f * kRowMargin - window->rect().width;
        return travel > 0.0f && rowTravel > 0.0f ? rowTravel / travel : 0.0f;
    }
    void place() {
        const float stripX = strip->stripX();
        rowX_ = kRowMargin + (stripX - static_cast<float>(strip->startPoint)) * gearing();
        // A card's x is taken from the strip's, which is where the list view put it.
        float x = rowX_ - stripX;
        for (const Ref<Widget>& card : cards) {
            if (card) card->anchoredPosition.x = x;
            x += kCardWidth + kCardGap;
        }
    }
    float pendingCards_ = 0.0f;
    float rowX_ = kRowMargin;
};

// Places a widget by its top-right corner: box.x is the distance from the
// parent's right edge to the widget's.
void placeFromRight(Widget& w, UiBox box) {
    w.anchorMin = w.anchorMax = w.pivot = {1.0f, 1.0f};
    w.anchoredPosition = {-box.x, -box.y};
    w.sizeDelta = {box.w, box.h};
}

// Shows the track's own map on a card, drawn from its data when the race
// panel is first shown (not at every garage start).
class TrackCardPicture : public Component {
public:
    std::string scene;
    void onEnable() override {
        Image* image = object().getComponent<Image>();
        if (!image || image->picture) return;
        image->picture = trackPicture(engine(), scene);
        image->color = image->picture ? UiColor{1, 1, 1, 1} : UiColor{0.1f, 0.1f, 0.12f, 1.0f};
    }
};

void buildPicture(SceneObject& card, const std::string& scene) {
    constexpr UiBox kPicture{10, 10, kCardWidth - 20, 174};
    Image& picture = uiImage(card, "Picture", kPicture, {0.1f, 0.1f, 0.12f, 1.0f});
    picture.raycastTarget = false;
    picture.object().addComponent<TrackCardPicture>().scene = scene;
}

// What the cards share: the strip (for presses that drag it), where it was
// when a card was pressed, the cards (to mark the chosen one) and the label
// that names the chosen track.
struct StripPicks {
    Ref<TrackSelectListView> strip;
    Ref<TrackStripRow> row;
    float pressedAt = 0.0f;
    std::vector<Ref<Image>> cards;
    Ref<TextLabel> chosen;
};

RacePanel& buildRacePanel(SceneObject& canvas, const std::vector<TrackCard>& tracks) {
    Engine& e = canvas.engine();
    if (!tracks.empty() && tracks.size() != kCardCount) {
        throw std::runtime_error("the track strip is laid out for " + std::to_string(kCardCount) + " cards, not " +
                                 std::to_string(tracks.size()));
    }
    // From beside the menu to the screen's right margin, whatever its width.
    SceneObject& panelObject =
        uiImage(canvas, "Race", {kRaceLeft, kPanelTop, 1366 - kRaceLeft - kMargin, kPanelHeight}, kPanel).object();
    Widget& panelRect = *panelObject.getComponent<Widget>();
    panelRect.anchorMax.x = 1.0f;
    panelRect.pivot.x = 0.0f;
    panelRect.anchoredPosition.x = kRaceLeft;
    panelRect.sizeDelta.x = -(kRaceLeft + kMargin);
    RacePanel& handler = panelObject.addComponent<RacePanel>();
    ToTracks& launcher = panelObject.addComponent<ToTracks>();
    uiText(uiLabel(panelObject, "Title", {24, 12, 500, 56}, "", 34.0f, UiAlign::Left, kAccent), "race.title");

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
    // Wide enough to lie under the whole window wherever it is between its ends.
    stripRect.sizeDelta = {12000.0f, 0.0f};
    stripRect.raycastTarget = true;
    TrackSelectListView& strip = stripObject.addComponent<TrackSelectListView>();
    strip.startPoint = kStripStart;
    strip.xSpeed = kStripSpeed;
    // Added after the list view, so its late update follows the strip's move.
    TrackStripRow& row = stripObject.addComponent<TrackStripRow>();
    row.strip = &strip;
    row.window = &windowRect;

    auto picks = std::make_shared<StripPicks>();
    picks->strip = &strip;
    picks->row = &row;
    picks->chosen = &uiLabel(panelObject, "Chosen", {24, 452, 440, 60}, "", 26.0f, UiAlign::Left, kAccent);
    uiText(uiLabel(panelObject, "Hint", {24, 404, 600, 36}, "", 18.0f, UiAlign::Left, kMuted), "race.hint");
    // A card back or on, beside the hint at the window's right.
    Ref<TrackStripRow> rowRef = &row;
    Button& back = uiButton(panelObject, "Previous", {0, 0, 64, 40}, "<", [rowRef] { rowRef->step(-1); });
    placeFromRight(*back.object().getComponent<Widget>(), {20 + 64 + 12, 404, 64, 40});
    Button& on = uiButton(panelObject, "Next", {0, 0, 64, 40}, ">", [rowRef] { rowRef->step(1); });
    placeFromRight(*on.object().getComponent<Widget>(), {20, 404, 64, 40});
    uiButtonLabel(back).fontSize = uiButtonLabel(on).fontSize = 26.0f;
    Ref<ToTracks> t = &launcher;
    float x = 0;
    for (const TrackCard& entry : tracks) {
        const std::size_t index = picks->cards.size();
        const std::string nameKey = "track." + entry.card;
        auto pick = entry.pick;
        Button& card = uiButton(stripObject, entry.card, {x, 10, kCardWidth, kCardHeight}, "",
                                [t, picks, pick, nameKey, index] {
                                    if (std::abs(picks->row->rowX() - picks->pressedAt) > kDragSlop) return;
                                    ((*t).*pick)();
                                    picks->chosen->color = kAccent;
                                    picks->chosen->setText(localized(nameKey));
                                    for (std::size_t i = 0; i < picks->cards.size(); ++i) {
                                        picks->cards[i]->color = i == index ? kAccent : kCard;
                                    }
                                },
                                kCard);
        SceneObject& cardObject = card.object();
        TextLabel& caption = uiText(uiButtonLabel(card), nameKey);
        uiPlace(caption, {10, 192, kCardWidth - 20, 40});
        caption.fontSize = 26.0f;
        // Two lines (the texts break at a comma).
        TextLabel& about = uiText(uiLabel(cardObject, "About", {10, 234, kCardWidth - 20, 56}, "", 16.0f,
                                          UiAlign::Center, kMuted),
                                  "trackInfo." + entry.card);
        about.raycastTarget = false;
        buildPicture(cardObject, entry.scene);
        if (!e.scenes().hasScene(entry.scene)) {
            // Its scene file is missing: starting it keeps the garage, so say so.
            SceneObject& tag = uiImage(cardObject, "ComingSoon", {kCardWidth - 230, 22, 210, 44},
                                       {0.0f, 0.0f, 0.0f, 0.7f}).object();
            tag.getComponent<Image>()->raycastTarget = false;
            TextLabel& text = uiLabel(tag, "Text", {0, 0, 210, 44}, "", 20.0f);
            text.raycastTarget = false;
            uiText(text, "race.comingSoon");
        }
        // A press on a card also holds the strip, so that dragging a card drags the strip.
        PointerEventDispatcher& grip = cardObject.addComponent<PointerEventDispatcher>();
        grip.onPointerDown.addListener([picks](const PointerEventData& d) {
            picks->pressedAt = picks->row->rowX();
            picks->strip->handlePointerDown(d);
        });
        grip.onPointerUp.addListener([picks](const PointerEventData& d) { picks->strip->handlePointerUp(d); });
        picks->cards.push_back(cardObject.getComponent<Image>());
        row.cards.push_back(cardObject.getComponent<Widget>());
        x += kCardWidth + kCardGap;
    }

    // While the chosen track loads, the screen says so (this frame is drawn
    // before the scene is replaced at its end).
    SceneObject& loading = uiGroup(canvas, "Loading", {0, 0, 1366, 768, UiAnchor::Stretch});
    uiImage(loading, "Dim", {0, 0, 1366, 768, UiAnchor::Stretch}, {0.02f, 0.02f, 0.03f, 0.85f});
    TextLabel& caption = uiLabel(loading, "Text", {483, 360, 400, 50, UiAnchor::Center}, "LOADING", 34.0f);
    caption.object().addComponent<LoadingText>().text_obj = &caption;
    loading.setActive(false);
    Ref<SceneObject> loadingRef = &loading;
    // Start says why when there is nothing to start.
    Ref<TextLabel> chosen = picks->chosen;
    Button& start = uiButton(panelObject, "Start", {0, 0, 220, 60}, "",
                             [t, chosen, loadingRef] {
                                 std::string why;
                                 if (t->currTrack.empty()) {
                                     why = "race.chooseFirst";
                                 } else if (!t->engine().scenes().hasScene(t->currTrack)) {
                                     why = "race.notReady";
                                 }
                                 if (why.empty()) {
                                     loadingRef->setActive(true);
                                     t->runWithNoX();
                                     return;
                                 }
                                 t->engine().log().info("Start refused: " + std::string(gameText(why).english));
                                 chosen->color = kText;
                                 chosen->setText(localized(why));
                             },
                             kAccent);
    placeFromRight(*start.object().getComponent<Widget>(), {20, 452, 220, 60});
    uiText(start, "race.start");
    Ref<RacePanel> self = &handler;
    Button& close = uiButton(panelObject, "Close", {0, 0, 80, 56}, "X", [self] { self->HidePanel(); });
    placeFromRight(*close.object().getComponent<Widget>(), {20, 12, 80, 56});
    return handler;
}

// One row per menu button, top to bottom: its object, its text and either the
// panel it opens or what it does.
struct MenuEntry {
    const char* object;
    const char* text;
    std::function<void(GarageMenu&)> press;
};

}  // namespace

// The exit flow's holder: it listens for the window's close button and hands
// quitting to the host.
SceneObject& buildControlsHelp(SceneObject& canvas, std::function<void()> close) {
    Image& box = uiImage(canvas, "ControlsHelp", {233, 150, 900, 468, UiAnchor::Center}, {0.04f, 0.04f, 0.06f, 0.94f});
    box.raycastTarget = false;
    SceneObject& help = box.object();
    uiText(uiLabel(help, "Title", {30, 16, 600, 50}, "", 34.0f, UiAlign::Left, kAccent), "help.title");
    uiText(uiLabel(help, "KeyboardCaption", {30, 76, 410, 30}, "", kCaptionSize, UiAlign::Left, kMuted), "help.keyboard");
    uiText(uiLabel(help, "GamepadCaption", {470, 76, 410, 30}, "", kCaptionSize, UiAlign::Left, kMuted), "help.gamepad");
    TextLabel& keys = uiText(uiLabel(help, "Keys", {30, 112, 420, 260}, "", 19.0f, UiAlign::Left), "help.keys");
    keys.alignment = TextAlignment::UpperLeft;
    TextLabel& pad = uiText(uiLabel(help, "Pad", {470, 112, 420, 260}, "", 19.0f, UiAlign::Left), "help.pad");
    pad.alignment = TextAlignment::UpperLeft;
    uiText(uiButton(help, "Close", {640, 392, 230, 56}, "", std::move(close), kAccent), "help.close");
    help.setActive(false);
    return help;
}

QuitDialog& buildQuitDialog(SceneObject& canvas) {
    return canvas.engine().createObject("Quit", &canvas.transform()).addComponent<QuitDialog>();
}

void buildGaragePanels(SceneObject& canvas, Cars& showroom, const StoreLinks& storeLinks,
                       const std::vector<RimModel>& rims, const std::vector<TrackCard>& tracks) {
    Engine& e = canvas.engine();
    // Everything wakes together once wired; the panels wake when first shown.
    Engine::BuildScope scope(e);

    SceneObject& menuObject = uiGroup(canvas, "Menu", {kMargin, 112, kMenuWidth, 480});
    // Lets other screens (the track selection) hide and show the menu.
    menuObject.addComponent<MainPanel>();
    GarageMenu& menu = canvas.addComponent<GarageMenu>();

    // The panels, in the order of their menu buttons.
    auto add = [&](Component& handler, std::function<void()> show, std::function<void()> hide) {
        menu.panels.push_back({&handler.object(), std::move(show), std::move(hide)});
        return menu.panels.size() - 1;
    };
    Ref<OtherPanel> upgrades = &buildUpgrades(canvas, showroom);
    Ref<OtherPanel> tuning = &buildTuning(canvas, showroom);
    Ref<RacePanel> race = &buildRacePanel(canvas, tracks);
    // The controls help, built after the options that open it so that it
    // draws over them.
    auto help = std::make_shared<Ref<SceneObject>>();
    Ref<OtherPanel> options = &buildOptions(canvas, storeLinks, e.platform().mobile, help);
    *help = &buildControlsHelp(canvas, [help] { if (*help) (*help)->setActive(false); });
    Ref<OtherPanel> paint = &buildPaintPanel(canvas, showroom, rims);
    const std::size_t upgradesAt = add(*upgrades, [upgrades] { upgrades->ShowPanel(); }, [upgrades] { upgrades->HidePanel(); });
    const std::size_t tuningAt = add(*tuning, [tuning] { tuning->ShowPanel(); }, [tuning] { tuning->HidePanel(); });
    const std::size_t raceAt = add(*race, [race] { race->ShowPanel(); }, [race] { race->HidePanel(); });
    const std::size_t optionsAt = add(*options, [options] { options->ShowPanel(); }, [options] { options->HidePanel(); });
    const std::size_t paintAt = add(*paint, [paint] { paint->ShowPanel(); }, [paint] { paint->HidePanel(); });
    // Escape closes the controls help like a panel.
    Ref<SceneObject> helpObject = *help;
    menu.panels.push_back({helpObject, [helpObject] { helpObject->setActive(true); },
                           [helpObject] { helpObject->setActive(false); }});
    menu.quitDialog = &buildQuitDialog(canvas);

    const MenuEntry entries[] = {
        {"UpgradesButton", "menu.upgrades", [upgradesAt](GarageMenu& m) { m.open(upgradesAt); }},
        {"TuningButton", "menu.tuning", [tuningAt](GarageMenu& m) { m.open(tuningAt); }},
        {"PaintButton", "menu.paint", [paintAt](GarageMenu& m) { m.open(paintAt); }},
        {"RaceButton", "menu.race", [raceAt](GarageMenu& m) { m.open(raceAt); }},
        {"OptionsButton", "menu.options", [optionsAt](GarageMenu& m) { m.open(optionsAt); }},
        {"ExitButton", "menu.exit", [](GarageMenu& m) { m.closeOpenPanel(); m.quitDialog->requestExit(); }},
    };
    Ref<GarageMenu> m = &menu;
    float y = 0;
    for (const MenuEntry& entry : entries) {
        auto press = entry.press;
        uiText(uiButton(menuObject, entry.object, {0, y, kMenuWidth, kMenuButtonHeight}, "", [m, press] { press(*m); }),
               entry.text);
        y += kMenuButtonHeight + kMenuGap;
    }

    // Closed at the start; not an ad moment.
    for (const GarageMenu::Panel& panel : menu.panels) panel.object->setActive(false);
}

}  // namespace cs
