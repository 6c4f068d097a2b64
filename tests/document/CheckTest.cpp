// The document checker on faulty documents: one fault each, found at its place, with what the
// schema allows and, where they differ, what the run does with it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <span>
#include <sstream>

#include "common/CodePage.h"
#include "document/DocumentCheck.h"
#include "document/LenientJson.h"

namespace velmo {
namespace {

const CodePage& Cp1251() {
  static const CodePage codePage("CP1251");
  return codePage;
}

std::string TypicalText() {
  std::ifstream in(VELMO_SOURCE_DIR "/tests/document/data/typical.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

const Json& Typical() {
  static const Json typical = *ParseLenientJson(TypicalText());
  return typical;
}

std::string Describe(const std::vector<Violation>& violations) {
  std::string text;
  for (const auto& v : violations) text += "  " + v.place + ": " + v.problem + "\n";
  return text;
}

// A change to the typical document, and the one warning it must bring.
struct WarningCase {
  std::function<void(Json&)> change;
  const char* place;
  const char* problem;  // empty: no warning
};

void ExpectWarnings(std::span<const WarningCase> cases) {
  for (const WarningCase& c : cases) {
    Json document = Typical();
    c.change(document);
    std::vector<Violation> warnings;
    for (const Violation& v : CheckDocument(document, false, Cp1251()))
      if (v.warning) warnings.push_back(v);
    if (*c.problem == '\0') {
      EXPECT_TRUE(warnings.empty()) << c.place << "\n" << Describe(warnings);
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.place << "\n" << Describe(warnings);
    EXPECT_EQ(warnings[0].place, c.place);
    EXPECT_NE(warnings[0].problem.find(c.problem), std::string::npos) << Describe(warnings);
  }
}

TEST(DocumentCheck, TypicalDocumentHasNoViolations) {
  auto violations = CheckDocument(Typical(), false, Cp1251());
  EXPECT_TRUE(violations.empty()) << Describe(violations);
}

TEST(DocumentCheck, EachFaultAtItsPlace) {
  struct Case {
    const char* name;
    std::function<void(Json&)> fault;
    const char* place;
    const char* problem;  // a part of the problem text
  } cases[] = {
      {"range", [](Json& d) { d["month_start"] = 40; }, "month_start", "must be from 1 to 31; found 40"},
      {"code absent", [](Json& d) { d.erase("code"); }, "code",
       "required member of the configuration document is missing; the run stops with \"Отсутствует код "
       "схемы\""},
      {"code empty", [](Json& d) { d["code"] = ""; }, "code", "must not be empty; the run stops with"},
      {"code null", [](Json& d) { d["code"] = nullptr; }, "code", "and stops with \"Отсутствует код схемы\""},
      {"code number", [](Json& d) { d["code"] = 5; }, "code",
       "must be a string; found 5; the run reads it as the text \"5\""},
      {"marker absent", [](Json& d) { d.erase("rustest"); }, "rustest", "the encoding marker is missing"},
      {"marker wrong", [](Json& d) { d["rustest"] = "проверка"; }, "rustest",
       "found \"проверка\"; the run rejects"},
      {"unknown root member", [](Json& d) { d["extra"] = 1; }, "extra",
       "not a member of the configuration document (the schema allows no others); the run ignores it"},
      {"required in object", [](Json& d) { d["cold_source"].erase("heat_thi"); }, "cold_source.heat_thi",
       "required member of \"cold_source\" is missing"},
      {"unknown in object", [](Json& d) { d["config_time"]["year"] = 24; }, "config_time.year",
       "not a member of \"config_time\""},
      {"object expected", [](Json& d) { d["cold_source"] = 1; }, "cold_source",
       "must be an object; found 1; the run reads each of its members as absent"},
      {"array expected",
       [](Json& d) {
         // Its elements are checked as the run takes them: this one is good.
         d["pressures"] = Json::object({{"a", d["pressures"][0]}});
       },
       "pressures", "the run takes the values of its members as the elements"},
      {"length in UTF-16 units", [](Json& d) { d["subsystem_title"]["subsystem1"] = "😀😀😀😀😀😀"; },
       "subsystem_title.subsystem1", "at most 10 characters; found 12"},
      {"arc_record loose", [](Json& d) { d["arc_record"] = "0a,1b"; }, "arc_record",
       "must match ^([0-9A-F]{2} )*[0-9A-F]{2}$; found \"0a,1b\"; the run still accepts it"},
      {"arc_record empty", [](Json& d) { d["arc_record"] = " "; }, "arc_record",
       "the run stops with \"Ошибка архивной записи\""},
      {"arc_obis", [](Json& d) { d["arc_obis"] = "01 XY"; }, "arc_obis",
       "must match ^([0-9A-F]{2} )*[0-9A-F]{2}$; found \"01 XY\"; the run stops with \"Ошибка кодов OBIS "
       "архивной записи\""},
      {"arc_obis loose", [](Json& d) { d["arc_obis"] = "01,0a"; }, "arc_obis", "the run still accepts it"},
      {"enum", [](Json& d) { d["heat_unit"] = 5; }, "heat_unit", "must be one of 0, 1, 2, 3, 4; found 5"},
      {"kind range", [](Json& d) { d["volumes"][0]["device_du"] = 5; }, "volumes[0].device_du",
       "from 10 to 255"},
      {"input as text", [](Json& d) { d["volumes"][0]["num_of_chan"] = "5"; }, "volumes[0].num_of_chan",
       "must be an integer; found \"5\"; the run reads it as 5"},
      {"input as fraction", [](Json& d) { d["volumes"][1]["num_of_chan"] = 2.5; }, "volumes[1].num_of_chan",
       "must be an integer; found 2.5; the run reads it as 2"},
      {"whole fraction is an integer", [](Json& d) { d["volumes"][1]["num_of_chan"] = 7.0; },
       "volumes[1].num_of_chan", "must be one of 0, 1, 2, 3, 4, 5; found 7.0"},
      {"water_out pulse_weight", [](Json& d) { d["volumes"][1]["pulse_weight"] = 10; },
       "volumes[1].pulse_weight",
       "not declared by the schema for kind \"water_out\", which allows no other members; the run still "
       "reads it"},
      {"undeclared kind",
       [](Json& d) {
         d["volumes"].push_back(
             {{"param_index", 5}, {"param_type", "V_max_h"}, {"description", "Макс"}, {"num_of_chan", 1}});
       },
       "volumes[5].param_type",
       "\"V_max_h\" is not a kind the schema declares for volumes; the run still accepts it"},
      {"unknown kind", [](Json& d) { d["heats"][0]["param_type"] = ""; }, "heats[0].param_type",
       "unknown kind \"\"; the schema allows calcQ, calcQmin, calcQmax, deltaQ; the run stops with "
       "\"Неизвестный тип энергии: \""},
      {"kind case", [](Json& d) { d["temperatures"][0]["param_type"] = "pt100"; },
       "temperatures[0].param_type", "the run stops with \"Неизвестный тип температуры: pt100\""},
      {"kind absent", [](Json& d) { d["mass"][1].erase("param_type"); }, "mass[1].param_type",
       "required member is missing; the run stops with \"Неизвестный тип массы: \""},
      {"element not an object", [](Json& d) { d["mass"][2] = 5; }, "mass[2]",
       "must be an object (a channel description); found 5"},
      {"kind's required member", [](Json& d) { d["volumes"][3].erase("description"); },
       "volumes[3].description", "required member of kind \"averageV\" is missing"},
      {"kind's unknown member", [](Json& d) { d["volumes"][3]["device_du"] = 50; }, "volumes[3].device_du",
       "not a member of kind \"averageV\" (the schema allows no others); the run ignores it"},
      {"run needs calc_average", [](Json& d) { d["temperatures"][1].erase("calc_average"); },
       "temperatures[1].calc_average",
       "missing; the schema does not require it, but the run ends with a failed conversion"},
      {"calc_average loose", [](Json& d) { d["temperatures"][0]["calc_average"] = "3a"; },
       "temperatures[0].calc_average",
       "the run still accepts it: it reads the whole text as one hexadecimal number"},
      {"calc_average bad", [](Json& d) { d["temperatures"][0]["calc_average"] = "1G"; },
       "temperatures[0].calc_average", "found \"1G\"; the run ends with a failed conversion"},
      {"digits longer", [](Json& d) { d["volumes"][2]["num_of_chan"] = "0100000A"; },
       "volumes[2].num_of_chan",
       "must match ^[0123456789ABCDE]{6}$; found \"0100000A\"; the run still accepts it: it uses the first 6 "
       "characters"},
      {"digits short", [](Json& d) { d["heats"][1]["num_of_chan"] = "1001"; }, "heats[1].num_of_chan",
       "must match ^[0123456789ABCDE]{5}$; found \"1001\"; the run ends with a failed conversion"},
      {"description length", [](Json& d) { d["pressures"][0]["description"] = "Давление подачи"; },
       "pressures[0].description", "at most 10 characters; found 15"},
      // A text that goes into the meter in the code page, with a character it has no byte for.
      {"title beyond the code page", [](Json& d) { d["subsystem_title"]["subsystem2"] = "Тепло ✓"; },
       "subsystem_title.subsystem2",
       "holds characters the code page CP1251 has no byte for (\"✓\"); the meter gets each of them as \"?\""},
      {"device type beyond the code page", [](Json& d) { d["pressures"][0]["device_type"] = "ΔP-1"; },
       "pressures[0].device_type", "the code page CP1251 has no byte for (\"Δ\")"},
  };
  for (const auto& c : cases) {
    Json document = Typical();
    c.fault(document);
    auto violations = CheckDocument(document, false, Cp1251());
    // A text beyond the code page is a warning of its own (an emoji is beyond every one): the rows
    // about other faults look past it.
    if (std::string_view(c.problem).find("code page") == std::string_view::npos)
      std::erase_if(violations, [](const Violation& v) { return !v.replacedText.empty(); });
    ASSERT_EQ(violations.size(), 1u) << c.name << "\n" << Describe(violations);
    EXPECT_EQ(violations[0].place, c.place) << c.name;
    EXPECT_NE(violations[0].problem.find(c.problem), std::string::npos) << c.name << "\n"
                                                                        << Describe(violations);
  }
}

// A number the schema and the run both take but that reaches the meter as an infinity is a
// warning at its place; one just below the overflow point is stored as the largest single and
// passes without a word.
TEST(DocumentCheck, NumbersBeyondSinglePrecisionAreWarnings) {
  Json document = Typical();
  document["cold_source"]["heat_thi"] = 1e39;
  document["pressures"][0]["calibr_max"] = -3.4028235677973366e38;
  document["volumes"][0]["check_max"] = 3.4028235e38;
  auto violations = CheckDocument(document, false, Cp1251());
  ASSERT_EQ(violations.size(), 2u) << Describe(violations);
  EXPECT_EQ(violations[0].place, "cold_source.heat_thi");
  EXPECT_NE(violations[0].problem.find("reaches the meter as +infinity"), std::string::npos);
  EXPECT_EQ(violations[1].place, "pressures[0].calibr_max");
  EXPECT_NE(violations[1].problem.find("reaches the meter as -infinity"), std::string::npos);
  for (const Violation& v : violations) EXPECT_TRUE(v.warning) << v.place;
}

// An integer the run cuts to its field's width reaches the meter as another number: a warning at
// its place, besides whatever the schema says of the value. Within the width, or refused by the
// run before anything is stored, it gets none.
TEST(DocumentCheck, IntegersCutToTheirFieldAreWarnings) {
  const WarningCase cases[] = {
      {[](Json& d) { d["month_start"] = 300; }, "month_start",
       "300 does not fit its 8-bit field; it reaches the meter as 44"},
      {[](Json& d) { d["cold_source"]["stop_heat_day"] = -1; }, "cold_source.stop_heat_day",
       "it reaches the meter as 255"},
      {[](Json& d) { d["pressure_unit"] = 65537; }, "pressure_unit",
       "16-bit field; it reaches the meter as 1"},
      {[](Json& d) { d["code_num"] = 4294967298; }, "code_num", "32-bit field; it reaches the meter as 2"},
      {[](Json& d) { d["volumes"][0]["tusr"] = "260"; }, "volumes[0].tusr", "it reaches the meter as 4"},
      {[](Json& d) { d["volumes"][1]["device_check_year"] = 2025; }, "volumes[1].device_check_year",
       "it reaches the meter as 233"},
      {[](Json& d) { d["heats"][2]["event_type"] = 256; }, "heats[2].event_type",
       "it reaches the meter as 0"},
      {[](Json& d) { d["code_num"] = 4294967295; }, "code_num", ""},
      {[](Json& d) { d["month_start"] = 255; }, "month_start", ""},
      // The run stops at an input it does not have.
      {[](Json& d) { d["volumes"][0]["num_of_chan"] = 256; }, "volumes[0].num_of_chan", ""},
      // Not a field of the meter's: the slot.
      {[](Json& d) { d["mass"][0]["param_index"] = 300; }, "mass[0].param_index", ""},
  };
  ExpectWarnings(cases);
}

// Where the run takes a document but quietly changes what it says: two descriptions of one array
// with the same index merge into one channel record, and hexadecimal bytes beyond what the block
// holds never reach the meter. A warning each, at its place; none where nothing changes.
TEST(DocumentCheck, WhatTheRunQuietlyChangesIsAWarning) {
  const auto bytes = [](int n) {
    std::string text = "01";
    for (int i = 1; i < n; ++i) text += " 02";
    return text;
  };
  const WarningCase cases[] = {
      {[](Json& d) { d["volumes"][3]["param_index"] = 1; }, "volumes[3].param_index",
       "1 is also the index of volumes[1]; the run merges both into one channel record"},
      {[](Json& d) { d["temperatures"][2]["param_index"] = "0"; }, "temperatures[2].param_index",
       "0 is also the index of temperatures[0]"},
      // An index the run refuses is refused, not merged.
      {[](Json& d) {
         d["volumes"][0]["param_index"] = 16;
         d["volumes"][1]["param_index"] = 16;
       },
       "", ""},
      {[&](Json& d) { d["arc_record"] = bytes(56); }, "arc_record",
       "56 bytes; the run writes the first 55 to the meter and leaves the rest out"},
      {[&](Json& d) { d["arc_record"] = bytes(55) + " zz"; }, "arc_record",
       "the run writes the first 55 to the meter"},
      {[&](Json& d) { d["arc_record"] = bytes(55); }, "", ""},
      {[&](Json& d) { d["arc_obis"] = bytes(91); }, "arc_obis", "91 bytes; the run writes the first 90"},
      {[&](Json& d) { d["arc_obis"] = bytes(90); }, "", ""},
  };
  ExpectWarnings(cases);
}

// A document that is not JSON is placed by line and column, with what was expected there.
TEST(DocumentCheck, ASyntaxErrorIsPlacedByLineAndColumn) {
  const auto violations = CheckDocumentBytes("{\r\n  code: 'x'\r\n  rustest: 'Проверка' }}\r\n", Cp1251());
  ASSERT_EQ(violations.size(), 1u);
  EXPECT_EQ(violations[0].place, "line 3, column 3");
  EXPECT_EQ(violations[0].problem,
            "not a JSON document: expected ',' or '}', found \"r\"; the run stops with \"Ошибка парсинга\"");
  EXPECT_TRUE(violations[0].refused);
}

// In a UTF-8 document an unknown kind is quoted as the document's editor shows it.
TEST(DocumentCheck, AnUnknownKindIsQuotedAsWritten) {
  std::string text = TypicalText();
  const std::string known = "\"water_out\"";
  text.replace(text.find(known), known.size(), "\"Вода\"");
  const auto violations = CheckDocumentBytes(text, Cp1251());
  ASSERT_EQ(violations.size(), 1u) << Describe(violations);
  EXPECT_EQ(violations[0].place, "volumes[1].param_type");
  EXPECT_EQ(violations[0].problem.rfind("unknown kind \"Вода\"; the schema allows ", 0), 0u)
      << violations[0].problem;
  EXPECT_NE(violations[0].problem.find("the run stops with \"Неизвестный тип объема: Вода\""),
            std::string::npos)
      << violations[0].problem;
}

TEST(DocumentCheck, WholeDocumentFaults) {
  auto notObject = CheckDocument(Json::array({1}), false, Cp1251());
  ASSERT_EQ(notObject.size(), 1u);
  EXPECT_EQ(notObject[0].place, "");

  auto notJson = CheckDocumentBytes("{code: 'x',", Cp1251());
  ASSERT_EQ(notJson.size(), 1u);
  EXPECT_NE(notJson[0].problem.find("Ошибка парсинга"), std::string::npos);

  // A UTF-8 file: its texts are checked as the file says them, not as their 8-bit reading (which
  // would make every Cyrillic label twice as long).
  auto utf8 = CheckDocumentBytes(TypicalText(), Cp1251());
  EXPECT_TRUE(utf8.empty()) << Describe(utf8);
  auto ansi = CheckDocumentBytes(Cp1251().ToBytes(TypicalText()), Cp1251());
  EXPECT_TRUE(ansi.empty()) << Describe(ansi);
}

}  // namespace
}  // namespace velmo
