#include "content/GaragePanels.h"

#include "content/UiBuilder.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/MarketLinker.h"
#include "garage/Options.h"
#include "garage/Panels.h"
#include "garage/ToTracks.h"
#include "garage/PartData.h"
#include "garage/Parts.h"
#include "garage/TuningSlider.h"

#include <functional>
#include <string>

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

// The track selection: ten track buttons, the chosen track's name and the
// start button.
RacePanel& buildRacePanel(SceneObject& canvas) {
    SceneObject& panel = uiGroup(canvas, "Race", {283, 104, 800, 528});
    RacePanel& handler = panel.addComponent<RacePanel>();
    ToTracks& launcher = panel.addComponent<ToTracks>();
    uiImage(panel, "Background", {0, 0, 800, 528}, {0.05f, 0.05f, 0.07f, 0.9f});
    uiTranslate(uiLabel(panel, "Title", {24, 12, 500, 56}, "SELECT TRACK", 34.0f, UiAlign::Left), "选择赛道");
    TextLabel& chosen = uiLabel(panel, "Chosen", {24, 400, 500, 48}, "", 26.0f, UiAlign::Left);
    Ref<ToTracks> t = &launcher;
    Ref<TextLabel> chosenRef = &chosen;
    struct Entry { const char* object; const char* label; void (ToTracks::*pick)(); };
    const Entry entries[] = {
        {"Waterfront", "WATERFRONT", &ToTracks::Waterfront}, {"Docks", "DOCKS", &ToTracks::Docks},
        {"Mountains", "MOUNTAINS", &ToTracks::Mountains},    {"Vladi", "VLADI", &ToTracks::Vladi},
        {"Green_Track", "GREEN TRACK", &ToTracks::Green_Track}, {"Green_Track2", "GREEN TRACK 2", &ToTracks::Green_Track2},
        {"City", "CITY", &ToTracks::City},                   {"DriftTrack", "DRIFT TRACK", &ToTracks::DriftTrack},
        {"Duster", "DUSTER", &ToTracks::Duster},             {"Ebisu", "EBISU", &ToTracks::Ebisu},
    };
    float x = 24, y = 84;
    for (const Entry& entry : entries) {
        std::string label = entry.label;
        auto pick = entry.pick;
        uiButton(panel, entry.object, {x, y, 240, 64}, label, [t, chosenRef, pick, label] {
            ((*t).*pick)();
            chosenRef->setText(label);
        });
        x += 256;
        if (x > 600) {
            x = 24;
            y += 76;
        }
    }
    uiTranslate(uiButton(panel, "Start", {556, 452, 220, 60}, "START", [t] { t->runWithNoX(); }, kAccent), "开始");
    Ref<RacePanel> self = &handler;
    uiButton(panel, "Close", {700, 12, 80, 56}, "X", [self] { self->HidePanel(); });
    return handler;
}

}  // namespace

void buildGaragePanels(SceneObject& canvas, Cars& showroom, const StoreLinks& storeLinks) {
    Engine& e = canvas.engine();
    // Everything wakes together once wired; the panels wake when first shown.
    Engine::BuildScope scope(e);

    SceneObject& menu = uiGroup(canvas, "Menu", {24, 112, 220, 304});
    // Lets other screens (the track selection) hide and show the menu.
    menu.addComponent<MainPanel>();

    OtherPanel& upgrades = buildUpgrades(canvas, showroom);
    OtherPanel& tuning = buildTuning(canvas, showroom);
    RacePanel& race = buildRacePanel(canvas);
    OtherPanel& options = buildOptions(canvas, storeLinks);
    Ref<OtherPanel> up = &upgrades;
    Ref<OtherPanel> tu = &tuning;
    Ref<RacePanel> ra = &race;
    Ref<OtherPanel> op = &options;
    // Each menu button opens its panel and closes the others.
    Button& upgradesButton = uiButton(menu, "UpgradesButton", {0, 0, 220, 64}, "UPGRADES", [up, tu, ra, op] {
        tu->HidePanel();
        ra->HidePanel();
        op->HidePanel();
        up->ShowPanel();
    });
    Button& tuningButton = uiButton(menu, "TuningButton", {0, 80, 220, 64}, "TUNING", [up, tu, ra, op] {
        up->HidePanel();
        ra->HidePanel();
        op->HidePanel();
        tu->ShowPanel();
    });
    Button& raceButton = uiButton(menu, "RaceButton", {0, 160, 220, 64}, "RACE", [up, tu, ra, op] {
        up->HidePanel();
        tu->HidePanel();
        op->HidePanel();
        ra->ShowPanel();
    });
    uiTranslate(upgradesButton, "升级");
    uiTranslate(tuningButton, "调校");
    Button& optionsButton = uiButton(menu, "OptionsButton", {0, 240, 220, 64}, "OPTIONS", [up, tu, ra, op] {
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
}

}  // namespace cs
