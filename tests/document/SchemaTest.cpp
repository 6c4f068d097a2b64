// The schema document: its saved bytes, its structure as the format prescribes, and how an
// independent JSON Schema implementation takes it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "common/ResultText.h"
#include "common/Unicode.h"
#include "document/JsonWrite.h"
#include "document/LenientJson.h"
#include "document/SchemaExport.h"
#include "platform/PathText.h"

namespace velmo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Binary mode keeps CR LF pairs and the zero bytes of UTF-16 text exactly as stored, so
// comparisons are byte for byte.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Binary, so the bytes land unchanged; the stream closes when the function returns.
void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// A folder named after the process id, so test processes running at once do not share files; the
// destructor removes it even when an ASSERT leaves the test early.
struct TempFolder {
  fs::path path = fs::temp_directory_path() / ("velmo_schema_" + std::to_string(::getpid()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

// Names in the object's iteration order, which the order checks compare against the order the
// format lays down.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The first eight bytes are '{', CR, LF and a tab, each as a two-byte little-endian unit with a
// zero high byte; no FF FE comes before them. The round trip through UTF-8 checks that the bytes
// hold nothing the conversion would change.
TEST(SchemaFile, BytesAreTabIndentedCrLfUtf16WithoutByteOrderMark) {
  const std::string bytes = SchemaFileBytes(BuildSchema());
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("{\0\r\0\n\0\t\0", 8));
  const std::string text = Utf16LeToUtf8(bytes);
  EXPECT_EQ(Utf8ToUtf16Le(text), bytes);
  EXPECT_NE(text.find("\t\"$schema\": \"http://json-schema.org/draft-07/schema#\",\r\n"), std::string::npos);
  EXPECT_NE(text.find("\"Единицы измерения 0 – кгс/см2, 1 – МПа\""), std::string::npos);
  EXPECT_NE(text.find("\r\n\t\t\t\t\t\t\t\t\t\"calcQ\",\r\n"), std::string::npos);
  // Every LF must follow a CR and be followed by something other than a space, so indentation is
  // tabs only; at - 1 and at + 1 stay inside the text because it starts with '{' and ends with
  // '}'.
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ASSERT_EQ(text[at - 1], '\r') << at;
    ASSERT_NE(text[at + 1], ' ') << at;
  }
  EXPECT_EQ(text.back(), '}');
  // The saved text reads back as the same document, member order included.
  auto reread = ParseLenientJson(text);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(*reread, BuildSchema());
}

TEST(SchemaFile, OnlyQuoteBackslashAndNulAreEscaped) {
  Json sample = Json::object();
  // The s suffix keeps the embedded NUL inside the string instead of ending the literal there.
  doc::WriteText(sample, "k\"ey", "q\" b\\ n\0 c\x01\x1F t\t/ ж"s);
  doc::WriteValue(sample, "list", doc::IntegerArray({1, -2}));
  doc::WriteValue(sample, "empty", Json::object());
  doc::WriteValue(sample, "none", Json::array());
  // The dotted path creates the intermediate object inner.
  doc::WriteValue(sample, "inner.flag", Json(false));
  doc::WriteValue(sample, "real", Json(2.5));
  // Quote, backslash and NUL are escaped, while tab, slash, 0x01, 0x1F and Cyrillic stay raw.
  // Arrays put one element per line, and empty objects and arrays stay on one line.
  const std::string expected =
      "{\r\n\t\"k\\\"ey\": \"q\\\" b\\\\ n\\u0000 c\x01\x1F t\t/ ж\",\r\n"
      "\t\"list\": [\r\n\t\t1,\r\n\t\t-2\r\n\t],\r\n\t\"empty\": {},\r\n\t\"none\": [],\r\n"
      "\t\"inner\": {\r\n\t\t\"flag\": false\r\n\t},\r\n\t\"real\": 2.5\r\n}";
  EXPECT_EQ(Utf16LeToUtf8(SchemaFileBytes(sample)), expected);
}

// The million-byte file is replaced: the result equals the schema bytes exactly, with no tail left
// over. A second export gives identical bytes, and a target inside an absent folder throws.
TEST(SchemaFile, ExportReplacesTheFileAndRepeatsItself) {
  TempFolder folder;
  const fs::path file = folder.path / "Schema1.json";
  WriteFile(file, std::string(1'000'000, 'x'));
  ExportSchema(file);
  const std::string first = ReadFile(file);
  EXPECT_EQ(first, SchemaFileBytes(BuildSchema()));
  ExportSchema(file);
  EXPECT_EQ(ReadFile(file), first);
  EXPECT_THROW(ExportSchema(folder.path / "missing" / "Schema1.json"), std::runtime_error);
}

// The reason comes from the C runtime's error number, read in the runtime's own numbering: a
// folder in the file's place is "is a directory" on Linux and "access denied" on Windows (whose
// system numbering would read the runtime's 13 as "the data is invalid").
TEST(SchemaFile, AFileThatCannotBeWrittenSaysWhy) {
  // The folder itself is given as the file to write, which must fail with the platform's runtime
  // error number.
  TempFolder folder;
#ifdef _WIN32
  const int reason = EACCES;
#else
  const int reason = EISDIR;
#endif
  try {
    ExportSchema(folder.path);
    FAIL() << "a folder was written as a file";
  } catch (const std::runtime_error& e) {
    // The message is the fixed phrase, the path in quotes as PathText renders it, and
    // RuntimeErrorText of the expected number.
    EXPECT_EQ(std::string(e.what()),
              "Не удалось записать файл \"" + PathText(folder.path) + "\": " + RuntimeErrorText(reason));
  }
}

// Dots step into objects, created as needed, and a trailing [] appends to an array; writing to an
// existing path replaces its value. Stepping through a boolean or appending to an object throws
// logic_error.
TEST(JsonWrite, PathsCreateObjectsAndAppendToArrays) {
  Json tree;
  doc::WriteText(tree, "a.b.c", "x");
  doc::WriteInteger(tree, "a.list[]", 1);
  doc::WriteInteger(tree, "a.list[]", 2);
  doc::WriteBoolean(tree, "a.b.c", true);  // replaces
  EXPECT_EQ(tree.dump(), R"({"a":{"b":{"c":true},"list":[1,2]}})");
  EXPECT_THROW(doc::WriteText(tree, "a.b.c.d", "through a boolean"), std::logic_error);
  EXPECT_THROW(doc::WriteText(tree, "a.b[]", "onto an object"), std::logic_error);
}

// Root members must come in this exact order, and the required list names ten of them; building
// the schema twice gives equal trees.
TEST(SchemaDocument, RootRequiredAndPropertiesInOrder) {
  const Json schema = BuildSchema();
  EXPECT_EQ(Keys(schema), (std::vector<std::string>{"$schema", "title", "type", "id", "additionalProperties",
                                                    "required", "properties"}));
  EXPECT_EQ(schema["$schema"], "http://json-schema.org/draft-07/schema#");
  EXPECT_EQ(schema["title"], "Структура описания схем конфигурации Велмо");
  EXPECT_EQ(schema["id"], "SchemaVelmo_Cfg_1.0");
  EXPECT_EQ(schema["additionalProperties"], false);
  EXPECT_EQ(schema["required"], Json({"code", "code_num", "discription", "picture", "rustest", "month_start",
                                      "arc_record", "volumes", "temperatures", "pressures"}));
  EXPECT_EQ(Keys(schema["properties"]),
            (std::vector<std::string>{"$schema", "code", "code_num", "discription", "picture", "rustest",
                                      "cold_source", "month_start", "arc_record", "arc_obis", "config_time",
                                      "subsystem_title", "pressure_unit", "heat_unit", "volumes",
                                      "temperatures", "pressures", "mass", "heats"}));
  EXPECT_EQ(BuildSchema(), schema);
}

// Every keyword in the schema is one of the sixteen the format allows, and "required" is always
// the array of names that draft 7 knows.
void ExpectKeywords(const Json& schema) {
  // The sixteen keywords the format allows; any other key at a level the recursion reaches fails.
  static const std::set<std::string> allowed = {
      "$schema",  "id",         "title",     "description", "type", "additionalProperties",
      "required", "properties", "items",     "oneOf",       "enum", "const",
      "minimum",  "maximum",    "maxLength", "pattern"};
  // Recursion goes only into properties, items and oneOf, so values under enum, const or other
  // keywords are never checked as schemas.
  for (const auto& [key, value] : schema.items()) {
    EXPECT_TRUE(allowed.count(key)) << key;
    if (key == "required") {
      EXPECT_TRUE(value.is_array()) << schema.dump();
    }
    if (key == "properties") {
      for (const auto& [name, property] : value.items()) ExpectKeywords(property);
    }
    if (key == "items") ExpectKeywords(value);
    if (key == "oneOf") {
      for (const Json& kind : value) ExpectKeywords(kind);
    }
  }
}

// Besides the keyword check, the dumped text must not contain V_min_h or V_max_h anywhere. The
// water_out kind, second in the volumes oneOf, has no pulse_weight member, though the water
// meter's list has one.
TEST(SchemaDocument, KeywordsAndUndeclaredMembers) {
  const Json schema = BuildSchema();
  ExpectKeywords(schema);
  const std::string text = schema.dump();
  // The volume kinds and the member the schema leaves out; the run still takes them.
  for (const char* absent : {"V_min_h", "V_max_h"}) {
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
  const Json& waterOut = schema["properties"]["volumes"]["items"]["oneOf"][1];
  ASSERT_EQ(waterOut["properties"]["param_type"]["const"], "water_out");
  EXPECT_FALSE(waterOut["properties"].contains("pulse_weight"));
}

// The kinds of each array: the const of a single kind, or the enum of a listed one.
std::vector<std::string> KindNames(const Json& schema, const char* array) {
  std::vector<std::string> names;
  for (const Json& kind : schema["properties"][array]["items"]["oneOf"]) {
    const Json& type = kind["properties"]["param_type"];
    // A kind whose param_type has const gives that name; otherwise its enum values are joined with
    // '|', so the first temperature kind gives 100П|500П|Pt100|Pt500.
    if (type.contains("const")) {
      names.push_back(type["const"]);
    } else {
      std::string list;
      for (const Json& name : type["enum"]) list += (list.empty() ? "" : "|") + name.get<std::string>();
      names.push_back(list);
    }
  }
  return names;
}

// Order matters: each list is compared with the oneOf entries in sequence.
TEST(SchemaDocument, KindsOfEveryArrayInOrder) {
  const Json schema = BuildSchema();
  using Names = std::vector<std::string>;
  EXPECT_EQ(KindNames(schema, "volumes"),
            (Names{"water_meter", "water_out", "deltaV", "averageV", "constantV"}));
  EXPECT_EQ(KindNames(schema, "temperatures"),
            (Names{"100П|500П|Pt100|Pt500", "coldSourceT", "deltaT", "averageT", "constantT"}));
  EXPECT_EQ(KindNames(schema, "pressures"),
            (Names{"4-20mA|0-20mA|0-5mA", "coldSourceP", "deltaP", "averageP", "constantP"}));
  EXPECT_EQ(KindNames(schema, "mass"), (Names{"calcG", "deltaG", "averageG", "constantG"}));
  EXPECT_EQ(KindNames(schema, "heats"), (Names{"calcQ|calcQmin|calcQmax", "deltaQ"}));
}

// Each fragment is parsed and compared as a tree, so the raw strings' line breaks and spacing do
// not matter, while titles, bounds, enums and patterns must match exactly.
TEST(SchemaDocument, SampleOfMembersAsWritten) {
  const Json schema = BuildSchema();
  const Json& p = schema["properties"];
  struct Case {
    Json actual;
    const char* expected;
  } cases[] = {
      {p["heat_unit"],
       R"({"title":"Единицы измерения энергии","description":"0–Гкал, 1–ГДж, 2–МДж, 3–МВт*ч, 4–кВт*ч",
           "type":"integer","enum":[0,1,2,3,4]})"},
      {p["pressure_unit"],
       R"({"title":"Единицы измерения 0 – кгс/см2, 1 – МПа","type":"integer","enum":[0,1]})"},
      {p["rustest"], R"({"title":"Признак кодировки","type":"string","const":"Проверка"})"},
      {p["arc_obis"],
       R"({"title":"Коды OBIS архивной записи","type":"string","pattern":"^([0-9A-F]{2} )*[0-9A-F]{2}$"})"},
      {p["cold_source"]["required"],
       R"(["start_heat_day","start_heat_month","heat_thi","stop_heat_day","stop_heat_month","summer_thi"])"},
      {p["arc_record"],
       R"({"title":"Конфигурация архивной записи","type":"string","pattern":"^([0-9A-F]{2} )*[0-9A-F]{2}$"})"},
      {p["cold_source"]["properties"]["heat_thi"], R"({"title":"Тхи в отопительный сезон","type":"number"})"},
      {p["subsystem_title"]["properties"]["subsystem8"],
       R"({"title":"Описание подсистемы 8","type":"string","maxLength":10})"},
      {p["config_time"]["properties"]["config_time_year"],
       R"({"title":"Год поверки","type":"integer","minimum":14,"maximum":99})"},
      {p["volumes"]["items"]["oneOf"][1],
       R"({"type":"object","additionalProperties":false,"properties":{
         "param_index":{"title":"Индекс параметра","type":"integer","minimum":0,"maximum":15},
         "param_type":{"title":"Тип параметра","const":"water_out"},
         "description":{"title":"Описание параметра до 10 симв","type":"string","maxLength":10},
         "num_of_chan":{"title":"Номер входа","type":"integer","enum":[0,1,2,3,4,5]},
         "device_prompt":{"title":"Описание при запросе параметров","type":"string"},
         "device_type":{"title":"Тип расходомера","type":"string","maxLength":14},
         "device_sn":{"title":"Зав.№ расходомера","type":"string","maxLength":10},
         "device_du":{"title":"Ду расходомера","type":"integer","minimum":10,"maximum":255},
         "device_min":{"title":"Минимальный измеряемый расход м3/ч","type":"number"},
         "device_max":{"title":"Максимальный измеряемый расход м3/ч","type":"number"},
         "device_check_day":{"title":"День поверки","type":"integer","minimum":1,"maximum":31},
         "device_check_month":{"title":"Месяц поверки","type":"integer","minimum":1,"maximum":12},
         "device_check_year":{"title":"Год поверки","type":"integer","minimum":14,"maximum":99},
         "device_output":{"title":"Номер выхода расходомера","type":"integer","minimum":1,"maximum":9}},
         "required":["param_index","param_type","description","num_of_chan"]})"},
      {p["temperatures"]["items"]["oneOf"][0]["properties"]["param_type"],
       R"({"title":"Тип параметра","type":"string","enum":["100П","500П","Pt100","Pt500"]})"},
      {p["temperatures"]["items"]["oneOf"][0]["properties"]["calc_average"],
       R"({"title":"способ сложения значений параметра в архив","type":"string","pattern":"^[012]{1}[0123456789ABCDEF]{1}$"})"},
      {p["temperatures"]["items"]["oneOf"][3],
       R"({"type":"object","additionalProperties":false,"properties":{
         "param_index":{"title":"Индекс параметра","type":"integer","minimum":0,"maximum":15},
         "param_type":{"title":"Тип параметра","const":"averageT"},
         "num_of_chan":{"title":"Номера параметров","type":"string","pattern":"^[0123456789ABCDE]{2}$"},
         "description":{"title":"Описание параметра до 10 симв","type":"string","maxLength":10},
         "check_min":{"title":"Минимальная допустимая температура","type":"number"},
         "check_max":{"title":"Максимальная допустимая температура","type":"number"},
         "event_type":{"title":"Способ обработки НС","type":"integer","enum":[0,1,2]},
         "const_value":{"title":"Значение константы","type":"number"}},
         "required":["param_index","param_type","num_of_chan","description"]})"},
      {p["pressures"]["items"]["oneOf"][0]["properties"]["calibr_max"],
       R"({"title":"Значение параметра на максимальном токе","type":"number"})"},
      {p["pressures"]["items"]["oneOf"][1],
       R"({"type":"object","additionalProperties":false,"properties":{
         "param_index":{"title":"Индекс параметра","type":"integer","minimum":0,"maximum":15},
         "param_type":{"title":"Тип параметра","const":"coldSourceP"},
         "const_value":{"title":"Значение константы","type":"number"},
         "description":{"title":"Описание параметра до 10 симв","type":"string","maxLength":10}},
         "required":["param_index","param_type","const_value","description"]})"},
      {p["mass"]["items"]["oneOf"][1]["properties"]["balance_control"],
       R"({"title":"Тип контроля баланса масс","description":"0 - минус, 1 - порог","type":"integer","enum":[0,1]})"},
      {p["mass"]["items"]["oneOf"][0]["properties"]["num_of_chan"],
       R"({"title":"Индексы объёма, температуры и давления","type":"string","pattern":"^[0123456789ABCDE]{3}$"})"},
      {p["heats"]["items"]["oneOf"][0],
       R"({"type":"object","additionalProperties":false,"properties":{
         "param_index":{"title":"Индекс параметра","type":"integer","minimum":0,"maximum":15},
         "param_type":{"title":"Тип параметра 0-calcQ, 2-calcQmin, 3-calcQmax","enum":["calcQ","calcQmin","calcQmax"]},
         "description":{"title":"Описание параметра до 10 симв","type":"string","maxLength":10},
         "num_of_chan":{"title":"Индексы массы, температуры 1 и 2 и давления 1 и 2","type":"string","pattern":"^[0123456789ABCDE]{5}$"}},
         "required":["param_index","param_type","description","num_of_chan"]})"},
      {p["heats"]["items"]["oneOf"][1]["properties"]["event_type"],
       R"({"title":"Способ обработки НС","type":"integer","enum":[0,1,2]})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, Json::parse(c.expected)) << c.actual.dump();
  // The water meter carries the water outlet's members after its own, in the order the format gives them.
  EXPECT_EQ(
      Keys(p["volumes"]["items"]["oneOf"][0]["properties"]),
      (std::vector<std::string>{
          "param_index",  "param_type",    "power_check",      "check_min",          "check_max",
          "pulse_weight", "tusr",          "event_type",       "const_value",        "description",
          "num_of_chan",  "device_prompt", "device_type",      "device_sn",          "device_du",
          "device_min",   "device_max",    "device_check_day", "device_check_month", "device_check_year",
          "device_output"}));
}

