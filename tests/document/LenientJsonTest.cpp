// The lenient reader: what a hand-written document may contain, and what is not a document.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/LenientJson.h"

namespace velmo {
namespace {

// Serialises with no indentation, so each expected value is one compact JSON text; numbers read as
// doubles print with a fractional part, as 2e3 gives 2000.0.
std::string Compact(const Json& value) { return value.dump(); }

// Each text must be read, and its compact form must match exactly. Names may be bare (Cyrillic
// included) or single-quoted, and comments may stand between any tokens. Anything after the first
// complete value is ignored, and a repeated name keeps its last value. Integers past the 64-bit
// range turn into doubles, and a lone or mismatched surrogate escape becomes U+FFFD.
TEST(LenientJson, AcceptedTexts) {
  struct Case {
    std::string text;
    const char* value;  // compact JSON of what is read
  } cases[] = {
      {R"({"a": 1})", R"({"a":1})"},
      {"  {a:1, b_2:'x', $c:\"y\"}  ", R"({"a":1,"b_2":"x","$c":"y"})"},
      {"{имя: 'значение'}", R"({"имя":"значение"})"},
      {"// leading\n{/* inside */ a /*x*/ : // end\r 1 /**/}", R"({"a":1})"},
      {"{'a\\'b': 'say \"hi\"', \"q\": \"it's \\' \\\"\"}", R"({"a'b":"say \"hi\"","q":"it's ' \""})"},
      {"{a:1} trailing text, {b:2}", R"({"a":1})"},
      {"{a:1} /* never closed", R"({"a":1})"},
      {"[1, [2, [3]], {}, []]", R"([1,[2,[3]],{},[]])"},
      {"{a:1, a:2, b:3, a:4}", R"({"a":4,"b":3})"},
      {"'single'", R"("single")"},
      {"12abc", "12"},
      {"true", "true"},
      {"[false, null]", "[false,null]"},
      {R"(["\"\\\/\b\f\n\r\t\u0041\u00e9\u0416"])", R"(["\"\\/\b\f\n\r\tAéЖ"])"},
      {R"(["\ud83d\ude00", "\ud83d", "\ude00x", "\ud83d\u0041"])", R"(["😀","�","�x","�A"])"},
      {"[\"raw\ttab\nline\"]", R"(["raw\ttab\nline"])"},
      {R"(["\u0000"])", R"(["\u0000"])"},
      {"[9223372036854775807, -9223372036854775808]", "[9223372036854775807,-9223372036854775808]"},
      {"[9223372036854775808]", "[9.223372036854776e+18]"},
      {"[-9223372036854775809]", "[-9.223372036854776e+18]"},
      {"[1.7976931348623157e308, 4.9e-324, 1e-400, -0.0, 0e99999]",
       "[1.7976931348623157e+308,5e-324,0.0,-0.0,0.0]"},
      {"[0, -0, 1.5, 2e3, 1E+2, 25e-1]", "[0,0,1.5,2000.0,100.0,2.5]"},
  };
  for (const auto& c : cases) {
    auto value = ParseLenientJson(c.text);
    // ASSERT rather than EXPECT, because the next line dereferences the optional, which would be
    // undefined if nothing was read.
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(Compact(*value), c.value) << c.text;
  }
}

// Of 102 members written, two repeat earlier names, so the object keeps 100. The repeated m3 and
// m99 take their later values but stay where they first appeared, which the first and last keys
// confirm.
TEST(LenientJson, DuplicateNamesKeepLastValueAtFirstPlaceInLargeObjects) {
  std::string text = "{";
  // Builds m0:0, through m99:99, each followed by a comma, so the two appended members complete
  // the list with no trailing comma.
  for (int i = 0; i < 100; ++i) text += "m" + std::to_string(i) + ":" + std::to_string(i) + ",";
  text += "m3: 'again', m99: 'last'}";
  auto value = ParseLenientJson(text);
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->size(), 100u);
  EXPECT_EQ((*value)["m3"], "again");
  EXPECT_EQ((*value)["m99"], "last");
  EXPECT_EQ(value->begin().key(), "m0");
  EXPECT_EQ(std::prev(value->end()).key(), "m99");
}

// Each text must yield no value at all. 1e-400 reads as 0.0 above while 1e400 is refused here, and
// NaN, Infinity and capitalised True are not literals.
TEST(LenientJson, RejectedTexts) {
  const std::string cases[] = {
      "",
      "   ",
      "// only a comment",
      "/* unterminated {a:1}",
      "{a:1",
      "{a 1}",
      "{a:1,}",  // trailing commas are not part of the accepted syntax
      "[1,]",
      "[1 2]",
      "{,}",
      "{:1}",
      "{a-b:1}",
      "{'a:1}",
      "['abc]",
      "[\"bad \\x escape\"]",
      "[\"\\u12G4\"]",
      "[\"\\u12\"]",
      "[01]",
      "[1.]",
      "[.5]",
      "[+1]",
      "[1e]",
      "[-]",
      "[1e400]",
      "[-1e400]",
      "[NaN]",
      "[Infinity]",
      "[True]",
      "[nul]",
      "/ {a:1}",
      "\xEF\xBB\xBF{a:1}",  // the loader removes a byte-order mark; the reader does not
  };
  for (const auto& text : cases) EXPECT_FALSE(ParseLenientJson(text).has_value()) << text;
}

// A text that is not a document says where the reader stopped (line and column in characters,
// from 1) and what it expected there.
TEST(LenientJson, SyntaxErrorsSayWhereAndWhat) {
  const struct {
    std::string text;
    std::size_t line, column;
    std::string expected, found;
  } cases[] = {
      {"", 1, 1, "a value", ""},
      {"{\n  code: 'x'\n  month_start: 1\n}", 3, 3, "',' or '}'", "m"},
      {"{\r\n  \"Код\": \"Тест\",\r\n  \"Раз\" 1}", 3, 9, "':' after the member name", "1"},
      {"{a: [1, 2 3]}", 1, 11, "',' or ']'", "3"},
      {"{a: 1,}", 1, 7, "a member name", "}"},
      {"{a: 'Тепло}", 1, 12, "\"'\" to end the string", ""},
      {"{a: \"\\x\"}", 1, 7, "an escape after '\\' (one of \"'\\/bfnrt or u)", "x"},
      {"{a: \"\\u12G4\"}", 1, 8, "four hexadecimal digits after \"\\u\"", "1"},
      {"{a: -x}", 1, 6, "a digit", "x"},
      {"{a: 1e400}", 1, 5, "a number within the range of a double", "1"},
      {"{a: nul}", 1, 5, "a value", "n"},
      {"{a: 1 /* open", 1, 7, "\"*/\" to end the comment", "/"},
      {"{a: Ж}", 1, 5, "a value", "Ж"},
      {std::string(MaxNesting + 1, '['), 1, MaxNesting + 1,
       "at most " + std::to_string(MaxNesting) + " objects and arrays one inside the other", "["},
  };
  for (const auto& c : cases) {
    // The reader fills this through the pointer when it refuses the text; found is empty where the
    // text ended, as for the unclosed string.
    JsonSyntaxError error;
    EXPECT_FALSE(ParseLenientJson(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_EQ(error.column, c.column) << c.text;
    EXPECT_EQ(error.expected, c.expected) << c.text;
    EXPECT_EQ(error.found, c.found) << c.text;
  }
}

// Exactly MaxNesting levels of arrays, or of objects, are read, and one more is refused. The huge
// inputs check that refusal comes at the bound rather than by recursing through the whole text.
TEST(LenientJson, NestingIsBounded) {
  auto nested = [](int depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  EXPECT_TRUE(ParseLenientJson(nested(MaxNesting, '[', ']')).has_value());
  EXPECT_FALSE(ParseLenientJson(nested(MaxNesting + 1, '[', ']')).has_value());
  std::string objects;
  for (int i = 0; i < MaxNesting; ++i) objects += "{a:";
  EXPECT_TRUE(ParseLenientJson(objects + "1" + std::string(MaxNesting, '}')).has_value());
  // Far beyond the bound, open or closed, the text is rejected without exhausting the stack.
  EXPECT_FALSE(ParseLenientJson(std::string(1'000'000, '[')).has_value());
  // Balanced brackets are refused too: depth alone decides, not whether the text closes.
  EXPECT_FALSE(ParseLenientJson(nested(200'000, '[', ']')).has_value());
}

}  // namespace
}  // namespace velmo
