#pragma once
// Scene components that carry a Chinese and an English version of a label or
// picture and show the one of the current language. Their texts and pictures
// are scene data; the language manager re-applies them after every scene load.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"

#include <string>
#include <vector>

namespace cs {

// A label in two languages. An empty text counts as missing: the label is then
// left as it was.
class LanguageTextComponent : public Component {
public:
    Ref<TextLabel> mText;  // the label of its own object when not set
    std::string ChineseText;
    std::string EnglishText;
    // Chinese texts that are replaced by better ones when the component is enabled.
    std::vector<std::string> TextArr{"对", "不", "加载", "戏", "附件", "范围"};
    std::vector<std::string> TextArr2{"确定", "取消", "加载中", "开始", "配件", "开始射击"};

    // Corrects ChineseText by the table (exact matches only, for good), then
    // shows the current language.
    void onEnable() override;
    void ChangLanguage(Language language);
};

// The same for a 3D text (no correction table).
class LanguageTextMeshComponent : public Component {
public:
    Ref<TextMesh> mText;  // the 3D text of its own object when not set
    std::string ChineseText;
    std::string EnglishText;

    void onEnable() override;
    void ChangLanguage(Language language);
};

// A picture in two languages; changes only through the manager.
class LanguageImageComponent : public Component {
public:
    Ref<Image> mImage;  // the image of its own object when not set
    std::string ChineseSprite;
    std::string EnglishSprite;

    void ChangLanguage(Language language);
};

}  // namespace cs
