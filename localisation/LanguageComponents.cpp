#include "localisation/LanguageComponents.h"

#include "engine/core/SceneObject.h"

#include <algorithm>

namespace cs {

namespace {

// Shows the text of the language in the label, taking the own object's label
// when none is set; a missing text leaves the label as it was.
template <typename Text>
void showText(Component& owner, Ref<Text>& label, const std::string& chinese, const std::string& english,
              Language language) {
    if (!label) label.reset(owner.object().getComponent<Text>());
    const std::string& text = language == Language::Chinese ? chinese : english;
    if (text.empty()) return;
    label->setText(withLineBreaks(text));
}

}  // namespace

void LanguageTextComponent::onEnable() {
    std::size_t n = std::min(TextArr.size(), TextArr2.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (ChineseText == TextArr[i]) ChineseText = TextArr2[i];
    }
    ChangLanguage(LanguageManager::mLanguage);
}

void LanguageTextComponent::ChangLanguage(Language language) {
    showText(*this, mText, ChineseText, EnglishText, language);
}

void LanguageTextMeshComponent::onEnable() { ChangLanguage(LanguageManager::mLanguage); }

void LanguageTextMeshComponent::ChangLanguage(Language language) {
    showText(*this, mText, ChineseText, EnglishText, language);
}

void LanguageImageComponent::ChangLanguage(Language language) {
    if (!mImage) mImage.reset(object().getComponent<Image>());
    mImage->sprite = language == Language::Chinese ? ChineseSprite : EnglishSprite;
}

}  // namespace cs
