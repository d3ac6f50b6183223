#include "content/HostPanels.h"

#include "bridge/AdShowView.h"
#include "bridge/ClientIde.h"
#include "bridge/ClientIdeMessage.h"
#include "bridge/ExitPanel.h"
#include "bridge/MoneyPanel.h"
#include "content/UiBuilder.h"
#include "content/UiTheme.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "garage/Cars.h"
#include "garage/GarageMenu.h"

#include <functional>

namespace cs {

namespace {


// The host's panels stand over the garage: a little more solid than its side panels.
constexpr UiColor kBox{0.06f, 0.06f, 0.08f, 0.96f};

// A label and a button with their text from the game's table, by key.
TextLabel& label(SceneObject& parent, const std::string& name, UiBox box, std::string_view key, float size,
                 UiAlign align = UiAlign::Center, UiColor color = {1, 1, 1, 1}) {
    return uiText(uiLabel(parent, name, box, "", size, align, color), key);
}

Button& button(SceneObject& parent, const std::string& name, UiBox box, std::string_view key,
               std::function<void()> onClick, UiColor color = theme::kButton) {
    return uiText(uiButton(parent, name, box, "", std::move(onClick), color), key);
}

// Runs its action each time its object is shown again (not at the first
// enable, which comes before the garage start-up has made the save).
class ShownAgain : public Component {
public:
    std::function<void()> action;
    void onEnable() override {
        if (enabledOnce_ && action) action();
        enabledOnce_ = true;
    }

private:
    bool enabledOnce_ = false;
};

// A confirmation box in the middle of the screen with a title, a line, and
// confirm and cancel buttons.
SceneObject& confirmationBox(SceneObject& canvas, const std::string& name) {
    return uiImage(canvas, name, {433, 244, 500, 260, UiAnchor::Center}, kBox).object();
}

void confirmation(SceneObject& panel, std::string_view title, std::string_view line, std::string_view confirm,
                  std::function<void()> onConfirm, std::function<void()> onCancel) {
    label(panel, "Title", {20, 20, 460, 56}, title, 34.0f, UiAlign::Center, theme::kAccent);
    label(panel, "Text", {20, 86, 460, 60}, line, 22.0f, UiAlign::Center, theme::kMuted);
    button(panel, "Confirm", {40, 170, 200, 64}, confirm, std::move(onConfirm), theme::kAccent);
    button(panel, "Cancel", {260, 170, 200, 64}, "quit.cancel", std::move(onCancel));
}

}  // namespace

void buildHostReceiver(Engine& engine) {
    engine.createObject(bridge::kReceiverObjectName).addComponent<bridge::ClientIdeMessage>();
}

void buildGarageHostPanels(SceneObject& canvas, SceneObject& showroomLayer, Cars& showroom) {
    using namespace bridge;
    Engine& e = canvas.engine();
    Engine::BuildScope scope(e);
    // The menu keeps one panel open at a time and closes it on Escape.
    GarageMenu& menu = *canvas.getComponent<GarageMenu>();
    auto add = [&menu](SceneObject& panel, std::function<void()> show, std::function<void()> hide) {
        menu.panels.push_back({&panel, std::move(show), std::move(hide)});
        return menu.panels.size() - 1;
    };
    Ref<GarageMenu> mr = &menu;

    // The money panel in the middle, the showroom's buttons stepping aside.
    SceneObject& moneyObject = uiImage(canvas, "MoneyPanel", {433, 200, 500, 330, UiAnchor::Center}, kBox).object();
    MoneyPanel& money = moneyObject.addComponent<MoneyPanel>();
    money.baseLayer = &showroomLayer;
    Ref<MoneyPanel> m = &money;
    Ref<SceneObject> base = &showroomLayer;
    const std::size_t moneyAt = add(
        moneyObject,
        [m, base] {
            base->setActive(false);
            m->ShowPanel();
        },
        [m, base] {
            m->HidePanel();
            base->setActive(true);
        });
    label(moneyObject, "Title", {20, 18, 460, 56}, "money.title", 36.0f, UiAlign::Center, theme::kAccent);
    label(moneyObject, "Offer", {30, 84, 440, 80}, "money.offer", 22.0f, UiAlign::Center, theme::kMuted);
    button(moneyObject, "Watch", {60, 176, 380, 70}, "money.watch", [m] { m->GetMoney(); }, theme::kAccent);
    button(moneyObject, "Close", {150, 258, 200, 56}, "panel.close", [mr, moneyAt] { mr->panels[moneyAt].hide(); });
    moneyObject.setActive(false);

    // The money box opens it.
    if (Transform* box = showroomLayer.transform().find("MoneyBox")) {
        Button& open = box->object().addComponent<Button>();
        open.onClick.name = "MoneyBox click";
        open.onClick.addListener([mr, moneyAt] { mr->open(moneyAt); });
    }
    // The money shown is read again when the showroom comes back (a reward).
    Ref<Cars> cars = &showroom;
    showroomLayer.addComponent<ShownAgain>().action = [cars] { cars->updatePlayerMoney(); };

    // Bottom left, under the menu: the buttons the host's channel decides
    // about, and the customer-service e-mail line.
    SceneObject& row = uiGroup(canvas, "HostButtons", {theme::kMargin, 604, 340, 140, UiAnchor::BottomLeft});
    AdShowView& view = row.addComponent<AdShowView>();
    Ref<AdShowView> v = &view;
    view.emailText = &uiLabel(row, "Email", {0, 0, 340, 28}, "", 20.0f, UiAlign::Left, theme::kMuted);
    view.policyButton = &button(row, "Privacy", {0, 88, 160, 52}, "host.privacy", [v] { v->OnClickPolicyButton(); });
    view.moreButton = &button(row, "MoreGames", {168, 88, 172, 52}, "host.moreGames", [v] { v->OnClickMoreButton(); });

    SceneObject& logoutObject = confirmationBox(canvas, "LogoutPanel");
    Ref<LogoutPanel> lo = &logoutObject.addComponent<LogoutPanel>();
    const std::size_t logoutAt = add(logoutObject, [lo] { lo->ShowPanel(); }, [lo] { lo->HidePanel(); });
    confirmation(logoutObject, "logout.title", "exit.saved", "logout.confirm", [lo] { lo->LogoutGame(); },
                 [lo] { lo->HidePanel(); });
    logoutObject.setActive(false);
    view.resButton = &button(row, "Logout", {0, 32, 160, 52}, "host.logout", [mr, logoutAt] { mr->open(logoutAt); });
    // Until the channel answers, what every build has: the privacy page.
    view.moreButton->object().setActive(false);
    view.resButton->object().setActive(false);
    view.emailText->object().setActive(false);

    // The game's own exit confirmation, for the builds whose exit button
    // opens it; the desktop's exit goes straight to the host's quit dialog.
    SceneObject& exitObject = confirmationBox(canvas, "ExitPanel");
    Ref<ExitPanel> ep = &exitObject.addComponent<ExitPanel>();
    add(exitObject, [ep] { ep->ShowPanel(); }, [ep] { ep->HidePanel(); });
    confirmation(exitObject, "exit.title", "exit.saved", "exit.confirm", [ep] { ep->ExitGame(); },
                 [ep] { ep->HidePanel(); });
    exitObject.setActive(false);

    // The advert icon (top left, above the menu) and the native icon advert.
    SceneObject& icon = uiImage(canvas, "AdIcon", {theme::kMargin, 24, 64, 64}, theme::kAccent).object();
    uiLabel(icon, "Text", {0, 0, 64, 64}, "AD", 24.0f);
    icon.addComponent<AdShowIcon>();
    row.addComponent<AdShowNotBtnView>();
}

}  // namespace cs
