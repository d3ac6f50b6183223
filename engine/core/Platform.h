#pragma once
// What the game asks of the device: screen size, master volume, quality
// level, system language.

#include <string>
#include <vector>

namespace cs {

enum class SystemLanguage {
    Unknown, English, Chinese, ChineseSimplified, ChineseTraditional, Japanese, Korean,
    French, German, Spanish, Italian, Portuguese, Russian, Other
};

const char* systemLanguageName(SystemLanguage lang);

// Reads the language from a locale text such as "zh_CN.UTF-8", "zh_TW", "en_US", "ja".
SystemLanguage languageFromLocale(const std::string& locale);

// The first of LANGUAGE, LC_ALL, LC_MESSAGES and LANG that is set and not empty
// ("C" and "POSIX" mean English).
SystemLanguage systemLanguageFromEnvironment();

struct Platform {
    int screenWidth = 1366;
    int screenHeight = 768;
    // Listener volume 0..1 for the whole game.
    float masterVolume = 1.0f;
    // Quality level index: 0 high, 1 medium, 2 low.
    int qualityLevel = 0;
    std::vector<std::string> qualityNames{"High", "Medium", "Low"};
    void setQualityLevel(int level);

    // The desktop window as the game wants it: full screen or a window of
    // windowWidth x windowHeight points. A desktop window follows each new
    // request at its next frame, and writes back its size when the player
    // resizes it. Headless runs only keep the values.
    bool fullscreen = false;
    int windowWidth = 1366;
    int windowHeight = 768;
    int windowRequests = 0;  // counts requestWindow calls
    void requestWindow(bool fullscreenWanted, int width, int height) {
        fullscreen = fullscreenWanted;
        windowWidth = width;
        windowHeight = height;
        ++windowRequests;
    }
    // The desktop's size in points, 0 when unknown (no window).
    int desktopWidth = 0;
    int desktopHeight = 0;
    SystemLanguage systemLanguage = SystemLanguage::English;
    // True when the game runs on a phone-like touch device.
    bool mobile = false;
};

}  // namespace cs
