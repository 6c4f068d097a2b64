// The configuration run in process, over an in-memory port to a virtual meter: what the operator
// sees, what the log gets, and what reaches the meter, for complete runs and for every way a
// run ends early.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "channels/ChannelSteps.h"
#include "common/CodePage.h"
#include "common/ResultText.h"
#include "common/Unicode.h"
#include "finder/MeterFinder.h"
#include "meter/RegisterMap.h"
#include "modbus/ModbusLink.h"
#include "plan/VirtualMeter.h"
#include "platform/PathText.h"
#include "run/ConfigurationRun.h"
#include "run/RunRecord.h"
#include "run/VelmoSystem.h"
#include "tests/app/TestSupport.h"

namespace velmo::testing {
namespace {

// Sunday 2 March 2025, 14:05:09.
LocalDateTime FixedTime() { return {2025, 3, 2, 14, 5, 9, 7}; }

// Every register of a channel group's writes, header first.
std::set<int> GroupRegisters(int header, int firstRecord, int inputs) {
  std::set<int> regs = {header};
  for (int slot = 0; slot < 16; ++slot) regs.insert(firstRecord + slot);
  if (inputs != 0) regs.insert(inputs);
  return regs;
}
const std::set<int> VolumeRegs = GroupRegisters(512, 513, 785);
const std::set<int> TemperatureRegs = GroupRegisters(768, 769, 786);
const std::set<int> PressureRegs = GroupRegisters(1024, 1025, 787);
const std::set<int> MassRegs = GroupRegisters(544, 545, 0);
const std::set<int> EnergyRegs = GroupRegisters(1280, 1281, 0);
const std::set<int> GeneralRegs = {258, 259, 262, 1537, 98, 535, 536, 1542, 1538};

std::set<int> Union(std::initializer_list<std::set<int>> sets) {
  std::set<int> out;
  for (const auto& s : sets) out.insert(s.begin(), s.end());
  return out;
}

// A small scheme with every general member and no channel arrays.
Json GeneralDocument() {
  return Json::parse(R"({
    "code": "T-1", "code_num": 305419896, "rustest": "Проверка", "month_start": 300,
    "arc_record": "C0 01 C0 FF C0", "pressure_unit": 1, "heat_unit": 2,
    "subsystem_title": {"subsystem1": "Котельная", "subsystem2": "Длинный заголовок", "subsystem3": "Третий"}
  })");
}

class RunTest : public ::testing::Test {
 protected:
  RunTest() : system_(std::make_unique<InMemorySerialPort>(meter_), FixedTime) {
    system_.Log().LogToFile = false;
    system_.Log().AttachView(&view_);
    system_.RunWaits().linkPauses = 0;
  }

  // The scheme goes to the file as Windows-1251, so the marker reads right away.
  RunOutcome RunJson(const Json& document, const std::string& speed = "19200") {
    WriteFile(Scheme(), CodePage::Ansi().ToBytes(document.dump()));
    return RunFile(Scheme(), speed);
  }
  RunOutcome RunFile(const std::filesystem::path& file, const std::string& speed = "19200") {
    return system_.Run().Run(RunRequest{file, "COM3", speed, 1}, frontEnd_);
  }
  std::filesystem::path Scheme() const { return dir_ / "scheme.json"; }
  bool LogHolds(const std::string& message) const {
    return std::find(view_.messages.begin(), view_.messages.end(), message) != view_.messages.end();
  }

  // The registers the meter took a write of.
  std::set<int> Written() const {
    std::set<int> out;
    for (const auto& [reg, data] : meter_.Blocks()) out.insert(reg);
    return out;
  }
  std::vector<int> SentRegisters() const {
    std::vector<int> out;
    for (const auto& request : meter_.Requests()) out.push_back(request.reg);
    return out;
  }
  std::string Block(int reg) const {
    const auto it = meter_.Blocks().find(static_cast<std::uint16_t>(reg));
    return it == meter_.Blocks().end() ? "(not written)" : ToHex(it->second, "");
  }

  VirtualMeter meter_;
  VelmoSystem system_;
  TempDir dir_;
  MessageView view_;
  RecordingFrontEnd frontEnd_;
};

TEST_F(RunTest, GeneralSettingsGoToTheMeterInOrderWithTheirTexts) {
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);

  const std::string reading = "Чтение файла " + Scheme().string();
  EXPECT_EQ(frontEnd_.statuses,
            (std::vector<std::string>{
                reading, "Определение типа прибора", "Запрос версии интерфейса", "Запрос зав. номера",
                "Запись параметров Тхи: ", "Запись начала отчетного месяца: 44",
                "Запись конфигурации архивной записи: ", "Запись даты создания конфигурации",
                "Установка текущих даты и времени", "Установка единиц измерения давления: 1",
                "Установка единиц измерения тепловой энергии: 2", "Установка количества подсистем с ПК: 2",
                "Запись текстового описания подсистем", "Запись кода конфигурации: 12345678"}));
  // The completion notice is not logged; the meter's name, version and serial number are.
  EXPECT_EQ(view_.messages,
            (std::vector<std::string>{
                reading, "Определение типа прибора", "открытие порта COM3 : 19200 : 1 --> успешно",
                "ВЕЛМО-307", "Запрос версии интерфейса", "2.1", "Запрос зав. номера", "12345678",
                "Запись параметров Тхи: ", "Запись начала отчетного месяца: 44",
                "Запись конфигурации архивной записи: C0 01 C0 FF C0", "Запись даты создания конфигурации",
                "Установка текущих даты и времени", "Установка единиц измерения давления: 1",
                "Установка единиц измерения тепловой энергии: 2", "Установка количества подсистем с ПК: 2",
                "Запись текстового описания подсистем", "Запись кода конфигурации: 12345678"}));
  EXPECT_EQ(frontEnd_.completions, std::vector<std::string>{"Операция завершена"});
  EXPECT_TRUE(frontEnd_.errors.empty());

  // No arc_obis: nothing to 260. No channel arrays: no channel group.
  EXPECT_EQ(SentRegisters(),
            (std::vector<int>{1800, 1801, 257, 258, 259, 262, 1537, 98, 535, 536, 1542, 1538, 788}));
  EXPECT_EQ(Block(258), "0F050F090000A0400000A040");  // the defaults without cold_source
  EXPECT_EQ(Block(259), "2C00");                      // 300 cut to 8 bits
  EXPECT_EQ(Block(262), "00C001C0FFC0" + std::string(100, '0'));
  EXPECT_EQ(Block(1537), "0E0203E9");
  EXPECT_EQ(Block(98), "09050E020703E907");
  EXPECT_EQ(Block(535), "0100");
  EXPECT_EQ(Block(536), "0200");
  EXPECT_EQ(Block(1542), "0200");
  // Two subsystems: the third title is not read; the second is cut at its slot's ten bytes.
  EXPECT_EQ(Block(1538),
            "CAEEF2E5EBFCEDE0FF00"
            "C4EBE8EDEDFBE920E7E0" +
                std::string(120, '0'));
  EXPECT_EQ(Block(788), "78563412");
  for (const auto& request : meter_.Requests()) EXPECT_EQ(request.address, 1);
}

// The run writes in the register map's order, which is the order the meter needs: its reads,
// the general blocks, every block of each channel group, the configuration code last; each
// block whole.
TEST_F(RunTest, ACompletedRunGoesThroughTheRegisterMapInItsOrder) {
  ASSERT_EQ(RunFile(SourcePath("examples/substation.json")), RunOutcome::Completed);
  std::vector<std::pair<int, int>> reads, writes, mapWrites;
  for (const auto& request : meter_.Requests())
    (request.function == 16 ? writes : reads).emplace_back(request.reg, request.count);
  std::vector<int> readRegisters, mapReads;
  for (const auto& [reg, count] : reads) readRegisters.push_back(reg);
  for (const RegisterBlock& block : regs::ReadBlocks) mapReads.push_back(block.reg);
  for (const RegisterBlock& block : WrittenBlocks()) mapWrites.emplace_back(block.reg, block.count);
  EXPECT_EQ(readRegisters, mapReads);
  EXPECT_EQ(writes, mapWrites);
}

