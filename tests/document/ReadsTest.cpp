// Typed reads by path: the conversions the channel and general steps rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "document/DocumentReads.h"

namespace velmo::doc {
namespace {

// Parsed once by the strict parser and kept in a static, so every call returns the same tree, and
// pointers taken from it, such as Value's result, can be compared by address.
const Json& Sample() {
  static const Json sample = Json::parse(R"({
    "code": "ТЭ-1", "code_num": 12, "neg": -7, "half": 2.5, "threehalf": 3.5, "minus_half": -2.5,
    "frac": 2.4999, "big": 1e300, "minus_big": -1e300, "top": 9223372036854775807,
    "int_text": "5", "signed_text": "-42", "plus_text": "+8", "frac_text": "2.5", "word": "abc",
    "spaced": " 5", "empty": "", "huge_text": "99999999999999999999", "real_text": "1.5e3",
    "comma_text": "1,5", "yes": true, "no": false, "nothing": null, "zero": 0, "fzero": 0.0,
    "obj": {"a": 1, "b": "ж", "c": [1, 2]}, "arr": [3, {"x": 1}], "cold_source": {"heat_thi": 5.5},
    "Dotted": {"name": 1}
  })");
  return sample;
}

// Text gives strings without quotes, numbers and booleans as their compact JSON, and objects and
// arrays as compact JSON. It gives the empty string for null, for a missing member, and for any
// path that passes through a non-object.
TEST(DocumentReads, TextConversions) {
  struct Case {
    const char* path;
    const char* text;
  } cases[] = {
      {"code", "ТЭ-1"},
      {"code_num", "12"},
      {"half", "2.5"},
      {"big", "1e+300"},
      {"yes", "true"},
      {"no", "false"},
      {"nothing", ""},
      {"missing", ""},
      {"obj", R"({"a":1,"b":"ж","c":[1,2]})"},
      {"arr", R"([3,{"x":1}])"},
      {"fzero", "0.0"},
      {"cold_source.heat_thi", "5.5"},
      {"cold_source.missing", ""},
      {"code.length", ""},  // a path through a text gives no value
      {"dotted.name", ""},  // names match case-sensitively
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Sample(), c.path), c.text) << c.path;
}

// Numbers round half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2, while doubles beyond the
// 64-bit range saturate. A text converts when it is an optional sign followed by digits that fit;
// "2.5", " 5" and the twenty-digit text all give 0.
TEST(DocumentReads, IntegerConversions) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct Case {
    const char* path;
    std::int64_t value;
  } cases[] = {
      {"code_num", 12},     {"neg", -7},      {"half", 2},        {"threehalf", 4}, {"minus_half", -2},
      {"frac", 2},          {"big", max},     {"minus_big", min}, {"top", max},     {"int_text", 5},
      {"signed_text", -42}, {"plus_text", 8}, {"frac_text", 0},   {"word", 0},      {"spaced", 0},
      {"empty", 0},         {"huge_text", 0}, {"yes", 1},         {"no", 0},        {"nothing", 0},
      {"obj", 0},           {"arr", 0},       {"missing", 0},     {"obj.a", 1},     {"obj.a.b", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Integer(Sample(), c.path), c.value) << c.path;
}

// 9223372036854775807.0 is 2^63 as a double, one past the largest int64, so it saturates to max;
// NaN gives 0 and reads back as the text "null".
TEST(DocumentReads, IntegerOfNonFiniteAndUnsignedSaturates) {
  Json tree = {{"nan", std::nan("")},
               {"inf", std::numeric_limits<double>::infinity()},
               {"ninf", -std::numeric_limits<double>::infinity()},
               {"u", std::numeric_limits<std::uint64_t>::max()},
               {"edge", 9223372036854775807.0}};
  EXPECT_EQ(Integer(tree, "nan"), 0);
  EXPECT_EQ(Integer(tree, "inf"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Integer(tree, "ninf"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(Integer(tree, "u"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Integer(tree, "edge"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Text(tree, "nan"), "null");
}

// Real parses decimal and exponent forms from text, but gives 0 for a comma decimal, hex, inf, nan
// or an out-of-range exponent. Boolean is true for any non-empty text, a non-zero number, true,
// and the non-empty array obj.c, whatever Real gives for them.
TEST(DocumentReads, RealAndBooleanConversions) {
  struct Case {
    const char* path;
    double real;
    bool boolean;
  } cases[] = {
      {"code_num", 12.0, true}, {"half", 2.5, true},
      {"int_text", 5.0, true},  {"real_text", 1500.0, true},
      {"frac_text", 2.5, true}, {"comma_text", 0.0, true},
      {"word", 0.0, true},      {"empty", 0.0, false},
      {"yes", 1.0, true},       {"no", 0.0, false},
      {"nothing", 0.0, false},  {"zero", 0.0, false},
      {"fzero", 0.0, false},    {"missing", 0.0, false},
      {"obj.c", 0.0, true},     {"cold_source.heat_thi", 5.5, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real(Sample(), c.path), c.real) << c.path;
    EXPECT_EQ(Boolean(Sample(), c.path), c.boolean) << c.path;
  }
  Json strings = {{"inf", "inf"}, {"nan", "nan"}, {"over", "1e999"}, {"under", "-1e-999"}, {"hex", "0x10"}};
  for (const char* path : {"inf", "nan", "over", "hex"}) EXPECT_EQ(Real(strings, path), 0.0) << path;
  EXPECT_EQ(Real(strings, "under"), 0.0);
}

// Elements lists an array's items or an object's values as pointers into the tree, and nothing for
// a text, null or a missing path; paths themselves only step through object members.
TEST(DocumentReads, PathsAndEnumeration) {
  const Json& doc = Sample();
  EXPECT_TRUE(Has(doc, "obj.b"));
  EXPECT_FALSE(Has(doc, "obj.z"));
  EXPECT_FALSE(Has(doc, "arr.0"));  // arrays are reached by enumeration, not by path
  EXPECT_EQ(Value(doc, "obj.c"), &doc["obj"]["c"]);

  auto elements = Elements(doc, "arr");
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(Integer(*elements[0], "x"), 0);  // a number has no members
  EXPECT_EQ(Integer(*elements[1], "x"), 1);

  auto members = Elements(doc, "obj");  // an object yields its values in document order
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(Text(*members[1], "x"), "");
  EXPECT_EQ(*members[1], "ж");
  EXPECT_TRUE(Elements(doc, "code").empty());
  EXPECT_TRUE(Elements(doc, "missing").empty());
  EXPECT_TRUE(Elements(doc, "nothing").empty());
}

}  // namespace
}  // namespace velmo::doc
