#pragma once
// Small modal dialogs made in memory: a question with a list to choose one item from (which of
// the meters that answered a search: the list with its first item chosen, OK and Cancel; Enter
// or a double click takes the chosen item), and a question with a few labelled one-line fields to
// fill in (the protocol's customer, site and place). Esc cancels either.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmo {

// The class name and the ids a test finds the dialog's controls by.
inline constexpr int ChoiceListId = 201;
inline constexpr int FirstTextFieldId = 210;  // the fields of AskTexts, in order

std::optional<std::size_t> ChooseFromList(HINSTANCE instance, HWND owner, const std::string& caption,
                                          const std::string& question, const std::vector<std::string>& items);

// The fields, each a label and the text it holds at first, at most `limit` characters; the texts
// as the operator left them when `accept` was pressed (or Enter), nullopt for `cancel` (or Esc).
std::optional<std::vector<std::string>> AskTexts(
    HINSTANCE instance, HWND owner, const std::string& caption, const std::string& question,
    const std::vector<std::pair<std::string, std::string>>& fields, int limit, const std::string& accept,
    const std::string& cancel);

}  // namespace velmo