TEST_F(RunTest, DocumentValuesAreCutToTheirFieldsAndDefaultsApplyOnlyWithoutTheirMember) {
  Json document = GeneralDocument();
  document["cold_source"] = Json::parse(
      R"({"stop_heat_day": 1, "stop_heat_month": 4, "start_heat_day": 40, "start_heat_month": 10, "summer_thi": 2.5})");
  document["code_num"] = -1;
  document["arc_obis"] = "   ";
  std::string sixtyPairs;
  for (int i = 0; i < 60; ++i)
    sixtyPairs += (i ? " " : "") + ToHex(Bytes{static_cast<std::uint8_t>(i + 1)}, "");
  document["arc_record"] = sixtyPairs;
  ASSERT_EQ(RunJson(document), RunOutcome::Completed);

  // A member missing inside cold_source is 0.0, not the default 5.0.
  EXPECT_EQ(Block(258), "0104280A0000204000000000");
  EXPECT_EQ(Block(262).substr(0, 2), "00");
  EXPECT_EQ(FromHex(Block(262)).back(), 55);     // the first 55 pairs; the rest is ignored
  EXPECT_EQ(Block(260), std::string(180, '0'));  // blanks only: 90 zero bytes, written
  EXPECT_EQ(Block(788), "FFFFFFFF");
  EXPECT_EQ(Block(1542), "0000");
  EXPECT_EQ(Block(1538), std::string(160, '0'));  // no subsystem: no title, the block still goes

  const auto& m = view_.messages;
  EXPECT_NE(
      std::find(m.begin(), m.end(),
                "Запись параметров Тхи: {\"stop_heat_day\":1,\"stop_heat_month\":4,\"start_heat_day\":40,"
                "\"start_heat_month\":10,\"summer_thi\":2.5}"),
      m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), "Запись кодов OBIS архивной записи:    "), m.end());
  EXPECT_EQ(frontEnd_.statuses.back(), "Запись кода конфигурации: FFFFFFFF");
}

TEST_F(RunTest, TitlesBeyondTheEighthAndBytesBeyondTheTenthStayOutOfTheBlock) {
  Json document = GeneralDocument();
  document["arc_record"] = "C0 C0 C0 C0 C0 C0 C0 C0 C0 C0 FF";
  Json titles = Json::object();
  for (int n = 1; n <= 10; ++n) titles["subsystem" + std::to_string(n)] = "T" + std::to_string(n);
  titles["subsystem8"] = "Восьмой длинный";
  titles.erase("subsystem5");  // an absent title leaves its slot zero
  document["subsystem_title"] = titles;
  ASSERT_EQ(RunJson(document), RunOutcome::Completed);

  EXPECT_EQ(Block(1542), "0A00");
  const std::string slots = Block(1538);
  ASSERT_EQ(slots.size(), 160u);
  EXPECT_EQ(slots.substr(0, 20), "54310000000000000000");
  EXPECT_EQ(slots.substr(80, 20), std::string(20, '0'));
  EXPECT_EQ(slots.substr(140, 20), "C2EEF1FCECEEE920E4EB");  // "Восьмой дл"
}

TEST_F(RunTest, DeviceAddressComesFromTheRequest) {
  meter_.Profile().address = 7;
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  ASSERT_EQ(system_.Run().Run(RunRequest{Scheme(), "COM3", "19200", 7}, frontEnd_), RunOutcome::Completed);
  for (const auto& request : meter_.Requests()) EXPECT_EQ(request.address, 7);
}

// Every failure the run detects: the notice, then the same text in the log, then the end; and
// exactly what reached the meter before.
struct FailureCase {
  const char* name;
  void (*meter)(VirtualMeterProfile&);
  void (*document)(Json&);
  std::string message;
  std::set<int> written;
  std::string lastStatus;
};

Json AllGroupsEmpty() {
  Json document = GeneralDocument();
  for (const char* group : {"volumes", "temperatures", "pressures", "mass", "heats"})
    document[group] = Json::array();
  return document;
}

void Nothing(VirtualMeterProfile&) {}
void Keep(Json&) {}

class RunFailureTest : public RunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailureTest, EndsWithTheNoticeLoggedAfterItAndWritesOnlyWhatCameBefore) {
  const FailureCase& c = GetParam();
  c.meter(meter_.Profile());
  Json document = AllGroupsEmpty();
  c.document(document);
  std::size_t loggedBeforeNotice = 0;
  struct NoticeWatch : RecordingFrontEnd {
    std::function<void()> onError;
    void ShowError(const std::string& message) override {
      if (onError) onError();
      RecordingFrontEnd::ShowError(message);
    }
  };
  NoticeWatch watch;
  watch.onError = [&] { loggedBeforeNotice = view_.messages.size(); };
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(document.dump()));

  ASSERT_EQ(system_.Run().Run(RunRequest{Scheme(), "COM3", "19200", 1}, watch), RunOutcome::Failed);
  EXPECT_EQ(watch.errors, std::vector<std::string>{c.message});
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_EQ(view_.messages.back(), c.message);
  EXPECT_EQ(loggedBeforeNotice + 1, view_.messages.size());
  EXPECT_TRUE(watch.completions.empty());
  EXPECT_EQ(watch.statuses.back(), c.lastStatus);
  EXPECT_EQ(Written(), c.written);
  EXPECT_FALSE(system_.Run().Running());
}

const std::set<int> None;

