/*
 * Polls the save notice each frame until it has text, then wraps that text once, in the language
 * current at that moment, and opens the panel. From then on update does nothing, and dismiss
 * clears the notice and closes the panel.
 */
#include "garage/SaveNoticePanel.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/TextLabel.h"
#include "localisation/Language.h"
#include "store/SaveNotice.h"

namespace cs {

namespace {

// Characters per line of the panel at its font size.
constexpr int kLineColumns = 68;

}  // namespace

std::string SaveNoticePanel::wrap(const std::string& text, int width) {
    std::string out, line;
    int lineColumns = 0;
    std::size_t lastSpace = std::string::npos;  // in line
    int columnsAtSpace = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence, so a character is never split;
        // sequences of three or more bytes count as two columns.
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const std::string ch = text.substr(i, len);
        i += len;
        if (ch == "\n") {
            out += line + "\n";
            line.clear();
            lineColumns = 0;
            lastSpace = std::string::npos;
            continue;
        }
        const int columns = len >= 3 ? 2 : 1;
        if (lineColumns + columns > width) {
            if (lastSpace != std::string::npos && ch != " ") {
                out += line.substr(0, lastSpace) + "\n";
                line = line.substr(lastSpace + 1);
                // lastSpace counts bytes and columnsAtSpace counts columns, which differ in CJK
                // text. With width 10, "hello world" overflows at the d: "hello" is written out,
                // "worl" stays, and 10 - (5 + 1) leaves 4 columns.
                lineColumns -= columnsAtSpace + 1;
            } else {
                out += line + "\n";
                line.clear();
                lineColumns = 0;
            }
            lastSpace = std::string::npos;
            // A space that overflows becomes the line break itself, so the next line doesn't start
            // with it.
            if (ch == " ") continue;
        }
        if (ch == " ") {
            lastSpace = line.size();
            columnsAtSpace = lineColumns;
        }
        line += ch;
        lineColumns += columns;
    }
    return out + line;
}

void SaveNoticePanel::update() {
    if (shown_) return;
    auto notice = SaveNotice::of(engine());
    if (notice->empty()) {
        if (SceneObject* p = panel.get(); p && p->activeSelf()) p->setActive(false);
        return;
    }
    shown_ = true;
    const bool chinese = LanguageManager::mLanguage == Language::Chinese;
    if (TextLabel* label = message.get()) label->setText(wrap(notice->text(chinese), kLineColumns));
    if (SceneObject* p = panel.get()) p->setActive(true);
}

void SaveNoticePanel::dismiss() {
    SaveNotice::of(engine())->clear();
    if (SceneObject* p = panel.get()) p->setActive(false);
}

}  // namespace cs
