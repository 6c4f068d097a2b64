/*
 * Turns the operator's comma-separated texts into the lists a search walks through, and refuses a
 * whole list at its first bad item. Items splits the text at commas, WholeNumber vets each piece,
 * and AddOnce keeps each value at its first position. A refused list comes back with no items and
 * a problem phrase that quotes the item, with its control characters escaped.
 */
#include "finder/SearchLists.h"

#include <algorithm>

#include "common/SpeedText.h"
#include "common/Unicode.h"

namespace velmo {

namespace {

// A whole decimal number of at most 12 digits, digits only (no sign, no blanks, no "0x").
std::optional<long long> WholeNumber(std::string_view text) {
  // A longer text is refused before it is converted. Twelve digits come to at most
  // 999,999,999,999, which a long long holds.
  if (text.size() > 12) return std::nullopt;
  return DecimalValue(text, SpeedSign::Refused);
}

std::vector<std::string_view> Items(std::string_view text) {
  std::vector<std::string_view> items;
  // An empty text or a trailing comma gives an empty item rather than none. "19200," yields
  // "19200" and "", so the parser judges the empty piece like any other.
  for (;;) {
    const std::size_t comma = text.find(',');
    items.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return items;
}

template <typename T>
void AddOnce(std::vector<T>& list, T value) {
  // The search is linear, and a repeated value keeps its first place: "9600,19200,9600" gives
  // 9600, 19200.
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

std::string Quoted(std::string_view text) { return "\"" + EscapeControls(std::string(text)) + "\""; }

}  // namespace

ParsedList<std::int32_t> ParseSpeedList(const std::string& text) {
  ParsedList<std::int32_t> list;
  for (std::string_view item : Items(text)) {
    const std::optional<long long> speed = WholeNumber(item);
    if (!speed || *speed < MinimumSpeed || *speed > MaximumSpeed) {
      list.problem = "the speed " + Quoted(item) + " is not a whole number of bit/s from " +
                     std::to_string(MinimumSpeed) + " to " + std::to_string(MaximumSpeed);
      // Items are cleared on failure, so a caller gets either good items or a problem, never both.
      list.items.clear();
      return list;
    }
    // The range check above makes the narrowing to int32 exact.
    AddOnce(list.items, static_cast<std::int32_t>(*speed));
  }
  return list;
}

ParsedList<int> ParseAddressList(const std::string& text) {
  ParsedList<int> list;
  const auto fail = [&list](std::string_view item) {
    list.problem = "the address " + Quoted(item) + " is neither an address from " +
                   std::to_string(MinSearchAddress) + " to " + std::to_string(MaxSearchAddress) +
                   " nor a range of them such as 1-247";
    list.items.clear();
    return list;
  };
  const auto address = [](std::string_view part) -> std::optional<int> {
    const std::optional<long long> n = WholeNumber(part);
    if (!n || *n < MinSearchAddress || *n > MaxSearchAddress) return std::nullopt;
    return static_cast<int>(*n);
  };
  for (std::string_view item : Items(text)) {
    const std::size_t dash = item.find('-');
    const std::optional<int> first = address(item.substr(0, dash));
    // "7" has no dash and gives first = last = 7. "5-10" gives 5 and 10. "10-5" fails because last
    // < first.
    const std::optional<int> last = dash == std::string_view::npos ? first : address(item.substr(dash + 1));
    if (!first || !last || *last < *first) return fail(item);
    // Overlapping items merge: "1-5,3-8" gives 1..8, each address once.
    for (int a = *first; a <= *last; ++a) AddOnce(list.items, a);
  }
  return list;
}

std::optional<int> ParseScanWait(const std::string& text) {
  const std::optional<long long> ms = WholeNumber(text);
  // Zero is refused, so a probe always waits at least 1 ms.
  if (!ms || *ms < 1 || *ms > MaxScanWaitMs) return std::nullopt;
  return static_cast<int>(*ms);
}

}  // namespace velmo