INSTANTIATE_TEST_SUITE_P(
    Failures, RunFailureTest,
    ::testing::Values(
        FailureCase{"UnknownMeterType", [](VirtualMeterProfile& p) { p.type = 305; }, Keep,
                    "Неизвестный тип прибора: ID = 305", None, "Определение типа прибора"},
        FailureCase{"NoTypeRegister", [](VirtualMeterProfile& p) { p.typeRegister = false; }, Keep,
                    "Недопустимый прибор \"0\"", None, "Определение типа прибора"},
        FailureCase{"HeatingSeasonRefusedOutsideTestMode", [](VirtualMeterProfile& p) { p.refuse[258] = 4; },
                    Keep, "Переведите прибор в режим \"Тест\" и повторите операцию", None,
                    "Запись параметров Тхи: "},
        FailureCase{"HeatingSeasonRefusedOtherwise", [](VirtualMeterProfile& p) { p.refuse[258] = 3; }, Keep,
                    "Ответ - недопустимое значение", None, "Запись параметров Тхи: "},
        FailureCase{"ReadOnlyLaterIsTheResultText",
                    [](VirtualMeterProfile& p) { p.refuse[535] = 4; },
                    Keep,
                    "Ответ - Только чтение",
                    {258, 259, 262, 1537, 98},
                    "Установка единиц измерения давления: 1"},
        // The count is shown after its write, whatever came of it.
        FailureCase{"SubsystemCountRefused",
                    [](VirtualMeterProfile& p) { p.refuse[1542] = 4; },
                    Keep,
                    "Ответ - Только чтение",
                    {258, 259, 262, 1537, 98, 535, 536},
                    "Установка количества подсистем с ПК: 2"},
        FailureCase{"ArchiveRecordEmpty",
                    Nothing,
                    [](Json& d) { d["arc_record"] = ""; },
                    "Ошибка архивной записи",
                    {258, 259},
                    "Запись конфигурации архивной записи: "},
        FailureCase{"ArchiveRecordSeparatorsOnly",
                    Nothing,
                    [](Json& d) { d["arc_record"] = " , "; },
                    "Ошибка архивной записи",
                    {258, 259},
                    "Запись конфигурации архивной записи: "},
        FailureCase{"ArchiveRecordNotHex",
                    Nothing,
                    [](Json& d) { d["arc_record"] = "C0 A B"; },
                    "Ошибка архивной записи",
                    {258, 259},
                    "Запись конфигурации архивной записи: "},
        FailureCase{"ObisNotHex",
                    Nothing,
                    [](Json& d) { d["arc_obis"] = "0G"; },
                    "Ошибка кодов OBIS архивной записи",
                    {258, 259, 262},
                    "Запись кодов OBIS архивной записи: "},
        FailureCase{"UnknownVolumeKind", Nothing,
                    [](Json& d) {
                      d["volumes"] = Json::parse(R"([{"param_index": 0, "param_type": "Water_meter"}])");
                    },
                    "Неизвестный тип объема: Water_meter", GeneralRegs, "Запись параметров объёмов"},
        FailureCase{"UnknownTemperatureKind", Nothing,
                    [](Json& d) {
                      d["temperatures"] = Json::parse(R"([{"param_index": 0, "param_type": "pt100"}])");
                    },
                    "Неизвестный тип температуры: pt100", Union({GeneralRegs, VolumeRegs}),
                    "Запись параметров температур"},
        FailureCase{
            "UnknownPressureKind", Nothing,
            [](Json& d) { d["pressures"] = Json::parse(R"([{"param_index": 0, "param_type": "4-20ma"}])"); },
            "Неизвестный тип давления: 4-20ma", Union({GeneralRegs, VolumeRegs, TemperatureRegs}),
            "Запись параметров давлений"},
        FailureCase{
            "UnknownMassKind", Nothing,
            [](Json& d) { d["mass"] = Json::parse(R"([{"param_index": 0, "param_type": "calcM"}])"); },
            "Неизвестный тип массы: calcM", Union({GeneralRegs, VolumeRegs, TemperatureRegs, PressureRegs}),
            "Запись параметров масс"},
        FailureCase{"EmptyEnergyKind", Nothing,
                    [](Json& d) { d["heats"] = Json::parse(R"([{"param_index": 0, "param_type": ""}])"); },
                    "Неизвестный тип энергии: ",
                    Union({GeneralRegs, VolumeRegs, TemperatureRegs, PressureRegs, MassRegs}),
                    "Запись параметров энергий"},
        // Record 5 of the pressures refused: the header and records 0 to 4 are in the meter,
        // nothing after them, and nothing of the later groups or the code.
        FailureCase{"PressureRecordRefused", [](VirtualMeterProfile& p) { p.refuse[1030] = 2; }, Keep,
                    "Ответ - неверный регистр",
                    Union({GeneralRegs, VolumeRegs, TemperatureRegs, {1024, 1025, 1026, 1027, 1028, 1029}}),
                    "Запись параметров давлений"},
        FailureCase{"EnergyHeaderRefused", [](VirtualMeterProfile& p) { p.refuse[1280] = 4; }, Keep,
                    "Ответ - Только чтение",
                    Union({GeneralRegs, VolumeRegs, TemperatureRegs, PressureRegs, MassRegs}),
                    "Запись параметров энергий"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The record of a failed run keeps its result code, also where the notice explains the failure
// in its own words, and the meter that was there, also one the run refused.
TEST_F(RunTest, TheRecordOfAFailedRunKeepsItsResultCodeAndTheMeterThatWasThere) {
  struct Case {
    const char* name;
    void (*meter)(VirtualMeterProfile&);
    int result;
    int type;
  };
  const Case cases[] = {
      {"UnknownType", [](VirtualMeterProfile& p) { p.type = 305; }, -100, 305},
      {"NoTypeRegister", [](VirtualMeterProfile& p) { p.typeRegister = false; }, -19, 0},
      {"HeatingSeasonReadOnly", [](VirtualMeterProfile& p) { p.refuse[258] = 4; }, 34, 307},
      {"PressureRecordRefused", [](VirtualMeterProfile& p) { p.refuse[1030] = 2; }, 32, 307},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter_.Profile() = VirtualMeterProfile{};
    c.meter(meter_.Profile());
    ASSERT_EQ(RunJson(AllGroupsEmpty()), RunOutcome::Failed);
    const Json record = Json::parse(RecordJson(system_.Run().LastRecord()));
    EXPECT_EQ(record.at("outcome"), "failed");
    EXPECT_EQ(record.at("result"), c.result);
    EXPECT_EQ(record.at("meter").at("type"), c.type);
  }
}

// What the run was given is in the record even when it fails before the port or the document is
// touched; a document never read has no hash (the hash of nothing would say it was empty).
TEST_F(RunTest, ARunThatEndsEarlyRecordsWhatItWasGivenAndNoHashOfWhatItNeverRead) {
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  for (const auto& [file, speed] :
       {std::pair{Scheme(), std::string("fast")}, std::pair{dir_.Path(), std::string("9600")}}) {
    EXPECT_THROW(system_.Run().Run(RunRequest{file, "COM7", speed, 5}, frontEnd_), std::exception);
    const Json record = Json::parse(RecordJson(system_.Run().LastRecord()));
    EXPECT_EQ(record.at("port"), "COM7");
    EXPECT_EQ(record.at("speed"), speed);
    EXPECT_EQ(record.at("address"), 5);
    EXPECT_EQ(record.at("outcome"), "error");
    EXPECT_EQ(record.contains("document_sha256"), file == Scheme()) << record.dump();
  }
  EXPECT_TRUE(meter_.Requests().empty());
}

TEST_F(RunTest, PressureRefusalStopsTheGroupMidway) {
  meter_.Profile().refuse[1030] = 2;
  ASSERT_EQ(RunJson(AllGroupsEmpty()), RunOutcome::Failed);
  // The refused record was sent once (exception codes end a transaction) and was the last request.
  const std::vector<int> sent = SentRegisters();
  EXPECT_EQ(sent.back(), 1030);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), 1030), 1);
}

// Document faults come before anything is prepared or sent.
struct DocumentFault {
  const char* name;
  std::string bytes;
  std::string message;
};

class DocumentFaultTest : public RunTest, public ::testing::WithParamInterface<DocumentFault> {};

TEST_P(DocumentFaultTest, StopsBeforeTheMeterIsTouched) {
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GetParam().bytes));
  ASSERT_EQ(RunFile(Scheme()), RunOutcome::Failed);
  const std::string reading = "Чтение файла " + Scheme().string();
  EXPECT_EQ(frontEnd_.statuses, std::vector<std::string>{reading});
  EXPECT_EQ(frontEnd_.errors, std::vector<std::string>{GetParam().message});
  EXPECT_EQ(view_.messages, (std::vector<std::string>{reading, GetParam().message}));
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_FALSE(system_.Link().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DocumentFaultTest,
    ::testing::Values(
        DocumentFault{"NotJson", "это не JSON", "Ошибка парсинга"},
        DocumentFault{"ShorterThanFourBytes", "{}", "Ошибка парсинга"},
        DocumentFault{"CodeMissing", R"({"code_num": 1, "rustest": "Проверка"})", "Отсутствует код схемы"},
        DocumentFault{"CodeEmpty", R"({"code": "", "rustest": "Проверка"})", "Отсутствует код схемы"},
        DocumentFault{"MarkerMissing", R"({"code": "T-1", "month_start": 1, "arc_record": "C0 FF"})",
                      "Неверный параметр\r\"rustest\": \"\""},
        DocumentFault{"MarkerWrong", R"({"code": "T-1", "rustest": "Test"})",
                      "Неверный параметр\r\"rustest\": \"Test\""}),
    [](const ::testing::TestParamInfo<DocumentFault>& info) { return info.param.name; });

