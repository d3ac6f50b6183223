/*
 * Picks the language once, in the first manager's awake, and pushes it to the language components
 * after each scene load and after a choice in the options. A forced language wins over the stored
 * choice, which wins over the system language. The result sits in a static that ChangLanguge
 * reads, so it must be set before that runs.
 */
#include "localisation/Language.h"

#include "engine/core/Engine.h"
#include "engine/prefs/Preferences.h"
#include "localisation/LanguageComponents.h"

namespace cs {

Language LanguageManager::mLanguage = Language::English;
bool LanguageManager::isLoad = false;
std::optional<Language> LanguageManager::forcedLanguage;

const char* languageName(Language language) {
    return language == Language::Chinese ? "Chinese" : "English";
}

Language languageForSystem(SystemLanguage system) {
    switch (system) {
        case SystemLanguage::Chinese:
        case SystemLanguage::ChineseSimplified:
        case SystemLanguage::ChineseTraditional:
            return Language::Chinese;
        default:
            return Language::English;
    }
}

std::string withLineBreaks(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bounds test lets a backslash at the very end of the text through unchanged. For
        // example, a\nb*c, with the backslash and n as two characters, becomes three lines.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    for (char& c : out) {
        if (c == '*') c = '\n';
    }
    return out;
}

void LanguageManager::awake() {
    if (isLoad) {
        // A manager from an earlier scene is in charge.
        object().destroy();
        return;
    }
    isLoad = true;
    object().dontDestroyOnLoad();
    mLanguage = forcedLanguage ? *forcedLanguage : storedOrSystemLanguage(engine());
    // The id is kept because the callback holds this object's pointer and has to be removed before
    // the object goes.
    listenerId_ = engine().scenes().sceneLoaded.addListener([this](const std::string& scene) { loadedEve(scene); });
}

Language LanguageManager::storedOrSystemLanguage(Engine& e) {
    // The options panel's choice, kept under the plain key "Language"; the
    // system language while the player has chosen none.
    if (Preferences* prefs = e.preferencesOrNull()) {
        const std::string stored = prefs->getString("Language", "");
        if (stored == "zh") return Language::Chinese;
        if (stored == "en") return Language::English;
    }
    // Reached without preferences, or when the stored text is neither of the two codes.
    return languageForSystem(e.platform().systemLanguage);
}

void LanguageManager::chooseLanguage(Engine& e, Language language) {
    mLanguage = language;
    if (Preferences* prefs = e.preferencesOrNull()) prefs->setString("Language", language == Language::Chinese ? "zh" : "en");
    // The first manager found is enough, since its ChangLanguge visits the components of all
    // kinds. With no manager the choice is still set and stored.
    for (LanguageManager* m : e.findObjectsOfType<LanguageManager>(true)) {
        m->ChangLanguge();
        return;
    }
}

void LanguageManager::onDestroy() {
    // A second manager leaves awake before registering, so its id is still 0 and nothing is
    // removed.
    if (listenerId_ != 0) {
        engine().scenes().sceneLoaded.removeListener(listenerId_);
        listenerId_ = 0;
    }
}

void LanguageManager::loadedEve(const std::string& /*scene*/) { ChangLanguge(); }

void LanguageManager::ChangLanguge() {
    Engine& e = engine();
    e.log().info(std::string(languageName(mLanguage)) + "=======================");
    // Each component on its own, so one that fails (no label) does not stop the rest.
    for (auto* c : e.findObjectsOfType<LanguageImageComponent>(true)) {
        e.guard(c, "ChangLanguage", [&] { c->ChangLanguage(mLanguage); });
    }
    for (auto* c : e.findObjectsOfType<LanguageTextComponent>(true)) {
        e.guard(c, "ChangLanguage", [&] { c->ChangLanguage(mLanguage); });
    }
    for (auto* c : e.findObjectsOfType<LanguageTextMeshComponent>(true)) {
        e.guard(c, "ChangLanguage", [&] { c->ChangLanguage(mLanguage); });
    }
}

}  // namespace cs
