// velmoconf support: one file with the program, the system, the ports, the window's choices as
// the window reads them back, the newest records and the tail of the day's log; a document by
// name and hash, never by its contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Sha256.h"
#include "document/Json.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Environment.h"
#include "tests/support/Files.h"
#include "tests/support/LargeRecord.h"
#include "tests/support/LocalTime.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {
namespace {

TEST(VelmoconfSupport, OneFileForSupportWithoutTheDocumentsContents) {
  TempDir dir;
  const auto logs = dir / "logs";
  // The window's settings file, with one value damaged: shown as the window would start with it.
  std::filesystem::create_directories(dir / "config" / "Velmo");
  WriteFile(dir / "config" / "Velmo" / "VelmoConfigurator.conf",
            "[General]\naddress=7\nport=/dev/ttyUSB3\nspeed=fast\ndocumentFolder=\"/home/op/схемы\"\n");
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());

  // A document with a text no support file may carry, written into a meter.
  const std::string document = R"({"code": "SUP-1", "rustest": "Проверка", "month_start": 1,
    "arc_record": "C0 01 FF", "discription": "СЕКРЕТ-4242"})";
  WriteFile(dir / "scheme.json", document);
  SimProcess sim({"--serial", "S7654321"});
  ASSERT_FALSE(sim.Path().empty());
  ASSERT_EQ(RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                      logs.string(), (dir / "scheme.json").string()},
                     dir)
                .exit,
            0);
  ASSERT_EQ(RunChild({BinPath("velmoconf"), "find", "--port", sim.Path(), "--speeds", "19200", "--log-dir",
                      logs.string()},
                     dir)
                .exit,
            0);
  // Older records than the five newest are left out.
  for (int i = 0; i < 6; ++i)
    WriteFile(logs / ("2001-01-0" + std::to_string(i + 1) + "_120000_old.json"), "{}");

  const auto out = dir / "support.json";
  const ChildResult r =
      RunChild({BinPath("velmoconf"), "support", "--out", out.string(), "--log-dir", logs.string()}, dir);
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, out.string() + "\n");
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.find("СЕКРЕТ-4242"), std::string::npos);
  const Json support = Json::parse(text);
  EXPECT_EQ(support.at("program").get<std::string>().rfind("velmoconf ", 0), 0u);
  EXPECT_NE(support.at("system").get<std::string>().find("Linux"), std::string::npos);
  EXPECT_TRUE(support.at("ports").is_array());
  const Json& choices = support.at("remembered_choices");
  EXPECT_EQ(choices.at("place"), (dir / "config" / "Velmo" / "VelmoConfigurator.conf").string());
  EXPECT_EQ(choices.at("port"), "/dev/ttyUSB3");
  EXPECT_EQ(choices.at("address"), "7");
  EXPECT_EQ(choices.at("speed"), "19200");
  EXPECT_EQ(choices.at("documentFolder"), "/home/op/схемы");
  // The run's record names the document and its hash; the search's record is there too.
  const Json& records = support.at("records");
  ASSERT_EQ(records.size(), 5u);
  bool runSeen = false, searchSeen = false;
  for (const Json& record : records) {
    const std::string file = record.at("file");
    EXPECT_EQ(file.rfind("2001-01-01", 0), std::string::npos) << file;
    const Json& body = record.at("record");
    if (body.contains("document")) {
      runSeen = true;
      EXPECT_EQ(body.at("document"), (dir / "scheme.json").string());
      EXPECT_EQ(body.at("document_sha256"), Sha256Hex(document));
    }
    searchSeen = searchSeen || file.find("_search") != std::string::npos;
  }
  EXPECT_TRUE(runSeen);
  EXPECT_TRUE(searchSeen);
  const Json& tail = support.at("log").at("tail");
  ASSERT_FALSE(tail.empty());
  EXPECT_NE(tail.back().get<std::string>().find("Поиск прибора завершён: найдено приборов 1"),
            std::string::npos);

  // A file that cannot be written: exit 2.
  EXPECT_EQ(
      RunChild({BinPath("velmoconf"), "support", "--out", (dir / "no-folder" / "s.json").string()}, dir).exit,
      2);
}

