#pragma once
// A question with a list to choose one item from (which of the meters that answered a search),
// as a small modal dialog made in memory: the question, the list with its first item chosen,
// OK and Cancel. Enter or a double click takes the chosen item; Esc cancels.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

// The class name and the ids a test finds the dialog's controls by.
inline constexpr int ChoiceListId = 201;

std::optional<std::size_t> ChooseFromList(HINSTANCE instance, HWND owner, const std::string& caption,
                                          const std::string& question, const std::vector<std::string>& items);

}  // namespace velmo
