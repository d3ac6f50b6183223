/*
 * Answers the game's host calls inside the game's own window. call() picks by method name: a
 * dialog gets a canvas of its own, a channel request is answered with the text read at
 * construction, a video request starts a Showcase whose finished callback sends the result, and
 * other known methods are only logged. Answers travel through HostSystem to the receiver object.
 * The four root Refs double as the "is open" state: they are set when a canvas is built and read
 * null once it has been destroyed.
 */
#include "bridge/desktop/DesktopHost.h"

#include "bridge/ClientIde.h"
#include "bridge/desktop/ChannelFile.h"
#include "bridge/desktop/Showcase.h"
#include "content/UiBuilder.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "garage/CarNameplate.h"
#include "localisation/GameTexts.h"
#include "store/PlayerValues.h"

#include <functional>
#include <stdexcept>

namespace cs::bridge {

namespace {

// The showcase takes one less, 199, so a dialog opened while it runs lies above it.
constexpr int kDialogOrder = 200;  // above every screen of the game
constexpr UiColor kBoxColor{0.07f, 0.07f, 0.09f, 0.97f};
constexpr UiColor kAccent{0.93f, 0.36f, 0.10f, 0.95f};
constexpr UiColor kMuted{0.80f, 0.80f, 0.83f, 1.0f};

// Keys of a dialog: Return confirms, Escape cancels.
class DialogKeys : public Component {
public:
    // Either may be left empty; its key then does nothing.
    std::function<void()> confirm, cancel;
    void update() override {
        Input& input = engine().input();
        // Return is tested first, so when both keys go down in the same frame only confirm runs.
        if (confirm && input.getKeyDown(KeyCode::Return)) {
            confirm();
        } else if (cancel && input.getKeyDown(KeyCode::Escape)) {
            cancel();
        }
    }
};

// Stretches a widget over its whole parent: the anchors sit on the parent's corners, and a zero
// sizeDelta adds nothing to that size.
void fill(Widget& w) {
    w.anchorMin = {0.0f, 0.0f};
    w.anchorMax = {1.0f, 1.0f};
    w.pivot = {0.5f, 0.5f};
    w.anchoredPosition = {0.0f, 0.0f};
    w.sizeDelta = {0.0f, 0.0f};
}

// A root canvas over the game with a dim layer that takes every press, and a
// box in the middle of the screen (whatever its shape).
SceneObject& dialogBox(Engine& e, const std::string& name, float w, float h, bool survives) {
    // The box is what comes back, not the canvas. Callers reach the canvas as the box's parent,
    // and that is the object they must keep and destroy, or the dim layer would stay and go on
    // taking presses.
    SceneObject& canvas = uiCanvas(e, name, kDialogOrder);
    if (survives) canvas.dontDestroyOnLoad();
    Image& dim = uiImage(canvas, "Dim", {0, 0, 0, 0}, {0.0f, 0.0f, 0.0f, 0.6f});
    dim.raycastTarget = true;
    fill(dim);
    Image& box = uiImage(canvas, "Box", {0, 0, w, h}, kBoxColor);
    box.anchorMin = box.anchorMax = box.pivot = {0.5f, 0.5f};
    box.anchoredPosition = {0.0f, 0.0f};
    return box.object();
}

}  // namespace

// The file is read in the initialiser list, so a bad one throws before a host exists, and later
// channel requests need no file access.
DesktopHost::DesktopHost(Engine& engine, const std::filesystem::path& channelFile)
    : engine_(engine), channelInfo_(loadChannelFile(channelFile)) {}

void DesktopHost::call(const std::string& method, const std::string& argument) {
    if (method == ClientIde::Quit) {
        showQuitDialog();
    } else if (method == ClientIde::Yscl) {
        showPrivacyPage();
    } else if (method == ClientIde::Alert) {
        showAlert(argument);
    } else if (method == ClientIde::ChannelInfo) {
        // The same text is sent for each request; the file is not read again while the game runs.
        answer("callChannel", channelInfo_);
    } else if (method == ClientIde::Video || method == ClientIde::TestVideo) {
        // No answer is sent here. It follows when the showcase ends, is skipped or is destroyed.
        startShowcase();
    } else if (method == ClientIde::Native || method == ClientIde::TestNative || method == ClientIde::iconNative ||
               method == ClientIde::Interstitial || method == ClientIde::TestInterstitial ||
               method == ClientIde::NativeNt || method == ClientIde::HideNative || method == ClientIde::Ready) {
        // No adverts on the desktop: the moment is only noted.
        engine_.log().debug("Desktop host: " + method + " " + argument + " (no adverts on the desktop)");
    } else if (method == ClientIde::MoreExciting || method == ClientIde::Logout || method == ClientIde::Toast) {
        engine_.log().info("Desktop host: " + method + " has nothing to show on the desktop");
    } else {
        // An unknown name is an error, not a silent no-op, so a method added to the game must also
        // get a branch here.
        throw std::runtime_error("the desktop host has no method " + method);
    }
}

void DesktopHost::answer(const std::string& method, const std::string& info) {
    engine_.system<HostSystem>().sendMessage(kReceiverObjectName, method, info);
}

void DesktopHost::showQuitDialog() {
    // A second request leaves the open dialog as it is. The Ref reads null after the dialog is
    // destroyed, so nothing has to reset it.
    if (quitDialog_) return;
    // An Escape that reaches the game while one of these dialogs is open is
    // the one that closes it, not a wish to quit.
    if ((privacyPage_ || alertBox_) && engine_.input().getKeyDown(KeyCode::Escape)) return;
    Engine& e = engine_;
    Engine::BuildScope scope(e);
    SceneObject& box = dialogBox(e, "QuitDialog", 520, 250, true);
    SceneObject* root = &box.transform().parent()->object();
    quitDialog_ = root;
    uiLabel(box, "Title", {20, 20, 480, 56}, localized("quit.question"), 34.0f, UiAlign::Center, kAccent);
    uiLabel(box, "Text", {20, 84, 480, 50}, localized("quit.saved"), 22.0f, UiAlign::Center, kMuted);
    // The closures hold a Ref, not a plain pointer: if the button and the key both fire, or the
    // dialog has already gone, get() gives null and cancel does nothing.
    Ref<SceneObject> self = root;
    // Only asks the engine to quit; the dialog itself is not closed here.
    auto quit = [&e] { e.requestQuit(); };
    auto cancel = [self] {
        if (SceneObject* o = self.get()) o->destroy();
    };
    uiButton(box, "Quit", {40, 160, 210, 64}, localized("quit.quit"), quit, kAccent);
    uiButton(box, "Cancel", {270, 160, 210, 64}, localized("quit.cancel"), cancel);
    DialogKeys& keys = root->addComponent<DialogKeys>();
    keys.confirm = quit;
    keys.cancel = cancel;
}

void DesktopHost::showPrivacyPage() {
    if (privacyPage_) return;
    Engine& e = engine_;
    Engine::BuildScope scope(e);
    SceneObject& box = dialogBox(e, "PrivacyPage", 800, 540, true);
    SceneObject* root = &box.transform().parent()->object();
    privacyPage_ = root;
    uiLabel(box, "Title", {30, 20, 740, 56}, localized("privacy.title"), 36.0f, UiAlign::Center, kAccent);
    TextLabel& body = uiLabel(box, "Text", {40, 90, 720, 340}, localized("privacy.text"), 22.0f,
                              UiAlign::Left, kMuted);
    // Overrides the alignment set by uiLabel, so that the text starts at the top of its 340 high
    // area.
    body.alignment = TextAlignment::UpperLeft;
    Ref<SceneObject> self = root;
    auto close = [self] {
        if (SceneObject* o = self.get()) o->destroy();
    };
    uiButton(box, "Close", {300, 452, 200, 64}, localized("panel.close"), close, kAccent);
    DialogKeys& keys = root->addComponent<DialogKeys>();
    // There is nothing to decide on this page, so Return and Escape both close it.
    keys.confirm = close;
    keys.cancel = close;
}

void DesktopHost::showAlert(const std::string& text) {
    // A newer message replaces the one on screen.
    if (SceneObject* old = alertBox_.get()) old->destroy();
    Engine& e = engine_;
    Engine::BuildScope scope(e);
    SceneObject& box = dialogBox(e, "AlertBox", 600, 220, true);
    SceneObject* root = &box.transform().parent()->object();
    alertBox_ = root;
    uiLabel(box, "Text", {30, 24, 540, 100}, text, 26.0f);
    // Bound to this box and not to alertBox_, so a late close from a replaced message cannot take
    // down the newer one.
    Ref<SceneObject> self = root;
    auto close = [self] {
        if (SceneObject* o = self.get()) o->destroy();
    };
    uiButton(box, "Ok", {200, 136, 200, 60}, localized("alert.ok"), close, kAccent);
    DialogKeys& keys = root->addComponent<DialogKeys>();
    keys.confirm = close;
    keys.cancel = close;
}

void DesktopHost::startShowcase() {
    // One at a time: a second request waits for the same showcase's answer.
    if (showcase_) return;
    Engine& e = engine_;
    Engine::BuildScope scope(e);
    // Not marked to survive scene loads, unlike the dialogs: when the scene goes,
    // Showcase::onDestroy reports the video as not watched, and the waiting callback still gets
    // its answer.
    SceneObject& canvas = uiCanvas(e, "Showcase", kDialogOrder - 1);
    showcase_ = &canvas;
    // Letterbox bars, the title with the car's code, the countdown, the
    // progress and Skip.
    Image& top = uiImage(canvas, "TopBar", {0, 0, 0, 88}, {0.0f, 0.0f, 0.0f, 0.85f});
    // Both anchors and the pivot lie on the top edge, so the bar spans the full width and hangs 88
    // units down from it; the bottom bar mirrors this with 110.
    top.anchorMin = {0.0f, 1.0f};
    top.anchorMax = {1.0f, 1.0f};
    top.pivot = {0.5f, 1.0f};
    top.anchoredPosition = {0.0f, 0.0f};
    top.sizeDelta = {0.0f, 88.0f};
    Image& bottom = uiImage(canvas, "BottomBar", {0, 0, 0, 110}, {0.0f, 0.0f, 0.0f, 0.85f});
    bottom.anchorMin = {0.0f, 0.0f};
    bottom.anchorMax = {1.0f, 0.0f};
    bottom.pivot = {0.5f, 0.0f};
    bottom.anchoredPosition = {0.0f, 0.0f};
    bottom.sizeDelta = {0.0f, 110.0f};
    // The car's display name in the current language, else its code.
    std::string car;
    // Without a current car the name stays empty, and the title below drops its separator too.
    if (SceneObject* shown = PlayerValues::currentCarObject.get()) {
        car = shown->name;
        if (const CarName* name = shown->getComponent<CarName>()) {
            const std::string& named = LanguageManager::mLanguage == Language::Chinese ? name->chinese : name->english;
            if (!named.empty()) car = named;
        }
    }
    uiLabel(top.object(), "Title", {32, 16, 900, 56},
            localized("showcase.title") + (car.empty() ? "" : "  ·  " + car), 34.0f,
            UiAlign::Left, {1, 1, 1, 1});

    Showcase& show = canvas.addComponent<Showcase>();
    show.duration = showcaseSeconds;
    TextLabel& caption = uiLabel(bottom.object(), "Caption", {32, 14, 300, 40}, localized("showcase.left"),
                                 22.0f, UiAlign::Left, kMuted);
    (void)caption;
    // Only the first text. Showcase::update then writes the remaining time rounded up: 0.3 s into
    // 15 s it is ceil(14.7), still 15.
    show.countdown = &uiLabel(bottom.object(), "Countdown", {160, 8, 120, 52},
                              std::to_string(static_cast<int>(showcaseSeconds)), 40.0f, UiAlign::Left, kAccent);
    Image& track = uiImage(bottom.object(), "Progress", {32, 72, 0, 10}, {0.25f, 0.25f, 0.28f, 1.0f});
    track.anchorMax.x = 1.0f;
    // Stretched across the bar but 300 units short of its full width, which leaves room for the
    // 200 wide Skip button and its margin of 32.
    track.sizeDelta.x = -300.0f;
    Image& bar = uiImage(track.object(), "Fill", {0, 0, 0, 0}, kAccent);
    fill(bar);
    // Starts empty. Showcase::update moves this anchor to elapsed / duration, so after 3 of 15
    // seconds the fill covers 0.2 of the track.
    bar.anchorMax.x = 0.0f;
    show.progress = &bar;
    // Made with an empty handler; the listener added below does the skipping.
    Button& skip = uiButton(bottom.object(), "Skip", {0, 0, 200, 64}, localized("showcase.skip"), [] {});
    Widget& skipRect = *skip.object().getComponent<Widget>();
    skipRect.anchorMin = skipRect.anchorMax = skipRect.pivot = {1.0f, 0.5f};
    skipRect.anchoredPosition = {-32.0f, 0.0f};
    Ref<Showcase> s = &show;
    skip.onClick.addListener([s] { s->Skip(); });

    // Captures the host itself, so the host must outlive a running showcase. Showcase guards its
    // end with a flag, so one request gets one answer.
    show.finished = [this](bool watched) {
        if (watched) {
            // The text must not be empty: callMsg gives the waiting callback true only when it
            // receives some.
            answer("callMsg", "showcase watched");
        } else {
            answer("callFail", "showcase skipped");
        }
    };
}

}  // namespace cs::bridge