// However large the records and the log, the file stays a few megabytes: a record's requests and
// frames are cut to stated sizes with the data the meter got by its length only, and the log's
// tail is read from its end; just after midnight the day before fills what the day has not.
TEST(VelmoconfSupport, BoundedWhateverTheFolderHolds) {
  TempDir dir;
  const auto logs = dir / "logs";
  std::filesystem::create_directories(logs);
  std::string yesterday = "\r\n";
  for (int i = 0; i < 300; ++i) yesterday += "---yesterday " + std::to_string(i) + "\r\n";
  WriteFile(VelmoconfDayLog(logs, 1), yesterday);
  // Six records of several megabytes each.
  for (int i = 0; i < 6; ++i)
    WriteFile(logs / ("2026-01-0" + std::to_string(i + 1) + "_120000_1234567" + std::to_string(i) + ".json"),
              LargeRecord(3000, 400));
  const auto out = dir / "support.json";
  const auto support = [&] {
    std::filesystem::remove(out);
    const ChildResult r =
        RunChild({BinPath("velmoconf"), "support", "--out", out.string(), "--log-dir", logs.string()}, dir);
    EXPECT_EQ(r.exit, 0) << r.err;
    const std::string text = ReadFile(out);
    EXPECT_LT(text.size(), 4u * 1024 * 1024);
    EXPECT_EQ(text.find(LargeRecordData), std::string::npos) << "the document's data";
    return Json::parse(text);
  };

  // The day has begun with two lines: the day before's last ones come first.
  WriteFile(VelmoconfDayLog(logs, 0), "\r\n---today\r\n");
  Json file = support();
  EXPECT_EQ(file["log"]["earlier_file"], VelmoconfDayLog(logs, 1).filename().string());
  Json tail = file["log"]["tail"];
  ASSERT_EQ(tail.size(), 200u);
  EXPECT_EQ(tail[0], "---yesterday 102");
  EXPECT_EQ(tail[197], "---yesterday 299");
  EXPECT_EQ(tail[199], "---today");
  const Json& records = file["records"];
  ASSERT_EQ(records.size(), 5u);
  const Json& newest = records[0]["record"];
  ASSERT_TRUE(newest.is_object()) << records[0].dump().substr(0, 500);
  EXPECT_EQ(newest["message"].get<std::string>().size(),
            std::string(300, 'm').size() + std::string("…").size());
  EXPECT_EQ(newest["requests_left_out"], 3000 - 200);
  ASSERT_EQ(newest["requests"].size(), 200u);
  const Json& request = newest["requests"][0];
  EXPECT_FALSE(request.contains("data"));
  EXPECT_EQ(request["data_bytes"], 400);
  EXPECT_EQ(request["frames"][0]["sent"], "01100800000190…");
  EXPECT_EQ(request["frames"][0]["sent_bytes"], 7 + 400 + 2);
  EXPECT_EQ(request["frames"][0]["received"], "011008000001…");

  // A day's log of more than 16 MB: its last lines all the same.
  std::string big = "\r\n";
  while (big.size() < 17u * 1024 * 1024) big += "---" + std::string(200, 'x') + "\r\n";
  for (int i = 0; i < 5; ++i) big += "---last " + std::to_string(i) + "\r\n";
  WriteFile(VelmoconfDayLog(logs, 0), big);
  file = support();
  EXPECT_FALSE(file["log"].contains("earlier_file"));
  tail = file["log"]["tail"];
  ASSERT_EQ(tail.size(), 200u);
  EXPECT_EQ(tail[199], "---last 4");
  EXPECT_EQ(tail[0], "---" + std::string(200, 'x'));
}

}  // namespace
}  // namespace velmo::testing
