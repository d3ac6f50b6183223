#pragma once
// The host of the desktop game. There is no publisher's layer on a desktop,
// so the host answers in the game's own window: its quit dialog, the privacy
// page, message boxes, the channel information from data/channel.json, and
// instead of a rewarded advert a short showcase of the player's car. Every
// other method is logged and nothing comes back.

#include "engine/core/Ref.h"
#include "engine/platform/Host.h"

#include <filesystem>
#include <string>

namespace cs {
class Engine;
class SceneObject;
}  // namespace cs

namespace cs::bridge {

class DesktopHost : public Host {
public:
    // Reads the channel file (throws naming the file and field when bad).
    DesktopHost(Engine& engine, const std::filesystem::path& channelFile);

    void call(const std::string& method, const std::string& argument) override;

    // Length of the showcase, seconds of real time.
    float showcaseSeconds = 15.0f;

    // The dialogs' root objects, null when not shown.
    SceneObject* quitDialog() const { return quitDialog_.get(); }
    SceneObject* privacyPage() const { return privacyPage_.get(); }
    SceneObject* alertBox() const { return alertBox_.get(); }
    SceneObject* showcase() const { return showcase_.get(); }

private:
    void showQuitDialog();
    void showPrivacyPage();
    void showAlert(const std::string& text);
    void startShowcase();
    void answer(const std::string& method, const std::string& info);

    Engine& engine_;
    std::string channelInfo_;
    Ref<SceneObject> quitDialog_;
    Ref<SceneObject> privacyPage_;
    Ref<SceneObject> alertBox_;
    Ref<SceneObject> showcase_;
};

}  // namespace cs::bridge
