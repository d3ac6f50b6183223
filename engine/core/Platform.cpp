/*
 * Works out the system language from locale texts in the environment, names languages, and keeps
 * the quality level within the known range. The environment lookup hands the first usable variable
 * to the locale parser, which lowercases the text before comparing it.
 */
#include "engine/core/Platform.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace cs {

const char* systemLanguageName(SystemLanguage lang) {
    switch (lang) {
        case SystemLanguage::Unknown: return "Unknown";
        case SystemLanguage::English: return "English";
        case SystemLanguage::Chinese: return "Chinese";
        case SystemLanguage::ChineseSimplified: return "ChineseSimplified";
        case SystemLanguage::ChineseTraditional: return "ChineseTraditional";
        case SystemLanguage::Japanese: return "Japanese";
        case SystemLanguage::Korean: return "Korean";
        case SystemLanguage::French: return "French";
        case SystemLanguage::German: return "German";
        case SystemLanguage::Spanish: return "Spanish";
        case SystemLanguage::Italian: return "Italian";
        case SystemLanguage::Portuguese: return "Portuguese";
        case SystemLanguage::Russian: return "Russian";
        case SystemLanguage::Other: return "Other";
    }
    return "Unknown";
}

SystemLanguage languageFromLocale(const std::string& localeText) {
    std::string locale = localeText;
    // LANGUAGE may hold a list: "zh_CN:en"; the first entry rules.
    if (auto colon = locale.find(':'); colon != std::string::npos) locale.resize(colon);
    // Lowercasing lets "zh_TW" match "tw" below. The unsigned char parameter matters because
    // tolower is undefined for negative values other than EOF.
    std::transform(locale.begin(), locale.end(), locale.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (locale.empty()) return SystemLanguage::Unknown;
    // Has to come before the language part is cut out: "c.utf-8" would shorten to "c" and end up
    // as Other.
    if (locale == "c" || locale.rfind("c.", 0) == 0 || locale == "posix") return SystemLanguage::English;
    // Keeps the part before the first separator, so "en_us.utf-8" gives "en"; with no separator
    // the whole text is used.
    std::string lang = locale.substr(0, locale.find_first_of("_-.@"));
    if (lang == "zh") {
        bool traditional = locale.find("tw") != std::string::npos || locale.find("hk") != std::string::npos ||
                           locale.find("mo") != std::string::npos || locale.find("hant") != std::string::npos;
        bool simplified = locale.find("cn") != std::string::npos || locale.find("sg") != std::string::npos ||
                          locale.find("hans") != std::string::npos;
        // Traditional is tested first and wins when both kinds of mark occur, as in "zh_hant_cn".
        // A bare "zh" has neither and stays plain Chinese.
        if (traditional) return SystemLanguage::ChineseTraditional;
        if (simplified) return SystemLanguage::ChineseSimplified;
        return SystemLanguage::Chinese;
    }
    if (lang == "en") return SystemLanguage::English;
    if (lang == "ja") return SystemLanguage::Japanese;
    if (lang == "ko") return SystemLanguage::Korean;
    if (lang == "fr") return SystemLanguage::French;
    if (lang == "de") return SystemLanguage::German;
    if (lang == "es") return SystemLanguage::Spanish;
    if (lang == "it") return SystemLanguage::Italian;
    if (lang == "pt") return SystemLanguage::Portuguese;
    if (lang == "ru") return SystemLanguage::Russian;
    return SystemLanguage::Other;
}

SystemLanguage systemLanguageFromEnvironment() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        // The first non-empty variable decides, even when its language comes out as Other; later
        // ones are not tried.
        if (value && *value) return languageFromLocale(value);
    }
    return SystemLanguage::English;
}

void Platform::setQualityLevel(int level) {
    // With the three default names, 5 becomes 2 and -1 becomes 0. qualityNames must not be empty,
    // since the upper bound would then lie below the lower one.
    qualityLevel = std::clamp(level, 0, static_cast<int>(qualityNames.size()) - 1);
}

}  // namespace cs