// Errors the run does not detect itself leave as exceptions for the general error handler:
// no notice, no log line, and nothing of the step's group reaches the meter.
TEST_F(RunTest, ASpeedThatIsNotAWholeInt32IsAGeneralErrorBeforeAnythingIsSent) {
  for (const std::string speed : {"", "abc", "19 200", " 19200", "19200 ", "0x4B00", "2147483648",
                                  "99999999999999999999", "+", "-", "+-5", "-+5", "++5", "-2147483649"}) {
    SCOPED_TRACE("speed \"" + speed + "\"");
    view_.messages.clear();
    WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
    try {
      RunFile(Scheme(), speed);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + speed + "\""), std::string::npos) << e.what();
    }
    EXPECT_EQ(view_.messages.size(), 1u);  // only the file step
    EXPECT_TRUE(meter_.Requests().empty());
    EXPECT_TRUE(frontEnd_.errors.empty());
    EXPECT_FALSE(system_.Run().Running());
  }
  // Within the range, any integer is passed on as it stands.
  ASSERT_EQ(RunJson(GeneralDocument(), "-250000"), RunOutcome::Completed);
  EXPECT_TRUE(LogHolds("открытие порта COM3 : -250000 : 1 --> успешно"));
  ASSERT_EQ(RunJson(GeneralDocument(), "+2147483647"), RunOutcome::Completed);
  EXPECT_TRUE(LogHolds("открытие порта COM3 : 2147483647 : 1 --> успешно"));
}

// The search between two runs talks over a line and to addresses of its own; the second run
// still goes out on the operator's port, speed and address, with the run's waits.
TEST_F(RunTest, ASearchBetweenTwoRunsLeavesTheSecondRunTheOperatorsLine) {
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);
  MeterFinder finder(system_.Log(), system_.Link());
  SearchPlan plan;
  plan.ports = {"COM3"};
  plan.speeds = {9600};
  plan.addresses = {5};
  plan.scanWaitMs = 20;
  ASSERT_EQ(finder.Search(plan), SearchOutcome::NotFound);
  EXPECT_FALSE(system_.Link().IsOpen());

  meter_.ClearRequests();
  view_.messages.clear();
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);
  EXPECT_TRUE(LogHolds("открытие порта COM3 : 19200 : 1 --> успешно"));
  ASSERT_FALSE(meter_.Requests().empty());
  for (const auto& request : meter_.Requests()) EXPECT_EQ(request.address, 1);
  // Seven attempts, as a run has: the search's one attempt stayed with the search.
  EXPECT_EQ(frontEnd_.progress.back().attempts, 7);
}

