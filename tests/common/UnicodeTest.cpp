#include <gtest/gtest.h>

#include "common/Unicode.h"

namespace velmo {
namespace {

TEST(Unicode, MalformedUtf8BecomesReplacementCharacters) {
  const struct {
    std::string_view in;
    std::u32string out;
  } rows[] = {
      {"Я€😀", U"Я€😀"},
      {"\x80", U"\uFFFD"},                                // stray continuation byte
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xE2\x82", U"\uFFFD\uFFFD"},                      // truncated
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"a\xFF"
       "b",
       U"a\uFFFDb"},
  };
  for (const auto& row : rows) EXPECT_EQ(DecodeUtf8(row.in), row.out) << row.in;
}

TEST(Unicode, Utf16) {
  EXPECT_EQ(Utf8ToUtf16Le("Я😀"), std::string("\x2F\x04\x3D\xD8\x00\xDE", 6));
  EXPECT_EQ(Utf16LeToUtf8(std::string("\x2F\x04\x3D\xD8\x00\xDE", 6)), "Я😀");
  EXPECT_EQ(Utf16LeToUtf8(std::string("\x00\xDC\x41\x00\x42", 5)), "\uFFFDA");  // lone low, odd byte
  EXPECT_EQ(FirstUtf16Unit("Яx"), 0x042F);
  EXPECT_EQ(FirstUtf16Unit("😀"), 0xD83D);
  EXPECT_EQ(FirstUtf16Unit(""), 0);
  EXPECT_EQ(Utf16Length("Я😀a"), 4u);
}

TEST(Unicode, ControlCharactersAreShownEscaped) {
  using namespace std::string_literals;
  const struct {
    std::string in, out;
  } rows[] = {
      {"Тепло: 12,5 °C \\ 'x'", "Тепло: 12,5 °C \\ 'x'"},  // everything else as it is
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\0\x1b[2J\x7f"s, "\\u0000\\u001b[2J\\u007f"},
      {"\xC2\x80\xC2\x9B\xC2\xA0", "\\u0080\\u009b\xC2\xA0"},  // C1 controls; U+00A0 is not one
      // Bidirectional embeddings, overrides and isolates, and the line and paragraph separators:
      // "\u202e87654321" would show as 12345678.
      {"\u202A\u202E87654321\u202C", "\\u202a\\u202e87654321\\u202c"},
      {"\u2066a\u2069\u2028\u2029\u200B", "\\u2066a\\u2069\\u2028\\u2029\u200B"},  // U+200B is none
      // Malformed UTF-8 as DecodeUtf8 reads it; a lone 0x9B (an 8-bit terminal's CSI) included.
      {"\xC2", "\uFFFD"},
      {"a\x9B[2Jb", "a\uFFFD[2Jb"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"Я€😀", "Я€😀"},
  };
  for (const auto& row : rows) EXPECT_EQ(EscapeControls(row.in), row.out) << row.in;
}

}  // namespace
}  // namespace velmo