#ifndef _WIN32  // the validator is Debian's Python package: Linux only
// python3-jsonschema on the exported file, with the draft the schema names and its meta-schema:
// a complete document passes, and each refused one is rejected at its place.
TEST(SchemaDocument, IndependentValidatorAgrees) {
  // A missing interpreter or module fails the test instead of skipping it, so a build without the
  // validator does not pass unnoticed.
  if (!fs::exists("/usr/bin/python3") ||
      std::system("/usr/bin/python3 -c 'import jsonschema' >/dev/null 2>&1") != 0) {
    FAIL() << "python3-jsonschema is not installed (scripts/setup.sh installs it)";
  }
  TempFolder folder;
  ExportSchema(folder.path / "Schema1.json");
  // VELMO_SOURCE_DIR is a string literal joined to the rest at compile time; the sample is read
  // with the lenient reader.
  auto typical = ParseLenientJson(ReadFile(VELMO_SOURCE_DIR "/tests/document/data/typical.json"));
  ASSERT_TRUE(typical.has_value());

  // Each case changes its own copy of the typical document. errors lists what the validator must
  // report, sorted, with the root path empty, as in ": required".
  struct Case {
    const char* name;
    std::function<void(Json&)> fault;
    Json errors;  // sorted "path: keyword"
  } cases[] = {
      {"complete", [](Json&) {}, Json::array()},
      {"naming its schema", [](Json& d) { d["$schema"] = "./Schema1.json"; }, Json::array()},
      {"rustest missing", [](Json& d) { d.erase("rustest"); }, {": required"}},
      {"rustest wrong", [](Json& d) { d["rustest"] = "проверка"; }, {"rustest: const"}},
      {"code missing", [](Json& d) { d.erase("code"); }, {": required"}},
      {"unknown kinds",
       [](Json& d) {
         // Only the first element of each array gets an unknown kind, so each array reports a
         // single oneOf failure at index 0.
         for (const char* array : {"volumes", "temperatures", "pressures", "mass", "heats"})
           d[array][0]["param_type"] = "unknown";
       },
       {"heats/0: oneOf", "mass/0: oneOf", "pressures/0: oneOf", "temperatures/0: oneOf",
        "volumes/0: oneOf"}},
      {"arc_obis malformed", [](Json& d) { d["arc_obis"] = "01 0G"; }, {"arc_obis: pattern"}},
      {"kind's required member missing",
       [](Json& d) { d["volumes"][4].erase("description"); },
       {"volumes/4: oneOf"}},
      {"object's required member missing",
       [](Json& d) { d["cold_source"].erase("heat_thi"); },
       {"cold_source: required"}},
      {"faults of every sort",
       [](Json& d) {
         // Each line breaks one rule. 40 exceeds month_start's maximum, and extra is undeclared at
         // the root. Одиннадцать has eleven letters against maxLength 10, and device_du 5 is below
         // its minimum 10. 3A fails the calc_average pattern, and 00 is two characters where mass
         // needs three. Faults inside array elements surface only as oneOf at the element.
         d["month_start"] = 40;
         d["extra"] = 1;
         d["subsystem_title"]["subsystem1"] = "Одиннадцать";
         d["volumes"][0]["device_du"] = 5;
         d["temperatures"][0]["calc_average"] = "3A";
         d["mass"][0]["num_of_chan"] = "00";
       },
       {": additionalProperties", "mass/0: oneOf", "month_start: maximum",
        "subsystem_title/subsystem1: maxLength", "temperatures/0: oneOf", "volumes/0: oneOf"}},
  };
  // One validator run gets the schema, then every document in case order, so the n-th entry of its
  // output belongs to the n-th case.
  std::string command = "/usr/bin/python3 " VELMO_SOURCE_DIR "/tests/document/validate_schema.py " +
                        (folder.path / "Schema1.json").string();
  int n = 0;
  for (const Case& c : cases) {
    Json document = *typical;
    c.fault(document);
    const fs::path file = folder.path / ("document" + std::to_string(n++) + ".json");
    // Written as ordinary indented JSON by dump(2), not in the schema file's UTF-16 form.
    WriteFile(file, document.dump(2));
    command += " " + file.string();
  }
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // A non-zero exit status fails at once and shows whatever the script printed.
  ASSERT_EQ(pclose(pipe), 0) << output;
  Json result = Json::parse(output);

  // The script reports the validator class it chose, whether the schema passes its meta-schema,
  // and one sorted error list per document.
  EXPECT_EQ(result["validator"], "Draft7Validator");
  EXPECT_EQ(result["meta"], "valid");
  ASSERT_EQ(result["documents"].size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(result["documents"][i], cases[i].errors) << cases[i].name;
}
#endif

}  // namespace
}  // namespace velmo