TEST_F(RunTest, AFailedConversionInAGroupSendsNothingOfThatGroupAndLogsNothing) {
  struct Case {
    const char* group;
    const char* description;
    std::set<int> written;
  };
  const Case cases[] = {
      {"volumes", R"([{"param_index": 0, "param_type": "deltaV", "num_of_chan": "01"}])", GeneralRegs},
      {"temperatures", R"([{"param_index": 0, "param_type": "Pt100", "num_of_chan": 0}])",
       Union({GeneralRegs, VolumeRegs})},
      {"heats", R"([{"param_index": 0, "param_type": "deltaQ", "num_of_chan": "0123G5"}])",
       Union({GeneralRegs, VolumeRegs, TemperatureRegs, PressureRegs, MassRegs})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    VirtualMeter meter;
    VelmoSystem system(std::make_unique<InMemorySerialPort>(meter), FixedTime);
    system.Log().LogToFile = false;
    MessageView view;
    system.Log().AttachView(&view);
    system.RunWaits().linkPauses = 0;
    Json document = AllGroupsEmpty();
    document[c.group] = Json::parse(c.description);
    WriteFile(Scheme(), CodePage::Ansi().ToBytes(document.dump()));
    RecordingFrontEnd frontEnd;
    EXPECT_THROW(system.Run().Run(RunRequest{Scheme(), "COM3", "19200", 1}, frontEnd), ConversionError);
    std::set<int> written;
    for (const auto& [reg, data] : meter.Blocks()) written.insert(reg);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(view.messages.back(), frontEnd.statuses.back());  // the group's status is the last line
    EXPECT_TRUE(frontEnd.errors.empty());
    EXPECT_FALSE(system.Run().Running());
  }
}

TEST_F(RunTest, AnUnreadableFileIsAGeneralError) {
  EXPECT_THROW(RunFile(dir_ / "missing.json"), std::exception);
  EXPECT_EQ(view_.messages, std::vector<std::string>{"Чтение файла " + (dir_ / "missing.json").string()});
  EXPECT_TRUE(meter_.Requests().empty());
}

// The windows keep a record of every run beside the day's log, in a folder made when missing,
// also of a run that leaves with an exception.
TEST_F(RunTest, EveryRunFromAWindowLeavesItsRecordEvenOneThatThrows) {
  const std::filesystem::path folder = dir_ / "Protocols" / "not yet there";
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  EXPECT_EQ(system_.Run().RunKeepingRecord(RunRequest{Scheme(), "COM3", "19200", 1}, frontEnd_, folder),
            RunOutcome::Completed);
  EXPECT_THROW(system_.Run().RunKeepingRecord(RunRequest{dir_ / "missing.json", "COM3", "19200", 1},
                                              frontEnd_, folder),
               std::exception);
  std::multiset<std::string> outcomes;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    outcomes.insert(Json::parse(ReadFile(entry.path())).at("outcome").get<std::string>());
  EXPECT_EQ(outcomes, (std::multiset<std::string>{"completed", "error"}));
}

// A run that could leave no trace does not start: the log's folder or the day's file that cannot
// be written is a general error before anything goes to the meter, in every front end.
TEST_F(RunTest, NoRunStartsWhereItsLogCannotBeWritten) {
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  system_.Log().LogToFile = true;
  std::filesystem::create_directories(dir_ / "dayfile");
  const struct {
    std::filesystem::path folder;
    std::string says;
  } cases[] = {
      {Scheme(), "папка журнала " + Scheme().string()},  // a file where the folder should be
      {dir_ / "dayfile",
       "файл журнала " + (dir_ / "dayfile").string()},  // a folder where the day's file should be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    system_.Log().SetLogFolder(c.folder);
    if (c.folder == dir_ / "dayfile") std::filesystem::create_directories(system_.Log().LogFile());
    try {
      system_.Run().RunKeepingRecord(RunRequest{Scheme(), "COM3", "19200", 1}, frontEnd_, c.folder);
      ADD_FAILURE() << "the run started";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(meter_.Requests().empty());
  EXPECT_TRUE(frontEnd_.statuses.empty());
}

// A record or a log line lost during the run (the folder gone, the disk full) is told in an
// error notice after the run's own, and kept for the caller's exit status.
TEST_F(RunTest, ATraceLostDuringTheRunIsToldInANotice) {
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  const std::filesystem::path folder = dir_ / "logs";
  system_.Log().LogToFile = true;
  system_.Log().SetLogFolder(folder);
  frontEnd_.onProcess = [&] {
    // Once the meter has been identified, the folder turns into a file: nothing more can go in.
    if (frontEnd_.statuses.size() != 2 || std::filesystem::is_regular_file(folder)) return;
    std::filesystem::remove_all(folder);
    WriteFile(folder, "");
  };
  EXPECT_EQ(system_.Run().RunKeepingRecord(RunRequest{Scheme(), "COM3", "19200", 1}, frontEnd_, folder),
            RunOutcome::Completed);
  EXPECT_EQ(frontEnd_.completions, std::vector<std::string>{"Операция завершена"});
  ASSERT_EQ(frontEnd_.errors.size(), 1u);
  const std::string& notice = frontEnd_.errors[0];
  EXPECT_EQ(notice.rfind("Запись о наладке не сохранена: " + PathText(folder / ""), 0), 0u) << notice;
  EXPECT_NE(notice.find("\rЖурнал записан не полностью, первая потерянная строка: " + folder.string()),
            std::string::npos)
      << notice;
  EXPECT_EQ(system_.Run().TraceProblem(), notice);

  // Mended, the next run keeps its trace and says nothing more.
  std::filesystem::remove(folder);
  frontEnd_ = RecordingFrontEnd{};
  EXPECT_EQ(system_.Run().RunKeepingRecord(RunRequest{Scheme(), "COM3", "19200", 1}, frontEnd_, folder),
            RunOutcome::Completed);
  EXPECT_TRUE(frontEnd_.errors.empty());
  EXPECT_TRUE(system_.Run().TraceProblem().empty());
}

// Two runs that end in the same second with the same serial (two ports, two windows) keep two
// whole records in one folder; no part-written file stays behind.
TEST(RunRecordFile, RecordsOfOneSecondNeverReplaceEachOther) {
  TempDir dir;
  RunRecord first, second;
  first.started = second.started = "2025-03-02T14:05:09";
  first.port = "COM3";
  second.port = "COM4";
  const std::filesystem::path a = WriteRecordBeside(first, dir.Path());
  const std::filesystem::path b = WriteRecordBeside(second, dir.Path());
  EXPECT_EQ(a, dir / "2025-03-02_140509_unknown.json");
  EXPECT_EQ(b, dir / "2025-03-02_140509_unknown_2.json");
  EXPECT_EQ(Json::parse(ReadFile(a)).at("port"), "COM3");
  EXPECT_EQ(Json::parse(ReadFile(b)).at("port"), "COM4");
  // A named file is replaced whole.
  ASSERT_TRUE(WriteRecordFile(second, a));
  EXPECT_EQ(Json::parse(ReadFile(a)).at("port"), "COM4");
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
      2);
  EXPECT_TRUE(WriteRecordBeside(first, dir / "missing").empty());
  EXPECT_FALSE(WriteRecordFile(first, dir / "missing" / "r.json"));
}

TEST(RunWithoutAPort, FailsAtIdentificationWithPortNotOpen) {
  VelmoSystem system;  // the platform's serial backend, and no port chosen
  system.Log().LogToFile = false;
  MessageView view;
  system.Log().AttachView(&view);
  TempDir dir;
  WriteFile(dir / "scheme.json", CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  RecordingFrontEnd frontEnd;
  ASSERT_EQ(system.Run().Run(RunRequest{dir / "scheme.json", "", "19200", 1}, frontEnd), RunOutcome::Failed);
  EXPECT_EQ(frontEnd.errors, std::vector<std::string>{"Порт не открыт"});
  EXPECT_EQ(frontEnd.statuses.back(), "Определение типа прибора");
  ASSERT_GE(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[view.messages.size() - 2], "открытие порта  : 19200 : 1 --> ошибка открытия");
  EXPECT_EQ(view.messages.back(), "Порт не открыт");
}

// The in-memory meter behind a port whose write to one register fails with a chosen system error.
class FailingWritePort : public InMemorySerialPort {
 public:
  FailingWritePort(VirtualMeter& meter, int reg, int error)
      : InMemorySerialPort(meter), reg_(reg), error_(error) {}
  bool Write(const std::uint8_t* data, std::size_t length) override {
    if (length >= 4 && (data[2] << 8 | data[3]) == reg_) return false;
    return InMemorySerialPort::Write(data, length);
  }
  SerialFailure LastFailure() const override { return {error_, false}; }

 private:
  int reg_;
  int error_;
};

// System error numbers share their values with the meter's exception codes: EPIPE (32) is the
// meter's 30 + 2, "no type register", and ERANGE (34) its 30 + 4, "read only", which the heating
// season step turns into its "Тест" mode message. A failed write is still a failed write.
TEST(RunWithAFailingPort, SystemErrorsReadAsSystemErrorsNotAsMeterAnswers) {
  struct Case {
    int reg;
    int error;
    const char* lastStatus;
  };
  for (const Case& c :
       {Case{1800, EPIPE, "Определение типа прибора"}, Case{258, ERANGE, "Запись параметров Тхи: "}}) {
    SCOPED_TRACE(c.error);
    VirtualMeter meter;
    VelmoSystem system(std::make_unique<FailingWritePort>(meter, c.reg, c.error), FixedTime);
    system.Log().LogToFile = false;
    MessageView view;
    system.Log().AttachView(&view);
    system.RunWaits().linkPauses = 0;
    TempDir dir;
    WriteFile(dir / "scheme.json", CodePage::Ansi().ToBytes(GeneralDocument().dump()));
    RecordingFrontEnd frontEnd;
    ASSERT_EQ(system.Run().Run(RunRequest{dir / "scheme.json", "COM3", "19200", 1}, frontEnd),
              RunOutcome::Failed);
    const std::string expected = "ошибка " + std::to_string(c.error) + " (" + SystemErrorText(c.error) + ")";
    EXPECT_EQ(frontEnd.errors, std::vector<std::string>{expected});
    EXPECT_EQ(view.messages.back(), expected);
    EXPECT_EQ(frontEnd.statuses.back(), c.lastStatus);
  }
}

// One scheme, four encodings: UTF-8 (the marker tells), Windows-1251, UTF-16LE with and without
// the byte-order mark. The meter gets the same bytes from each.
TEST(RunEncodings, EveryEncodingOfOneSchemeWritesTheSameBytes) {
  std::string utf8 = ReadFile(SourcePath("examples/substation.json"));
  // A serial number is never re-decoded: in UTF-8 mode a Cyrillic one reaches the meter as its
  // UTF-8 bytes, in the others as one byte a letter. Keep this scheme's comparable.
  const std::string cyrillicSerial = "В-31207";
  ASSERT_NE(utf8.find(cyrillicSerial), std::string::npos);
  utf8.replace(utf8.find(cyrillicSerial), cyrillicSerial.size(), "B-31207");
  const std::string utf16 = Utf8ToUtf16Le(utf8);

  const auto blocksOf = [](const std::string& bytes) {
    TempDir dir;
    WriteFile(dir / "scheme.json", bytes);
    VirtualMeter meter;
    VelmoSystem system(std::make_unique<InMemorySerialPort>(meter), FixedTime);
    system.Log().LogToFile = false;
    system.RunWaits().linkPauses = 0;
    RecordingFrontEnd frontEnd;
    EXPECT_EQ(system.Run().Run(RunRequest{dir / "scheme.json", "COM3", "19200", 1}, frontEnd),
              RunOutcome::Completed);
    return meter.Blocks();
  };
  const auto reference = blocksOf(utf8);
  EXPECT_EQ(reference.size(), 10u + 18 + 18 + 18 + 17 + 17 + 1);
  EXPECT_EQ(ToHex(reference.at(1538), "").substr(0, 20), "CEF2EEEFEBE5EDE8E500");  // "Отопление" in 1251
  EXPECT_EQ(blocksOf(CodePage::Ansi().ToBytes(utf8)), reference) << "Windows-1251";
  EXPECT_EQ(blocksOf(utf16), reference) << "UTF-16LE";
  EXPECT_EQ(blocksOf("\xFF\xFE" + utf16), reference) << "UTF-16LE with BOM";
}

TEST_F(RunTest, ASecondRunReusesTheOpenPortAndStartsFromZeroImages) {
  const std::filesystem::path substation = SourcePath("examples/substation.json");
  ASSERT_EQ(RunFile(substation), RunOutcome::Completed);
  const std::size_t firstRequests = meter_.Requests().size();
  ASSERT_EQ(RunJson(Json::parse(R"({"code": "MIN", "code_num": 1, "rustest": "Проверка", "month_start": 1,
                                   "arc_record": "C0 01 FF"})")),
            RunOutcome::Completed);

  const auto opening = [](const std::string& m) { return m.rfind("открытие порта", 0) == 0; };
  EXPECT_EQ(std::count_if(view_.messages.begin(), view_.messages.end(), opening), 1);
  // The second run: no channel group, the defaults of the heating season again, and no title
  // left over from the first run.
  const std::vector<int> sent = SentRegisters();
  const std::vector<int> second(sent.begin() + static_cast<std::ptrdiff_t>(firstRequests), sent.end());
  EXPECT_EQ(second, (std::vector<int>{1800, 1801, 257, 258, 259, 262, 1537, 98, 535, 536, 1542, 1538, 788}));
  EXPECT_EQ(Block(258), "0F050F090000A0400000A040");
  EXPECT_EQ(Block(1538), std::string(160, '0'));
  EXPECT_EQ(Block(262), "00C001FF" + std::string(104, '0'));
}

TEST_F(RunTest, AStartDuringARunIsRefusedAndTheRunGoesOn) {
  WriteFile(Scheme(), CodePage::Ansi().ToBytes(GeneralDocument().dump()));
  std::vector<RunOutcome> nested;
  RecordingFrontEnd second;
  frontEnd_.onProcess = [&] {
    // The operator presses Start while the first run waits on the meter.
    if (frontEnd_.processed == 10) nested.push_back(RunFile(Scheme()));
  };
  // A nested Run with the same front end would recurse into this hook; it is refused first.
  ASSERT_EQ(RunFile(Scheme()), RunOutcome::Completed);
  EXPECT_EQ(nested, std::vector<RunOutcome>{RunOutcome::Busy});
  EXPECT_EQ(meter_.Requests().size(), 13u);  // one run's requests, none of the refused one
  EXPECT_FALSE(system_.Run().Running());

  // A general error leaves the run idle too, so the next Start runs.
  frontEnd_.onProcess = nullptr;
  EXPECT_THROW(RunFile(Scheme(), "fast"), std::exception);
  EXPECT_FALSE(system_.Run().Running());
  EXPECT_EQ(RunFile(Scheme()), RunOutcome::Completed);
}

TEST_F(RunTest, TheLinkPumpsTheFrontEndWhileItWaits) {
  int outside = 0;
  system_.Link().ProcessMessages = [&] { ++outside; };
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);
  // Once a status text and at least once for every transaction; the window's own pump is
  // back in place afterwards.
  EXPECT_GT(frontEnd_.processed, static_cast<int>(frontEnd_.statuses.size() + meter_.Requests().size()));
  EXPECT_EQ(outside, 0);
  system_.Link().ProcessMessages();
  EXPECT_EQ(outside, 1);
}

// Whatever the caller had attached to the link is its own again after a run, however the run
// ended: the run borrows the hooks, it does not clear them.
TEST_F(RunTest, TheCallersLinkHooksAreBackAfterEveryRun) {
  int pumped = 0, asked = 0, started = 0, ended = 0;
  ModbusLink& link = system_.Link();
  link.ProcessMessages = [&] { ++pumped; };
  link.StopRequested = [&] { return ++asked < 0; };
  link.AttemptStarting = [&](int) { ++started; };
  link.RequestEnded = [&](std::span<const std::uint8_t>, ResultCode, int) { ++ended; };
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);
  EXPECT_THROW(RunFile(dir_ / "missing.json"), std::exception);
  EXPECT_EQ(pumped + asked + started + ended, 0);
  ASSERT_TRUE(link.ProcessMessages && link.StopRequested && link.AttemptStarting && link.RequestEnded);
  link.ProcessMessages();
  link.StopRequested();
  link.AttemptStarting(1);
  link.RequestEnded({}, 0, 1);
  EXPECT_EQ(std::vector<int>({pumped, asked, started, ended}), std::vector<int>({1, 1, 1, 1}));
}

// Control characters that a document carries in its texts, or that come with its file's name, the
// port's name or the meter's serial number, never reach the log, the status line, the notice or a
// terminal as they are: they cannot forge log lines, make the log binary or clear the operator's
// screen. The notice's own line break stays.
TEST_F(RunTest, ControlCharactersOfADocumentAreShownEscaped) {
  using namespace std::string_literals;
  const std::string hostile =
      "x\n---01-01-2024 00:00:00.000: подделка\0\x1b[2J\xC2\x9B"
      "2J"s;
  const std::string hostileName =
      "x\n---01-01-2024 00:00:00.000: подделка\x1b[2J\xC2\x9B"
      "2J.json";
  struct Case {
    const char* name;
    std::function<void(Json&)> fault;
    std::string shown;  // where the escaped text is expected
    // The texts from outside the document; the file is not written when `missing`.
    std::function<void(RunRequest&, VirtualMeterProfile&)> outside = nullptr;
    bool missing = false;
  } cases[] = {
      {"rustest", [&](Json& d) { d["rustest"] = hostile; }, "Неверный параметр\r\"rustest\": \"x\\n---01"},
      {"arc_record", [&](Json& d) { d["arc_record"] = "C0 " + hostile; },
       "Запись конфигурации архивной записи: C0 x\\n---01"},
      {"arc_obis", [&](Json& d) { d["arc_obis"] = "01 " + hostile; },
       "Запись кодов OBIS архивной записи: 01 x\\n"},
      {"cold_source",
       [&](Json& d) {
         d["cold_source"] = {{"heat_thi", 1}, {hostile, hostile}};
       },
       "\\u009b2J"},
      {"kind",
       [&](Json& d) {
         d["volumes"] = Json::array({{{"param_index", 0}, {"param_type", hostile}}});
       },
       "Неизвестный тип объема: x\\n---01-01-2024 00:00:00.000: подделка\\u0000\\u001b[2J\\u009b2J"},
      {"calc_average",
       [&](Json& d) {
         d["temperatures"] =
             Json::array({{{"param_index", 0}, {"param_type", "Pt100"}, {"calc_average", hostile}}});
       },
       "calc_average \"x\\n---01"},
      {"num_of_chan",
       [&](Json& d) {
         d["mass"] = Json::array({{{"param_index", 0}, {"param_type", "calcG"}, {"num_of_chan", hostile}}});
       },
       "num_of_chan \"x\\n---01"},
#ifndef _WIN32  // Windows allows no control character in a file's name
      {"file name", [](Json&) {}, "x\\n---01-01-2024 00:00:00.000: подделка\\u001b[2J\\u009b2J.json",
       [&](RunRequest& r, VirtualMeterProfile&) { r.document = dir_.Path() / PathFromText(hostileName); }},
#endif
      {"missing file", [](Json&) {}, "\\u009b2J.json.missing\": ",
       [&](RunRequest& r, VirtualMeterProfile&) {
         r.document = dir_.Path() / PathFromText(hostileName + ".missing");
       },
       true},
      {"port name", [](Json&) {},
       "открытие порта COM3x\\n---01-01-2024 00:00:00.000: подделка\\u0000\\u001b[2J",
       [&](RunRequest& r, VirtualMeterProfile&) { r.portName = "COM3" + hostile; }},
      {"serial number", [](Json&) {}, "1\\r\\n\\u001b[2J\\u0000",  // all eight bytes, the padding too
       [&](RunRequest&, VirtualMeterProfile& p) { p.serial = "1\r\n\x1b[2J"; }},
  };
  // C0 controls but the notice's CR, DEL, and the C1 controls in UTF-8.
  const auto clean = [](const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if ((c < 0x20 && c != '\r') || c == 0x7F) return false;
      if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
    }
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMeter meter;
    VelmoSystem system(std::make_unique<InMemorySerialPort>(meter), FixedTime);
    system.Log().SetLogFolder(dir_ / c.name);
    MessageView view;
    system.Log().AttachView(&view);
    system.RunWaits().linkPauses = 0;
    Json document = GeneralDocument();
    c.fault(document);
    RunRequest request{Scheme(), "COM3", "19200", 1};
    if (c.outside) c.outside(request, meter.Profile());
    // ASCII with escapes: the code page could not carry the C1 control.
    if (!c.missing) WriteFile(request.document, document.dump(-1, ' ', true));
    RecordingFrontEnd frontEnd;
    std::vector<std::string> texts;
    try {
      system.Run().Run(request, frontEnd);
    } catch (const std::exception& e) {
      texts.push_back(e.what());  // the general error handler shows it
    }
    texts.insert(texts.end(), view.lines.begin(), view.lines.end());
    texts.insert(texts.end(), frontEnd.statuses.begin(), frontEnd.statuses.end());
    texts.insert(texts.end(), frontEnd.errors.begin(), frontEnd.errors.end());
    bool shown = false;
    for (const std::string& text : texts) {
      EXPECT_TRUE(clean(text)) << text;
      shown = shown || text.find(c.shown) != std::string::npos;
    }
    EXPECT_TRUE(shown) << c.shown;

    // The day's file: an empty first line, then one time-stamped line per entry (the rustest
    // notice keeps its own CR inside its line).
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / c.name)) {
      const std::string file = ReadFile(entry.path());
      for (std::size_t at = 0, end; at < file.size(); at = end + 2) {
        end = file.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(file.substr(at, end - at));
      }
    }
    ASSERT_EQ(lines.size(), view.lines.size() + 1);
    EXPECT_EQ(lines[0], "");
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind("---", 0), 0u) << lines[i];
      EXPECT_TRUE(clean(lines[i])) << lines[i];
    }
  }
}

