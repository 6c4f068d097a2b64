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

}  // namespace
}  // namespace velmo
