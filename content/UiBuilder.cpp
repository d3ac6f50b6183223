/*
 * Creates canvases, groups, images, labels and buttons as scene objects and turns their y-down
 * boxes into anchors, pivot, offset and size. The creating functions for boxed widgets add a
 * component to a new child and pass it to uiPlace, which works out the parent's size by walking up
 * the transforms. That walk reads the anchors and sizes already stored on the ancestors, so a
 * parent must be placed before its children. Texts from the language table are attached
 * afterwards, to a finished label or button.
 */
#include "content/UiBuilder.h"

#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "localisation/GameTexts.h"
#include "localisation/LanguageComponents.h"

#include <stdexcept>

namespace cs {

namespace {

// The size a widget was drawn at in the reference frame.
glm::vec2 referenceSizeOf(const Transform* parent);

// Recurses with referenceSizeOf up the hierarchy. With both anchors at one point the first term is
// zero and sizeDelta is the whole size; a stretched widget adds its negative sizeDelta to the
// parent's size.
glm::vec2 drawnSize(const Widget& w) {
    return referenceSizeOf(w.transform().parent()) * (w.anchorMax - w.anchorMin) + w.sizeDelta;
}

// The nearest ancestor with a Widget decides; objects without one are passed over. A Canvas counts
// only on the root, and 1366 × 768 stands in when there is no parent or the root has neither.
glm::vec2 referenceSizeOf(const Transform* parent) {
    for (const Transform* t = parent; t; t = t->parent()) {
        if (const Widget* w = t->object().getComponent<Widget>()) return drawnSize(*w);
        if (!t->parent()) {
            if (const Canvas* c = t->object().getComponent<Canvas>()) return c->referenceResolution;
        }
    }
    return {1366.0f, 768.0f};
}

// The anchor's point as a fraction of the parent, y up.
glm::vec2 anchorPoint(UiAnchor a) {
    switch (a) {
        case UiAnchor::TopLeft: return {0.0f, 1.0f};
        case UiAnchor::Top: return {0.5f, 1.0f};
        case UiAnchor::TopRight: return {1.0f, 1.0f};
        case UiAnchor::Left: return {0.0f, 0.5f};
        case UiAnchor::Right: return {1.0f, 0.5f};
        case UiAnchor::BottomLeft: return {0.0f, 0.0f};
        case UiAnchor::Bottom: return {0.5f, 0.0f};
        case UiAnchor::BottomRight: return {1.0f, 0.0f};
        case UiAnchor::Center:
        case UiAnchor::Stretch: break;
    }
    // Center ends here. Stretch does not reach this function from uiPlace, which returns before
    // asking for a point.
    return {0.5f, 0.5f};
}

}  // namespace

void uiPlace(Widget& w, UiBox box) {
    const glm::vec2 parent = referenceSizeOf(w.transform().parent());
    // The box in the parent's frame, y up.
    const glm::vec2 boxMin{box.x, parent.y - box.y - box.h};
    const glm::vec2 size{box.w, box.h};
    if (box.anchor == UiAnchor::Stretch) {
        const glm::vec2 gapMin = boxMin;
        const glm::vec2 gapMax = parent - boxMin - size;
        w.anchorMin = {0.0f, 0.0f};
        w.anchorMax = {1.0f, 1.0f};
        w.pivot = {0.5f, 0.5f};
        // Gaps of 100 on the left and 40 on the right give a width delta of -140 and, from the
        // next line, a centre shifted by +30.
        w.sizeDelta = -(gapMin + gapMax);
        w.anchoredPosition = 0.5f * (gapMin - gapMax);
        return;
    }
    const glm::vec2 a = anchorPoint(box.anchor);
    w.anchorMin = w.anchorMax = w.pivot = a;
    // The offset runs from the parent's anchor point to the same point of the box. A TopRight box
    // at x 1142, y 24, 200 × 50 in 1366 × 768 has boxMin (1142, 694), so the offset is (-24, -24).
    w.anchoredPosition = boxMin + a * size - a * parent;
    w.sizeDelta = size;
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
    // Created without a parent, so it is the root where referenceSizeOf looks for a Canvas.
    SceneObject& o = engine.createObject(name);
    Canvas& c = o.addComponent<Canvas>();
    c.sortOrder = sortOrder;
    // Never smaller than the reference: narrower screens keep its width, wider
    // ones its height, and the anchors spread the widgets over the rest.
    c.scaleMode = CanvasScaleMode::Expand;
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
    // The label is a child of the background, so its box starts at 0, 0 and repeats only the
    // button's size. A button 56 high gets a 22.4 font. uiButtonLabel finds this child by the name
    // "Text", so the two must match.
    uiLabel(background.object(), "Text", {0.0f, 0.0f, box.w, box.h}, label, box.h * 0.4f);
    return button;
}

TextLabel& uiText(TextLabel& label, std::string_view key) {
    const GameText& text = gameText(key);
    auto& t = label.object().addComponent<LanguageTextComponent>();
    t.mText = &label;
    t.EnglishText = text.english;
    t.ChineseText = text.chinese;
    // Shows the current language at once; the component above keeps both texts for later changes.
    label.setText(localized(key));
    return label;
}

TextLabel& uiButtonLabel(Button& button) {
    Transform* text = button.object().transform().find("Text");
    // A missing child and a child without a TextLabel both end in the exception below.
    TextLabel* label = text ? text->object().getComponent<TextLabel>() : nullptr;
    if (!label) throw std::logic_error("the button '" + button.object().path() + "' has no \"Text\" label");
    return *label;
}

Button& uiText(Button& button, std::string_view key) {
    uiText(uiButtonLabel(button), key);
    return button;
}

}  // namespace cs
