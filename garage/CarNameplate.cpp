/*
 * Checks the current car and language on each call and rewrites the label only when one of them
 * has changed. A car without a CarName shows its object name, and an empty Chinese name falls back
 * to English.
 */
#include "garage/CarNameplate.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "store/PlayerValues.h"

namespace cs {

void CarNameplate::lateUpdate() {
    TextLabel* text = label.get();
    // Returns before anything is recorded, so a label assigned later still gets its text.
    if (!text) return;
    SceneObject* car = PlayerValues::currentCarObject.get();
    const int language = static_cast<int>(LanguageManager::mLanguage);
    if (car == shown_.get() && language == language_) return;
    shown_ = car;
    language_ = language;
    const CarName* name = car ? car->getComponent<CarName>() : nullptr;
    if (!name) {
        text->setText(car ? car->name : "");
        return;
    }
    const bool chinese = LanguageManager::mLanguage == Language::Chinese && !name->chinese.empty();
    text->setText(chinese ? name->chinese : name->english);
}

}  // namespace cs