// The record keeps every attempt of every request as the line saw it: the bytes that went out and
// came back (upper-case hex), when (milliseconds from the start of the run), and how each attempt
// ended. A failed run's record shows exactly what the line did.
std::vector<Json> RecordedAttempts(const RunRecord& record) {
  std::vector<Json> out;
  const Json json = Json::parse(RecordJson(record));
  for (const Json& request : json.at("requests")) {
    EXPECT_EQ(request.at("frames").size(), request.at("attempts").get<std::size_t>()) << request.dump();
    for (const Json& frame : request.at("frames")) out.push_back(frame);
  }
  return out;
}

// Every attempt is one request the meter received, with the reply it sent, in order; the times
// run forward.
void ExpectTheLine(const std::vector<Json>& attempts, const std::vector<VirtualMeter::Request>& received) {
  ASSERT_EQ(attempts.size(), received.size());
  double last = 0;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    SCOPED_TRACE(attempts[i].dump());
    EXPECT_EQ(attempts[i].at("sent"), ToHex(received[i].frame, ""));
    EXPECT_EQ(attempts[i].at("received"), ToHex(received[i].reply, ""));
    const double sent = attempts[i].at("sent_ms"), ended = attempts[i].at("ended_ms");
    EXPECT_LE(last, sent);
    EXPECT_LE(sent, ended);
    EXPECT_EQ(attempts[i].contains("received_ms"), !received[i].reply.empty());
    if (attempts[i].contains("received_ms")) {
      EXPECT_LE(sent, attempts[i].at("received_ms").get<double>());
      EXPECT_LE(attempts[i].at("received_ms").get<double>(), ended);
    }
    last = ended;
  }
}

