#pragma once
// The current language of the run. It reads English until the language
// manager has chosen from the system language.

#include <cstdint>

namespace cs {

enum class Language : int32_t { English = 0, Chinese = 1 };

struct LanguageManager {
    static Language mLanguage;
    static bool isLoad;  // a manager already exists
};

}  // namespace cs
