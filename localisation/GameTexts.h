#pragma once
// The one table of the game's texts: every text a player reads, by key, in
// English and Chinese. Screens and components look their texts up here
// instead of keeping literals of their own; add a new text as a row of the
// table in GameTexts.cpp (both languages, never empty).

#include "localisation/Language.h"

#include <span>
#include <string>
#include <string_view>

namespace cs {

struct GameText {
    std::string_view key;
    std::string_view english;
    std::string_view chinese;
};

// Every row, in the table's order.
std::span<const GameText> gameTexts();

// The row of a key; an unknown key throws std::out_of_range naming it (a
// programmer error: the text was never added to the table).
const GameText& gameText(std::string_view key);

// The text of a key in a language, or in the current language.
std::string localized(std::string_view key, Language language);
std::string localized(std::string_view key);

}  // namespace cs