TEST_F(RunTest, TheRecordKeepsEveryAttemptOfACompletedRun) {
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);
  const std::vector<Json> attempts = RecordedAttempts(system_.Run().LastRecord());
  ExpectTheLine(attempts, meter_.Requests());
  // Read back, the record says the same, its frames included.
  const std::string written = RecordJson(system_.Run().LastRecord());
  EXPECT_EQ(RecordJson(RecordFromJson(written)), written);
  for (const Json& attempt : attempts) {
    EXPECT_EQ(attempt.at("attempt"), 1);
    EXPECT_EQ(attempt.at("result"), 0);
    EXPECT_EQ(attempt.at("outcome"), "completed");
    EXPECT_FALSE(attempt.contains("echo"));
    EXPECT_FALSE(attempt.contains("drained"));
  }
}

TEST_F(RunTest, TheRecordKeepsTheGarbledReplyAndTheRetry) {
  meter_.Profile().badCrc = 1;
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Completed);
  const std::vector<Json> attempts = RecordedAttempts(system_.Run().LastRecord());
  ExpectTheLine(attempts, meter_.Requests());
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].at("sent"), "01030708000104BC");
  EXPECT_NE(attempts[0].at("received"),
            "0103023301"
            "6D74");
  EXPECT_EQ(attempts[0].at("result"), -2);
  EXPECT_EQ(attempts[0].at("outcome"), "failed");
  EXPECT_EQ(attempts[1].at("attempt"), 2);
  EXPECT_EQ(attempts[1].at("sent"), "01030708000104BC");
  EXPECT_EQ(attempts[1].at("outcome"), "completed");
}

TEST_F(RunTest, TheRecordOfASilentMeterShowsEveryAttemptUnanswered) {
  meter_.Profile().silent = true;
  system_.RunWaits().firstByteTimeout = 20;
  ASSERT_EQ(RunJson(GeneralDocument()), RunOutcome::Failed);
  const RunRecord& record = system_.Run().LastRecord();
  ASSERT_EQ(record.requests.size(), 1u);
  const std::vector<Json> attempts = RecordedAttempts(record);
  ExpectTheLine(attempts, meter_.Requests());
  ASSERT_EQ(attempts.size(), 7u);
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    EXPECT_EQ(attempts[i].at("attempt"), i + 1);
    EXPECT_EQ(attempts[i].at("sent"), "01030708000104BC");
    EXPECT_EQ(attempts[i].at("received"), "");
    EXPECT_EQ(attempts[i].at("result"), -1);
    EXPECT_EQ(attempts[i].at("outcome"), "silent");
    // Each waited out its time-out.
    EXPECT_GE(attempts[i].at("ended_ms").get<double>() - attempts[i].at("sent_ms").get<double>(), 19.9);
  }
}

// Progress counts requests against the plan's total, and shows the attempts of a retried one.
TEST_F(RunTest, ProgressCountsEveryRequestAndEveryRetry) {
  const std::vector<ExpectedRequest> plan = LoadExpected("tests/app/fixtures/substation.expected");
  meter_.Profile().silentFirst = 1;  // the first request goes out twice
  system_.RunWaits().firstByteTimeout = 50;
  RunRequest request{SourcePath("examples/substation.json"), "COM3", "19200", 1};
  request.plannedRequests = static_cast<int>(plan.size());
  ASSERT_EQ(system_.Run().Run(request, frontEnd_), RunOutcome::Completed);

  const int total = static_cast<int>(plan.size());
  ASSERT_EQ(frontEnd_.progress.size(), plan.size() + 1);
  EXPECT_EQ(frontEnd_.progress[0].request, 1);
  EXPECT_EQ(frontEnd_.progress[1].request, 1);
  EXPECT_EQ(frontEnd_.progress[1].attempt, 2);
  EXPECT_EQ(frontEnd_.progress[1].attempts, 7);
  for (std::size_t i = 2; i < frontEnd_.progress.size(); ++i) {
    EXPECT_EQ(frontEnd_.progress[i].request, static_cast<int>(i));
    EXPECT_EQ(frontEnd_.progress[i].attempt, 1);
  }
  EXPECT_EQ(frontEnd_.progress.back().request, total);
  EXPECT_EQ(frontEnd_.progress.back().total, total);

  // Without a plan the count still runs, with no total.
  frontEnd_.progress.clear();
  request.plannedRequests = 0;
  ASSERT_EQ(system_.Run().Run(request, frontEnd_), RunOutcome::Completed);
  EXPECT_EQ(frontEnd_.progress.back().request, total);
  EXPECT_EQ(frontEnd_.progress.back().total, 0);
}

