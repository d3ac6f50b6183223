#pragma once
// The current language of the run and the manager that chooses it. The
// language reads English until the first manager has chosen from the system
// language; the manager then lives for the whole run and re-applies the
// language to every language component after each scene load.

#include "engine/core/Component.h"
#include "engine/core/Platform.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cs {

class Engine;

enum class Language : int32_t { English = 0, Chinese = 1 };

// "English" or "Chinese".
const char* languageName(Language language);

// Chinese for Chinese, Simplified Chinese and Traditional Chinese; English for
// every other system language.
Language languageForSystem(SystemLanguage system);

// Turns every two-character sequence backslash + 'n' into a line break, then
// every '*' into a line break (scene texts write line breaks this way).
std::string withLineBreaks(std::string text);

class LanguageManager : public Component {
public:
    static Language mLanguage;
    static bool isLoad;  // a manager already exists

    // When set (the app's --lang option), the manager takes this language
    // instead of the one derived from the system language. Set it before the
    // first scene with a manager loads.
    static std::optional<Language> forcedLanguage;

    // Chooses the language once per run: a second manager removes its own
    // object; the first one survives scene loads and listens for them.
    void awake() override;
    void onDestroy() override;

    // Logs the language and shows it on every image, text and 3D text
    // language component, inactive ones included.
    void ChangLanguge();
    // Handler of the scene-loaded notification.
    void loadedEve(const std::string& scene);

    // The language the player chose in the options (stored), else the
    // system's.
    static Language storedOrSystemLanguage(Engine& engine);
    // The options' language buttons: the language from now on, stored for
    // the next runs, shown at once on every language component.
    static void chooseLanguage(Engine& engine, Language language);

private:
    int listenerId_ = 0;  // 0 while not registered
};

}  // namespace cs
