#pragma once
// A single-line text entry. A press on it focuses it (a press anywhere else
// ends the edit); while focused, the platform feeds typed text through
// insertText, and the UI system applies Backspace and Return from the keys.

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/TextLabel.h"

#include <string>

namespace cs {

class TextField : public PointerHandler {
public:
    bool interactable = true;
    // Most characters (Unicode code points) the text may hold; 0 for no limit.
    // Applies to the next edit.
    int characterLimit = 0;
    // Optional; shows the text (the renderer draws the label).
    Ref<TextLabel> textComponent;
    // Raised with the new text whenever it changes (typing or setText).
    Event<const std::string&> onValueChanged;
    // Raised with the text when an edit ends: Return, a press elsewhere,
    // another field taking the focus, or deactivate().
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // UTF-8; cut to characterLimit.
    void setText(const std::string& utf8);
    void setTextWithoutNotify(const std::string& utf8);

    bool focused() const { return focused_; }
    // Focus for typing (ignored when not interactable); ends another field's edit.
    void activate();
    // Ends the edit, raising onEndEdit; nothing when not focused.
    void deactivate();
    // Typed text, appended while focused; control characters are dropped.
    void insertText(const std::string& utf8);
    // Removes the last character while focused.
    void deleteBackward();

    bool isInteractable() const override;
    void awake() override;
    void onEnable() override { refreshLabel(); }
    // Loses the focus without onEndEdit.
    void onDisable() override;
    void handlePointerDown(const PointerEventData&) override { activate(); }

private:
    void change(std::string next, bool notify);
    void refreshLabel();

    std::string text_;
    bool focused_ = false;
};

}  // namespace cs
