#pragma once
// What a meter search tries: the speeds, the addresses and how long it waits for a first byte,
// as the operator gives them (a list of speeds, "1-247", a number of milliseconds) and as the
// search takes them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

// The speeds the window offers, the most common first: a meter left at another speed is found
// sooner where meters usually are.
inline constexpr std::int32_t DefaultSearchSpeeds[] = {19200, 9600, 115200, 57600, 38400, 4800, 2400};

// How long a probe waits for the first byte of a reply once its request is on the line. A meter
// answers a read within some tens of milliseconds; the run's 2 s is for a meter known to be there.
inline constexpr int DefaultScanWaitMs = 300;
inline constexpr int MaxScanWaitMs = 60000;

// The addresses a meter may have: 0 is the broadcast, which no meter answers.
inline constexpr int MinSearchAddress = 1;
inline constexpr int MaxSearchAddress = 255;

// A list parsed, or why it could not be: the problem is a phrase that names the offending item.
template <typename T>
struct ParsedList {
  std::vector<T> items;
  std::string problem;  // empty when the list is good
};

// "19200,9600": decimal speeds in bit/s, separated by commas, each what a serial line can carry
// (MinimumSpeed..MaximumSpeed); a speed given twice is tried once, where it first stands.
ParsedList<std::int32_t> ParseSpeedList(const std::string& text);
// "1-247", "1,5,10-20": addresses and ranges of them, MinSearchAddress..MaxSearchAddress, in the
// order given, each tried once.
ParsedList<int> ParseAddressList(const std::string& text);
// Milliseconds 1..MaxScanWaitMs; nothing when the text is not such a number.
std::optional<int> ParseScanWait(const std::string& text);

}  // namespace velmo
