// The commissioning protocol and the series summary as the customer reads them: the facts of a
// real run of the example scheme (against the in-memory meter) on the page, outside texts
// escaped, a document gone or changed said so; the record read back; the CSV a spreadsheet opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "document/FormatDescription.h"
#include "meter/RegisterMap.h"
#include "plan/VirtualMeter.h"
#include "protocol/ProtocolPage.h"
#include "protocol/SeriesSummary.h"
#include "run/RunRecord.h"
#include "run/VelmoSystem.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {
namespace {

// A run of `document` into a meter with this serial, its record written beside a log in `dir`;
// the record file.
std::filesystem::path RunIntoMeter(const std::filesystem::path& document, const std::string& serial,
                                   const TempDir& dir, const std::string& port = "/dev/ttyUSB0") {
  VirtualMeterProfile profile;
  profile.serial = serial;
  VirtualMeter meter(profile);
  VelmoSystem system(std::make_unique<InMemorySerialPort>(meter));
  system.Log().SetLogFolder(dir.Path());
  system.RunWaits().linkPauses = 0;
  SilentFrontEnd frontEnd;
  RunRequest request{document, port, "19200", 1};
  request.program = "velmoconf test";
  system.Run().RunKeepingRecord(request, frontEnd, dir.Path());
  return system.Run().RecordFile();
}

std::string Page(const std::filesystem::path& record) {
  return ProtocolHtml(LoadProtocolSource(record, CodePage::Ansi()), CodePage::Ansi());
}

// The part of the page the customer reads: the body up to the technical appendix.
std::string Body(const std::string& page) {
  const std::size_t body = page.find("<body>"), appendix = page.find("<div class=\"appendix\">");
  EXPECT_NE(body, std::string::npos);
  EXPECT_NE(appendix, std::string::npos);
  return page.substr(body, appendix - body);
}

TEST(Protocol, ThePageOfTheExampleSchemeStatesWhatWasWritten) {
  TempDir dir;
  const std::filesystem::path scheme = SourcePath("examples/substation.json");
  const std::filesystem::path record = RunIntoMeter(scheme, "A1234567", dir);
  ASSERT_FALSE(record.empty());
  const std::string page = Page(record);
  const std::string body = Body(page);
  const RunRecord read = RecordFromJson(ReadFile(record));
  for (const std::string& fact :
       {std::string("ВЕЛМО-307"), std::string("A1234567"), std::string("ITP-2K-01"),
        std::string("Двухконтурный ИТП"), RussianDateTime(read.started),
        // the general blocks, decoded, numbers as Russian readers write them
        std::string("с 20.09 по 10.05"), std::string("5,5 °C в отопительный сезон, 15 °C в летний период"),
        std::string("25-е число"), std::string("<td>МПа</td>"), std::string("<td>Гкал</td>"),
        std::string("1 — «Отопление»"), std::string("3 — «Подпитка»"), std::string("<td>20240314</td>"),
        // a table per channel group with its unit, kinds in words, and the outcome with room to sign
        std::string("Объёмы, м³"), std::string("Давления, МПа"), std::string("Энергии, Гкал"),
        std::string("<th>Константа, °C</th>"), std::string("объём по расходомеру с контролем сети 220 В"),
        std::string("температура холодного источника"),
        std::string("масса по объёму, температуре и давлению"),
        std::string("объём 0, температура 0, давление 0"), std::string("Записанные параметры"),
        std::string("Наладка выполнена полностью"), std::string("Наладку выполнил"),
        std::string("Представитель заказчика")})
    EXPECT_NE(body.find(fact), std::string::npos) << fact;
  // The technical facts only in the appendix at the end.
  for (const std::string& fact :
       {std::string("/dev/ttyUSB0"), std::string("19200"), read.documentSha256, read.document,
        std::string("C0 01 02 03 04 05 06 C0 07 08 09 C0 0A 0B FF"), std::string("velmoconf test")}) {
    EXPECT_EQ(body.find(fact), std::string::npos) << fact;
    EXPECT_NE(page.find(fact), std::string::npos) << fact;
  }
  // No identifier of the scheme's format, no number with a decimal point, nothing not written.
  for (const ChannelGroupRow& row : ChannelGroups)
    for (const format::Kind& kind : format::FindMember(format::RootMembers(), row.array)->kinds)
      for (std::string_view name : kind.names)
        if (name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos) {
          EXPECT_EQ(page.find(">" + std::string(name)), std::string::npos) << name;
        }
  EXPECT_FALSE(std::regex_search(body, std::regex("<td>-?[0-9]+\\.[0-9]+</td>|[0-9],0<"))) << body;
  for (const char* absent : {"Не записано", "недоступен", "header", "record"})
    EXPECT_EQ(body.find(absent), std::string::npos) << absent;
  // Every channel table repeats its header row on each printed page it runs on.
  EXPECT_NE(page.find("thead { display: table-header-group; }"), std::string::npos);
  EXPECT_NE(page.find("<table class=\"rows\">\n<thead><tr><th>№</th>"), std::string::npos);
  // Nothing runs and nothing is fetched.
  for (const char* absent : {"<script", "src=", "href=", "url(", "@import"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
}

TEST(Protocol, ChannelRowsCarryKindNameInputsAndConstant) {
  TempDir dir;
  const std::filesystem::path scheme = dir / "scheme.json";
  WriteFile(scheme, CodePage::Ansi().ToBytes(R"({"code": "T", "code_num": 1, "rustest": "Проверка",
    "month_start": 1, "arc_record": "C0 FF",
    "volumes": [
      {"param_index": 0, "param_type": "water_meter", "description": "Подача", "num_of_chan": 2,
       "device_type": "ВСТ-50", "device_sn": "77"},
      {"param_index": 3, "param_type": "constantV", "description": "Конст", "const_value": 12.5},
      {"param_index": 4, "param_type": "constantV", "description": "Ноль", "const_value": 0}],
    "mass": [{"param_index": 1, "param_type": "deltaG", "description": "dG", "num_of_chan": "012345"}]})"));
  const std::string page = Page(RunIntoMeter(scheme, "1", dir));
  // A constant the kind does not require, left at zero, is no value: a dash; a constant kind's
  // zero is its value.
  for (const char* row :
       {"<tr><td>0</td><td>объём по расходомеру</td><td>Подача</td><td>вход 2</td><td>—</td>"
        "<td>ВСТ-50, зав.\u00A0№\u00A077</td></tr>",
        "<tr><td>3</td><td>постоянный объём</td><td>Конст</td><td>—</td><td>12,5</td><td>—</td></tr>",
        "<tr><td>4</td><td>постоянный объём</td><td>Ноль</td><td>—</td><td>0</td><td>—</td></tr>",
        "<tr><td>1</td><td>разность масс</td><td>dG</td><td>каналы 0, 1, 2, 3, 4, 5</td><td>—</td></tr>"})
    EXPECT_NE(page.find(row), std::string::npos) << row << "\n" << page;
  // Groups the document leaves out are not on the page; a unit not written is not guessed.
  EXPECT_EQ(page.find("Температуры"), std::string::npos);
  EXPECT_NE(page.find("<h2>Массы, т</h2>"), std::string::npos);
}

TEST(Protocol, OutsideTextsCannotMakeMarkup) {
  TempDir dir;
  // Characters every system allows in a file name.
  const std::filesystem::path scheme = dir / "a&b'c.json";
  WriteFile(scheme, CodePage::Ansi().ToBytes(R"({"code": "<script>x</script>", "code_num": 1,
    "rustest": "Проверка", "month_start": 1, "arc_record": "C0 FF",
    "subsystem_title": {"subsystem1": "<i>&amp;"},
    "volumes": [{"param_index": 0, "param_type": "constantV", "description": "<img src=x>", "const_value": 1}]})"));
  const std::string page = Page(RunIntoMeter(scheme, "<s>\x01\"'", dir, "COM<1>"));
  for (const char* raw : {"<script>x", "a&b'c", "<i>&amp;", "<img", "<s>", "COM<1>", "\x01"})
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  for (const char* escaped : {"&lt;script&gt;x&lt;/script&gt;", "&lt;i&gt;&amp;amp;", "&lt;img src=x</td>",
                              "COM&lt;1&gt;", "&lt;s&gt;\\u0001&quot;&#39;", "a&amp;b&#39;c.json"})
    EXPECT_NE(page.find(escaped), std::string::npos) << escaped;
}

// Customer, site and place head the paper as the operator gave them, escaped; a field not given
// is a blank line to fill in by hand.
TEST(Protocol, CustomerSiteAndPlaceHeadThePaperOrLeaveRoomForThem) {
  TempDir dir;
  const std::filesystem::path record = RunIntoMeter(SourcePath("examples/substation.json"), "1", dir);
  const ProtocolSource source = LoadProtocolSource(record, CodePage::Ansi());
  const std::string given = ProtocolHtml(
      source, CodePage::Ansi(), {"ООО «Тепло» & <b>сын</b>", "ул. Ленина, 1\r\nкорп. 2", "ИТП, подвал"});
  for (const char* row :
       {"<tr><th>Заказчик</th><td class=\"fill\">ООО «Тепло» &amp; &lt;b&gt;сын&lt;/b&gt;</td>",
        "<tr><th>Объект</th><td class=\"fill\">ул. Ленина, 1\\r\\nкорп. 2</td>",
        "<tr><th>Место установки прибора</th><td class=\"fill\">ИТП, подвал</td>"})
    EXPECT_NE(given.find(row), std::string::npos) << row;
  EXPECT_EQ(given.find("<b>сын"), std::string::npos);
  // Above the meter's facts.
  EXPECT_LT(given.find("Заказчик"), given.find("Заводской номер"));

  const std::string blank = ProtocolHtml(source, CodePage::Ansi(), {"", "", "ИТП"});
  EXPECT_NE(blank.find("<tr><th>Заказчик</th><td class=\"fill\"></td></tr>"), std::string::npos);
  EXPECT_NE(blank.find("<tr><th>Объект</th><td class=\"fill\"></td></tr>"), std::string::npos);
  EXPECT_NE(blank.find("<td class=\"fill\">ИТП</td>"), std::string::npos);
}

TEST(Protocol, ADocumentGoneOrChangedIsSaidAndTheRecordStillShown) {
  TempDir dir;
  const std::filesystem::path scheme = dir / "scheme.json";
  std::filesystem::copy_file(SourcePath("examples/substation.json"), scheme);
  const std::filesystem::path record = RunIntoMeter(scheme, "55", dir);

  WriteFile(scheme, ReadFile(scheme) + " ");
  std::string page = Page(record);
  EXPECT_NE(page.find("Документ конфигурации недоступен: файл изменён после наладки"), std::string::npos);
  EXPECT_EQ(page.find("ITP-2K-01"), std::string::npos);  // the changed document is not trusted
  EXPECT_NE(page.find("1 — «Отопление»"), std::string::npos);
  EXPECT_NE(page.find("SHA-256 документа сейчас"), std::string::npos);
  EXPECT_EQ(Body(page).find("SHA-256"), std::string::npos);

  std::filesystem::remove(scheme);
  page = Page(record);
  EXPECT_NE(page.find("Документ конфигурации недоступен: Не удалось открыть файл"), std::string::npos);
  EXPECT_NE(page.find("Давления, МПа"), std::string::npos);
}

// A run that did not complete tells apart what went in before it stopped and what did not: the
// general blocks one by one, a channel group whole when none of it went in, else block by block;
// without the document only what every run writes.
TEST(Protocol, AFailedRunTellsWhatWasWrittenFromWhatWasNot) {
  struct Case {
    int refused;  // the block the meter refuses
    bool documentGone;
    std::vector<std::string> present, absent;
  };
  const Case cases[] = {
      {262,
       false,
       {"Записано в прибор до остановки", "Начало отчётного месяца",
        "Наладка остановилась при записи: состав архивной записи (", "<li>состав архивной записи</li>",
        "<li>коды OBIS архивной записи</li>", "<li>каналы объёмов</li>", "<li>каналы энергий</li>",
        "<li>код конфигурации</li>"},
       {"Записанные параметры", "<li>начало отчётного месяца</li>", "Объёмы, м³", "Коды архивной записи"}},
      {258,
       false,
       {"Общие параметры не записаны.", "<li>отопительный сезон и температура холодного источника</li>",
        "<li>названия подсистем</li>", "<li>каналы масс</li>"},
       {"Отопительный сезон</th>"}},
      {515,
       false,
       {"Объёмы, м³", "<tr><td>1</td><td>объём по расходомеру</td>",
        "<tr><td>2</td><td colspan=\"5\">канал не записан</td></tr>", "<li>канал объёма № 2</li>",
        "<li>канал объёма № 6</li>", "<li>расходомеры на входах</li>", "<li>каналы температур</li>",
        "Наладка остановилась при записи: канал объёма № 2"},
       {"<li>каналы объёмов</li>", "<li>канал объёма № 1</li>", "<li>перечень каналов объёмов</li>"}},
      {262,
       true,
       {"<li>состав архивной записи</li>", "<li>код конфигурации</li>", "только по документу"},
       {"<li>каналы объёмов</li>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.refused) + (c.documentGone ? ", document gone" : ""));
    TempDir dir;
    const std::filesystem::path scheme = dir / "scheme.json";
    std::filesystem::copy_file(SourcePath("examples/substation.json"), scheme);
    VirtualMeterProfile profile;
    profile.refuse[c.refused] = 2;
    VirtualMeter meter(profile);
    VelmoSystem system(std::make_unique<InMemorySerialPort>(meter));
    system.Log().SetLogFolder(dir.Path());
    system.RunWaits().linkPauses = 0;
    SilentFrontEnd frontEnd;
    system.Run().RunKeepingRecord(RunRequest{scheme, "COM3", "19200", 1}, frontEnd, dir.Path());
    if (c.documentGone) std::filesystem::remove(scheme);
    const std::string page = Page(system.Run().RecordFile());
    const std::string body = Body(page);
    EXPECT_NE(body.find("Наладка не завершена"), std::string::npos);
    EXPECT_NE(page.find("регистр " + std::to_string(c.refused)), std::string::npos);  // in the appendix
    for (const std::string& text : c.present) EXPECT_NE(body.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(body.find(text), std::string::npos) << text;
    // Only Russian words there: no English block names.
    for (const char* english : {"header", "record", "archive", "volume"})
      EXPECT_EQ(body.find(english), std::string::npos) << english;
  }
}

TEST(RunRecordReading, ARecordReadsBackAsWritten) {
  RunRecord record;
  record.program = "velmoconf 1";
  record.started = "2024-01-31T14:05:09";
  record.ended = "2024-01-31T14:05:19";
  record.document = "/схемы/a.json";
  record.documentSha256 = std::string(64, 'a');
  record.port = "COM3";
  record.speed = "19200";
  record.address = 7;
  record.meterType = 307;
  record.meterName = "ВЕЛМО-307";
  record.meterVersion = "2.1";
  record.meterSerial = "A1";
  record.verdict = {RunEnd::Failed, FailureKind::MeterResult, -2, "Запись параметров Тхи: ", {}};
  record.message = "a\rb";
  record.requests.push_back({16, 258, 6, "0F05", 0, "ok", 1, "completed", {}});
  record.requests.push_back({16, 259, 1, "19", 32, "x", 7, "refused", {}});
  const RunRecord read = RecordFromJson(RecordJson(record));
  EXPECT_EQ(RecordJson(read), RecordJson(record));
}

// How a run ended reads back as it was written, a failure without a code as none (null, not the
// 0 that means success); a record of an earlier program, without the members of the kind and
// the step, reads with what its code tells, and its 0 on a failure as no code.
TEST(RunRecordReading, HowTheRunEndedReadsBackFromNewAndEarlierRecords) {
  const std::string head = R"({"started": "x", "port": "p", "document": "d", "meter": {}, "requests": [], )";
  struct Case {
    std::string members;  // how the run ended, as a program wrote it
    RunVerdict verdict;
  };
  const Case cases[] = {
      // Written by this program.
      {R"("outcome": "failed", "result": null, "failure": "document_syntax", "step": "Чтение файла d",
          "line": 3, "column": 13)",
       {RunEnd::Failed, FailureKind::DocumentSyntax, std::nullopt, "Чтение файла d", DocumentPlace{3, 13}}},
      {R"("outcome": "stopped", "declined": true, "result": -15, "step": "Запрос зав. номера")",
       {RunEnd::Declined, FailureKind::None, -15, "Запрос зав. номера", {}}},
      {R"("outcome": "error", "result": null, "failure": "general")",
       {RunEnd::Error, FailureKind::General, std::nullopt, "", {}}},
      // A later program's kind.
      {R"("outcome": "failed", "result": null, "failure": "cosmic_ray")",
       {RunEnd::Failed, FailureKind::Unknown, std::nullopt, "", {}}},
      // Written before the kind was kept: "result" 0 on a failure meant no code.
      {R"("outcome": "completed", "result": 0)", {RunEnd::Completed, FailureKind::None, 0, "", {}}},
      {R"("outcome": "failed", "result": 0)", {RunEnd::Failed, FailureKind::Unknown, std::nullopt, "", {}}},
      {R"("outcome": "error", "result": 0)", {RunEnd::Error, FailureKind::Unknown, std::nullopt, "", {}}},
      {R"("outcome": "failed", "result": -1)", {RunEnd::Failed, FailureKind::MeterResult, -1, "", {}}},
      {R"("outcome": "failed", "result": -4)", {RunEnd::Failed, FailureKind::PortOpen, -4, "", {}}},
      {R"("outcome": "stopped", "result": -15)", {RunEnd::Stopped, FailureKind::None, -15, "", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    const RunRecord read = RecordFromJson(head + c.members + "}");
    EXPECT_EQ(read.verdict, c.verdict);
    // Written again, it reads the same; a failure without a code is written as null.
    const std::string again = RecordJson(read);
    EXPECT_EQ(RecordFromJson(again).verdict, c.verdict);
    EXPECT_EQ(again.find("\"result\": null") != std::string::npos, !c.verdict.result) << again;
  }
  // What a record's end cannot be.
  for (const std::string members : {R"("outcome": "done")", R"("outcome": "failed", "result": "0")",
                                    R"("outcome": "failed", "failure": "general", "line": 0, "column": 1)"}) {
    EXPECT_THROW(RecordFromJson(head + members + "}"), std::runtime_error) << members;
  }
}

TEST(RunRecordReading, WhatIsNotARecordIsRefusedNamingWhy) {
  RunRecord least;
  least.started = "x";
  least.port = "p";
  least.verdict = {RunEnd::Completed, FailureKind::None, 0, {}, {}};
  const std::string good = RecordJson(least);
  struct Case {
    std::string text, says;
  };
  const Case cases[] = {
      {"", "no JSON at line 1"},
      {"<html>", ""},
      {"[1, 2]", "the text is not a JSON object"},
      {"{}", "\"started\" is missing"},
      {R"({"started": 5})", "\"started\" is not a text"},
      {R"({"started": "x", "port": "p", "document": "d", "meter": [], "outcome": "o", "requests": []})",
       "\"meter\" is not an object"},
      {R"({"started": "x", "port": "p", "document": "d", "meter": {}, "outcome": "o", "requests": {}})",
       "\"requests\" is not an array"},
      {R"({"started": "x", "port": "p", "document": "d", "meter": {}, "outcome": "o", "requests": [{}]})",
       "\"requests[0].function\" is missing"},
      {R"({"started": "x", "port": "p", "document": "d", "meter": {"type": 1e99}, "outcome": "o",
          "requests": []})",
       "\"meter.type\" is not an integer"},
  };
  for (const Case& c : cases) {
    try {
      RecordFromJson(c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("not a commissioning record: " + c.says), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
  EXPECT_NO_THROW(RecordFromJson(good));
}

TEST(SeriesSummary, CsvOpensInASpreadsheetAsItIs) {
  struct Case {
    std::string text, field;
  };
  const Case cases[] = {
      {"12345678", "12345678"},
      {"a;b", "\"a;b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=1+2", "'=1+2"},
      {"+7", "'+7"},
      {"-1", "'-1"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"=a;b", "\"'=a;b\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;

  SeriesLine line{"=HYPERLINK(\"x\")", "ВЕЛМО-307",          "17.12.2026 16:50:18", "COM3",
                  "a;b.json",          std::string(64, 'f'), "выполнена",           "r.json"};
  const std::string csv = SummaryCsv({line, line});
  ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  const std::string head =
      "Заводской номер;Тип прибора;Время;Порт;Документ;SHA-256 документа;Результат;Запись о наладке\r\n";
  const std::string row = "\"'=HYPERLINK(\"\"x\"\")\";ВЕЛМО-307;17.12.2026 16:50:18;COM3;\"a;b.json\";" +
                          std::string(64, 'f') + ";выполнена;r.json\r\n";
  EXPECT_EQ(csv.substr(3), head + row + row);
}

TEST(SeriesSummary, ThePageAndTheTableGoBesideTheRecordsNeverOverAnother) {
  TempDir dir;
  const std::filesystem::path scheme = SourcePath("examples/substation.json");
  std::vector<SeriesLine> lines;
  // Meter 1 run twice; meter 2 plugged in again and left alone.
  for (const char* serial : {"1", "2", "1"}) {
    const std::filesystem::path record = RunIntoMeter(scheme, serial, dir);
    lines.push_back(SeriesLineOf(RecordFromJson(ReadFile(record)), record));
  }
  lines.push_back(SkippedMeterLine("2", "COM3", "2026-12-17T16:59:00"));
  EXPECT_EQ(lines[1].serial, "2");
  EXPECT_EQ(lines[1].document, "substation.json");
  EXPECT_EQ(lines[1].result, "выполнена");
  const SummaryFiles first =
      WriteSummaryBeside(lines, "2026-12-17T16:50:18", "2026-12-17T17:00:00", dir.Path());
  const SummaryFiles second =
      WriteSummaryBeside(lines, "2026-12-17T16:50:18", "2026-12-17T17:00:00", dir.Path());
  EXPECT_EQ(first.csv.filename(), "2026-12-17_165018_series.csv");
  EXPECT_EQ(first.html.filename(), "2026-12-17_165018_series.html");
  EXPECT_EQ(second.csv.filename(), "2026-12-17_165018_series_2.csv");
  // A page of the next name there already (a link, say) is left alone: both take the name after.
  WriteFile(dir / "elsewhere.html", "not ours");
  // Where the system has no symbolic links (Wine), a file of that name stands in for it.
  std::error_code noLinks;
  std::filesystem::create_symlink(dir / "elsewhere.html", dir / "2026-12-17_165018_series_3.html", noLinks);
  if (noLinks) WriteFile(dir / "2026-12-17_165018_series_3.html", "not ours either");
  const SummaryFiles third =
      WriteSummaryBeside(lines, "2026-12-17T16:50:18", "2026-12-17T17:00:00", dir.Path());
  EXPECT_EQ(third.csv.filename(), "2026-12-17_165018_series_4.csv");
  EXPECT_EQ(third.html.filename(), "2026-12-17_165018_series_4.html");
  EXPECT_FALSE(std::filesystem::exists(dir / "2026-12-17_165018_series_3.csv"));
  EXPECT_EQ(ReadFile(dir / "elsewhere.html"), "not ours");
  if (noLinks) {
    EXPECT_EQ(ReadFile(dir / "2026-12-17_165018_series_3.html"), "not ours either");
  } else {
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "2026-12-17_165018_series_3.html"));
  }
  const std::string page = ReadFile(first.html);
  // Meters by their serial numbers, runs apart, every run and the meter left alone listed.
  EXPECT_NE(page.find("Приборов: 2, запусков: 3, выполнено: 3, не выполнено: 0, пропущено: 1."),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>4</td><td>2</td>"), std::string::npos);
  EXPECT_NE(page.find("пропущен: уже настроен в этой серии"), std::string::npos);
  EXPECT_NE(page.find("<td>2</td><td>ВЕЛМО-307</td>"), std::string::npos);
}

}  // namespace
}  // namespace velmo::testing