// A verdict as a line a failed expectation can show.
std::string Described(const RunVerdict& v) {
  return std::string(RecordOutcomeWord(v.end)) + (v.end == RunEnd::Declined ? " (declined)" : "") + " / " +
         std::string(FailureWord(v.failure)) + " / " + (v.result ? std::to_string(*v.result) : "no code") +
         " / " + v.step + " / " +
         (v.place ? std::to_string(v.place->line) + ":" + std::to_string(v.place->column) : "-");
}

// However a run ends, its record and the notice's front end get the same value: the end, the
// kind of a failure, its code (none where it has none, never a 0 that reads as success), the
// step, and where the document's syntax broke. The record's JSON says as much to a script.
TEST_F(RunTest, EveryEndIsOneValueInTheRecordAndTheNotice) {
  struct Watch : RecordingFrontEnd {
    std::vector<RunVerdict> verdicts;
    bool accept = true;
    void ShowFailure(const RunVerdict& verdict, const std::string& message) override {
      verdicts.push_back(verdict);
      RecordingFrontEnd::ShowFailure(verdict, message);
    }
    bool MeterAccepted(const std::string&) override { return accept; }
  };
  const auto ansi = [](const Json& document) { return CodePage::Ansi().ToBytes(document.dump()); };
  const auto with = [&](const char* member, const char* value) {
    Json document = AllGroupsEmpty();
    document[member] = Json::parse(value);
    return ansi(document);
  };
  Json noCode = GeneralDocument();
  noCode.erase("code");
  const std::string reading = "Чтение файла " + Scheme().string();
  const std::string general = ansi(GeneralDocument());
  constexpr RunOutcome Throws = RunOutcome::Busy;  // Run leaves with an exception
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(VirtualMeterProfile&, Watch&)> set;
    std::string speed;
    RunOutcome outcome;
    RunVerdict verdict;
    const char* failure;  // the record's "failure"; nullptr: none
  };
  const auto none = [](VirtualMeterProfile&, Watch&) {};
  const Case cases[] = {
      {"completed",
       general,
       none,
       "19200",
       RunOutcome::Completed,
       {RunEnd::Completed, FailureKind::None, 0, "", {}},
       nullptr},
      {"not JSON",
       "{\n  \"code\": 1,\n  \"rustest\" 5\n}",
       none,
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed, FailureKind::DocumentSyntax, std::nullopt, reading, DocumentPlace{3, 13}},
       "document_syntax"},
      {"shorter than four bytes",
       "{}",
       none,
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed, FailureKind::DocumentSyntax, std::nullopt, reading, {}},
       "document_syntax"},
      {"no code",
       ansi(noCode),
       none,
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed, FailureKind::DocumentContent, std::nullopt, reading, {}},
       "document_content"},
      {"archive record",
       with("arc_record", "\"\""),
       none,
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed,
        FailureKind::DocumentContent,
        std::nullopt,
        "Запись конфигурации архивной записи: ",
        {}},
       "document_content"},
      {"unknown kind",
       with("volumes", R"([{"param_index": 0, "param_type": "Water_meter"}])"),
       none,
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed, FailureKind::DocumentContent, std::nullopt, "Запись параметров объёмов", {}},
       "document_content"},
      {"conversion",
       with("volumes", R"([{"param_index": 0, "param_type": "deltaV", "num_of_chan": "01"}])"),
       none,
       "19200",
       Throws,
       {RunEnd::Error, FailureKind::DocumentContent, std::nullopt, "Запись параметров объёмов", {}},
       "document_content"},
      {"speed",
       general,
       none,
       "fast",
       Throws,
       {RunEnd::Error, FailureKind::General, std::nullopt, reading, {}},
       "general"},
      {"unknown meter",
       general,
       [](VirtualMeterProfile& p, Watch&) { p.type = 305; },
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed, FailureKind::MeterResult, -100, "Определение типа прибора", {}},
       "meter_result"},
      {"refused",
       general,
       [](VirtualMeterProfile& p, Watch&) { p.refuse[258] = 3; },
       "19200",
       RunOutcome::Failed,
       {RunEnd::Failed, FailureKind::MeterResult, 33, "Запись параметров Тхи: ", {}},
       "meter_result"},
      {"stopped",
       general,
       [](VirtualMeterProfile&, Watch& w) {
         w.stopWhen = [&w] { return w.statuses.back() == "Запрос зав. номера"; };
       },
       "19200",
       RunOutcome::Stopped,
       {RunEnd::Stopped, FailureKind::None, -15, "Запрос версии интерфейса", {}},
       nullptr},
      {"declined",
       general,
       [](VirtualMeterProfile&, Watch& w) { w.accept = false; },
       "19200",
       RunOutcome::Stopped,
       {RunEnd::Declined, FailureKind::None, -15, "Запрос зав. номера", {}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meter_.Profile() = VirtualMeterProfile{};
    Watch watch;
    c.set(meter_.Profile(), watch);
    WriteFile(Scheme(), c.bytes);
    const RunRequest request{Scheme(), "COM3", c.speed, 1};
    if (c.outcome == Throws)
      EXPECT_THROW(system_.Run().Run(request, watch), std::exception);
    else
      EXPECT_EQ(system_.Run().Run(request, watch), c.outcome);
    const RunRecord& record = system_.Run().LastRecord();
    EXPECT_EQ(Described(record.verdict), Described(c.verdict));
    // The notice's value is the record's; an error is the general handler's, with no notice.
    const std::vector<RunVerdict> shown = c.verdict.end == RunEnd::Completed || c.verdict.end == RunEnd::Error
                                              ? std::vector<RunVerdict>{}
                                              : std::vector{c.verdict};
    EXPECT_EQ(watch.verdicts, shown);

    const std::string text = RecordJson(record);
    const Json json = Json::parse(text);
    if (c.verdict.result)
      EXPECT_EQ(json.at("result"), *c.verdict.result);
    else
      EXPECT_TRUE(json.at("result").is_null()) << json.at("result");
    EXPECT_EQ(json.contains("failure") ? json.at("failure").get<std::string>() : "",
              c.failure ? c.failure : "");
    EXPECT_EQ(json.value("declined", false), c.verdict.end == RunEnd::Declined);
    EXPECT_EQ(RecordFromJson(text).verdict, record.verdict);
  }
}

// A stop asked for in the middle of a channel group: the group's requests so far are sent whole,
// nothing more goes out, and the notice and the log say what was done last.
TEST_F(RunTest, AStopEndsTheRunBetweenRequestsWithTheLastCompletedStep) {
  std::size_t stopAfter = 0;
  frontEnd_.stopWhen = [&] {
    if (frontEnd_.statuses.back() != "Запись параметров температур") return false;
    if (stopAfter == 0) stopAfter = meter_.Requests().size() + 3;
    return meter_.Requests().size() >= stopAfter;
  };
  EXPECT_EQ(RunFile(SourcePath("examples/substation.json")), RunOutcome::Stopped);
  const std::string notice = "Операция прервана\rПоследний выполненный шаг: Запись параметров объёмов";
  EXPECT_EQ(frontEnd_.errors, std::vector<std::string>{notice});
  EXPECT_TRUE(frontEnd_.completions.empty());
  EXPECT_EQ(view_.messages.back(), notice);
  EXPECT_EQ(frontEnd_.statuses.back(), "Запись параметров температур");
  const std::vector<int> sent = SentRegisters();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(std::vector<int>(sent.end() - 3, sent.end()), (std::vector<int>{768, 769, 770}));
  for (const auto& request : meter_.Requests()) EXPECT_FALSE(request.reply.empty());

  // The next run starts afresh.
  frontEnd_.stopWhen = nullptr;
  EXPECT_EQ(RunFile(SourcePath("examples/substation.json")), RunOutcome::Completed);
}

}  // namespace
}  // namespace velmo::testing
