#include "content/UiBuilder.h"

#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "localisation/LanguageComponents.h"

namespace cs {

void uiPlace(Widget& w, UiBox box) {
    w.anchorMin = {0.0f, 1.0f};
    w.anchorMax = {0.0f, 1.0f};
    w.pivot = {0.0f, 1.0f};
    w.anchoredPosition = {box.x, -box.y};
    w.sizeDelta = {box.w, box.h};
}

namespace {

TextAlignment alignmentOf(UiAlign a) {
    switch (a) {
        case UiAlign::Left: return TextAlignment::MiddleLeft;
        case UiAlign::Right: return TextAlignment::MiddleRight;
        case UiAlign::Center: break;
    }
    return TextAlignment::MiddleCenter;
}

SceneObject& childOf(SceneObject& parent, const std::string& name) {
    return parent.engine().createObject(name, &parent.transform());
}

}  // namespace

SceneObject& uiCanvas(Engine& engine, const std::string& name, int sortOrder) {
    SceneObject& o = engine.createObject(name);
    Canvas& c = o.addComponent<Canvas>();
    c.sortOrder = sortOrder;
    // Landscape screens of other shapes keep the layout's height.
    c.matchWidthOrHeight = 1.0f;
    return o;
}

SceneObject& uiGroup(SceneObject& parent, const std::string& name, UiBox box) {
    SceneObject& o = childOf(parent, name);
    uiPlace(o.addComponent<Widget>(), box);
    return o;
}

Image& uiImage(SceneObject& parent, const std::string& name, UiBox box, UiColor color) {
    SceneObject& o = childOf(parent, name);
    Image& image = o.addComponent<Image>();
    uiPlace(image, box);
    image.color = color;
    return image;
}

TextLabel& uiLabel(SceneObject& parent, const std::string& name, UiBox box, const std::string& text,
                   float fontSize, UiAlign align, UiColor color) {
    SceneObject& o = childOf(parent, name);
    TextLabel& label = o.addComponent<TextLabel>();
    uiPlace(label, box);
    label.setText(text);
    label.fontSize = fontSize;
    label.alignment = alignmentOf(align);
    label.color = color;
    return label;
}

Button& uiButton(SceneObject& parent, const std::string& name, UiBox box, const std::string& label,
                 std::function<void()> onClick, UiColor color) {
    Image& background = uiImage(parent, name, box, color);
    Button& button = background.object().addComponent<Button>();
    button.onClick.name = name + " click";
    button.onClick.addListener(std::move(onClick));
    uiLabel(background.object(), "Text", {0.0f, 0.0f, box.w, box.h}, label, box.h * 0.4f);
    return button;
}

void uiTranslate(TextLabel& label, const std::string& chinese) {
    auto& t = label.object().addComponent<LanguageTextComponent>();
    t.mText = &label;
    t.EnglishText = label.text();
    t.ChineseText = chinese;
}

void uiTranslate(Button& button, const std::string& chinese) {
    if (Transform* text = button.object().transform().find("Text")) {
        if (auto* label = text->object().getComponent<TextLabel>()) uiTranslate(*label, chinese);
    }
}

}  // namespace cs
