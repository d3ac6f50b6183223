/*
 * Edits a UTF-8 string at its end and keeps its label in step. Every edit goes through change,
 * which cuts to the limit, stores, refreshes the label and then notifies. Focus is held twice, as
 * a flag here and as a reference in UiSystem, and the two must change together.
 */
#include "engine/ui/TextField.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"

namespace cs {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx.
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte length of the first `limit` code points (a stray byte counts as one).
std::size_t bytesOfCodePoints(const std::string& s, int limit) {
    std::size_t i = 0;
    // For the bytes 61 C3 A9 62 and a limit of 2, i goes to 1, then past C3 A9 to 3, so no
    // character is split.
    for (int n = 0; n < limit && i < s.size(); ++n) {
        ++i;
        while (i < s.size() && isContinuationByte(static_cast<unsigned char>(s[i]))) ++i;
    }
    return i;
}

std::string cutToLimit(const std::string& s, int limit) {
    if (limit <= 0) return s;
    return s.substr(0, bytesOfCodePoints(s, limit));
}

}  // namespace

bool TextField::isInteractable() const { return interactable && PointerHandler::isInteractable(); }

void TextField::awake() {
    const std::string where = " of '" + object().path() + "'";
    onValueChanged.name = "onValueChanged" + where;
    onEndEdit.name = "onEndEdit" + where;
}

void TextField::change(std::string next, bool notify) {
    next = cutToLimit(next, characterLimit);
    // Compared after the cut, so typing into a full field raises nothing.
    if (next == text_) return;
    text_ = std::move(next);
    refreshLabel();
    if (notify) onValueChanged.invoke(text_);
}

void TextField::setText(const std::string& utf8) { change(utf8, true); }
void TextField::setTextWithoutNotify(const std::string& utf8) { change(utf8, false); }

void TextField::refreshLabel() {
    if (TextLabel* label = textComponent.get()) label->setText(text_);
}

void TextField::activate() {
    if (focused_ || !isInteractable() || !isActiveAndEnabled()) return;
    focused_ = true;
    engine().system<UiSystem>().setFocus(this);
}

void TextField::deactivate() {
    if (!focused_) return;
    // Cleared before the calls below, so a listener that calls deactivate again returns at once.
    focused_ = false;
    engine().system<UiSystem>().clearFocus(this);
    onEndEdit.invoke(text_);
}

void TextField::onDisable() {
    if (!focused_) return;
    focused_ = false;
    engine().system<UiSystem>().clearFocus(this);
}

void TextField::insertText(const std::string& utf8) {
    if (!focused_) return;
    std::string typed;
    for (char c : utf8) {
        // The cast matters where char is signed: bytes of multi-byte characters would be negative
        // and be dropped.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) typed += c;
    }
    if (typed.empty()) return;
    change(text_ + typed, true);
}

void TextField::deleteBackward() {
    if (!focused_ || text_.empty()) return;
    // Steps back to the lead byte: for 61 C3 A9, end goes from 2 to 1 and 61 remains.
    std::size_t end = text_.size() - 1;
    while (end > 0 && isContinuationByte(static_cast<unsigned char>(text_[end]))) --end;
    change(text_.substr(0, end), true);
}

}  // namespace cs
