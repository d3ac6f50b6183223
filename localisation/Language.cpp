#include "localisation/Language.h"

namespace cs {

Language LanguageManager::mLanguage = Language::English;
bool LanguageManager::isLoad = false;

}  // namespace cs
