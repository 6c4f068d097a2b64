// velmoconf for many meters, end to end over pseudo-terminals against velmo-meter-sim: a series
// of three virtual meters on one port ended by Ctrl+C, a meter on each of several ports at once
// with one shared log of whole lines, the summary and the protocol page; the bad input of these
// commands.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/CodePage.h"
#include "common/Sha256.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace velmo::testing {
namespace {

// The example document most tests here run; the document and protocol tests rely on its text
// holding "MIN-1".
const std::string Minimal = SourcePath("examples/minimal.json");

// Splits on '\n' only, so a CR of a CR LF line stays at the line's end, as the log's regex
// expects; a last line without a newline is still kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Lists the folder's entries (not its subfolders') whose file name ends in `end`, sorted so that
// tests can index them in a fixed order whatever order the directory gives.
std::vector<std::filesystem::path> FilesEndingIn(const std::filesystem::path& folder,
                                                 const std::string& end) {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The size check comes first so that `name.size() - end.size()` cannot wrap round for a name
    // shorter than the ending.
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
      out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Counts overlapping matches, because each search resumes one character after the last hit: "aa"
// in "aaaa" counts 3.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The serial numbers in the summary's CSV, in its order.
std::vector<std::string> SummarySerials(const std::filesystem::path& logs) {
  // Exactly one summary CSV is expected; any other count comes back as a single text naming it, so
  // the caller's EXPECT_EQ fails showing the count rather than crashing.
  const std::vector<std::filesystem::path> csv = FilesEndingIn(logs, "_series.csv");
  if (csv.size() != 1) return {"summaries: " + std::to_string(csv.size())};
  std::vector<std::string> serials;
  const std::vector<std::string> lines = Lines(ReadFile(csv[0]));
  for (std::size_t i = 1; i < lines.size(); ++i) serials.push_back(lines[i].substr(0, lines[i].find(';')));
  return serials;
}

TEST(Series, ConfiguresThreeVirtualMetersInARowUntilCtrlC) {
  TempDir dir;
  // The meter goes silent after its run, as when it is unplugged, and the next one answers.
  SimProcess sim({"--serial", "00000001", "--replug-ms", "1500"});
  // An empty path means the simulator did not start, and nothing below could run.
  ASSERT_FALSE(sim.Path().empty());
  int out = -1;
  // The output comes through a pipe so that the test can watch it and send Ctrl+C only after the
  // third meter is done.
  const pid_t pid = SpawnWithPipe({BinPath("velmoconf"), "run", "--series", "--port", sim.Path(), "--speed",
                                   "19200", "--log-dir", (dir / "logs").string(), Minimal},
                                  out);
  ASSERT_GT(pid, 0);
  std::string printed;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  // Reads in 200 ms slices until three completions are printed or 90 seconds pass; the SIGINT
  // follows either way, and the line checks below then show what was missing.
  while (Count(printed, "Операция завершена") < 3 && std::chrono::steady_clock::now() < end)
    printed += ReadAll(out, 200);
  // A series ended by Ctrl+C after configured meters exits 0, unlike a series that configured
  // nothing, which exits 1.
  EXPECT_EQ(EndChild(pid, SIGINT), 0) << printed;
  // The two summary lines are printed after the signal, so the output is read again for up to two
  // seconds.
  printed += ReadAll(out, 2000);
  close(out);

  const std::vector<std::string> lines = Lines(printed);
  // Three completion lines and two summary paths: nothing else may reach the output.
  ASSERT_EQ(lines.size(), 5u) << printed;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(lines[i], sim.Path() + ": 0000000" + std::to_string(i + 1) + ": Операция завершена");
  EXPECT_TRUE(lines[3].starts_with("Summary: ") && lines[3].ends_with("_series.csv")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("Summary: ") && lines[4].ends_with("_series.html")) << lines[4];
  EXPECT_EQ(SummarySerials(dir / "logs"), (std::vector<std::string>{"00000001", "00000002", "00000003"}));
  // One JSON record per configured meter.
  EXPECT_EQ(FilesEndingIn(dir / "logs", ".json").size(), 3u);
  // The probes between the meters leave nothing in the log: one run's lines for each meter.
  const std::string log = CodePage::Ansi().FromBytes(ReadFile(FilesEndingIn(dir / "logs", ".log").at(0)));
  EXPECT_EQ(Count(log, "Запрос зав. номера"), 3u);
  // The port is opened once for the whole series, not once per meter.
  EXPECT_EQ(Count(log, "открытие порта"), 1u);
}

// Waits until the file holds `what` `times` times (a child's output as it goes).
bool WaitFor(const std::filesystem::path& file, const std::string& what, std::size_t times = 1) {
  // Rereads the whole file every 50 ms for up to 60 seconds and returns false rather than
  // asserting, so the caller's EXPECT names what never came.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Count(ReadFile(file), what) < times)
    if (std::chrono::steady_clock::now() > end)
      return false;
    else
      usleep(50000);
  return true;
}

// Like SummarySerials, any count of pages but one comes back as a text naming the count, so that
// the page searches below fail showing it.
std::string SummaryPage(const std::filesystem::path& logs) {
  const std::vector<std::filesystem::path> pages = FilesEndingIn(logs, "_series.html");
  return pages.size() == 1 ? ReadFile(pages[0]) : "(" + std::to_string(pages.size()) + " pages)";
}

// A port the series cannot open is said at once, on the terminal and in the log with why, tried
// again while the series waits, and the summary and the exit status say nothing was configured.
TEST(Series, APortThatDoesNotOpenIsSaidAtOnceAndInTheSummary) {
  TempDir dir;
  const auto logs = dir / "logs";
  // StartChild sends the child's output to child.out and child.err in `dir`, which WaitFor reads
  // while the series runs.
  const pid_t pid = StartChild({BinPath("velmoconf"), "run", "--series", "--port", "/dev/ttyNOPE", "--speed",
                                "19200", "--log-dir", logs.string(), Minimal},
                               dir);
  ASSERT_GT(pid, 0);
  // The notice is the port, "Порт не открыт" and " / " before the reason.
  EXPECT_TRUE(WaitFor(dir / "child.err", "/dev/ttyNOPE: Порт не открыт / "));
  // Gives the series time to try the port again before it is stopped.
  usleep(1500000);  // a second attempt or two
  // Exit 1 because no meter was configured in the series.
  EXPECT_EQ(EndChild(pid, SIGINT), 1);
  EXPECT_EQ(Count(ReadFile(dir / "child.err"), "Порт не открыт"), 1u) << "said once, tried again quietly";
  const std::string log = CodePage::Ansi().FromBytes(ReadFile(FilesEndingIn(logs, ".log").at(0)));
  // The log names the port and speed at the one attempt it records, with its error and its reason
  // once each.
  EXPECT_EQ(Count(log, "открытие порта /dev/ttyNOPE : 19200 : "), 1u) << log;
  EXPECT_EQ(Count(log, "--> ошибка открытия"), 1u) << log;
  EXPECT_EQ(Count(log, "причина: "), 1u) << log;
  const std::string page = SummaryPage(logs);
  // The page's tally counts the unopened port apart from runs and meters.
  EXPECT_NE(page.find("Приборов: 0, запусков: 0, выполнено: 0, не выполнено: 0, портов не открыто: 1"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>/dev/ttyNOPE</td>"), std::string::npos) << page;
  EXPECT_NE(page.find("порт не открыт, ни один прибор не настроен: "), std::string::npos) << page;
}

// A meter the series has configured, plugged in again, is left as it is and says so in the log
// and the summary; on an echoing line the log says the adapter echoes, once, whatever probed first.
TEST(Series, AMeterAgainIsSkippedAndTheEchoIsToldOnce) {
  TempDir dir;
  const auto logs = dir / "logs";
  // --replug-same brings back the same serial after each replug; --echo has the line return each
  // request.
  SimProcess sim({"--serial", "S0000001", "--replug-ms", "1000", "--replug-same", "--echo"});
  ASSERT_FALSE(sim.Path().empty());
  const pid_t pid = StartChild({BinPath("velmoconf"), "run", "--series", "--port", sim.Path(), "--speed",
                                "19200", "--log-dir", logs.string(), Minimal},
                               dir);
  ASSERT_GT(pid, 0);
  // Waits for the skip itself, so the skipped meter is in the log and the summary when the series
  // is stopped.
  EXPECT_TRUE(WaitFor(dir / "child.out", "already configured in this series"));
  EXPECT_EQ(EndChild(pid, SIGINT), 0) << ReadFile(dir / "child.err");
  const std::string log = CodePage::Ansi().FromBytes(ReadFile(FilesEndingIn(logs, ".log").at(0)));
  EXPECT_EQ(Count(log, "адаптер возвращает эхо запроса"), 1u) << log;
  EXPECT_NE(log.find("Прибор зав. № S0000001 уже настроен в этой серии, оставлен без изменений"),
            std::string::npos)
      << log;
  const std::string page = SummaryPage(logs);
  // The meter plugged in again adds to "пропущено" and not to the meters, runs or completions.
  EXPECT_NE(page.find("Приборов: 1, запусков: 1, выполнено: 1, не выполнено: 0, пропущено: 1"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("пропущен: уже настроен в этой серии"), std::string::npos) << page;
}

// The series reads its document once: a change on disk mid-series is said, and every meter gets
// (and every record names by its hash) what the series began with.
TEST(Series, TheDocumentIsTheOneReadAtTheStart) {
  TempDir dir;
  const auto logs = dir / "logs";
  const auto scheme = dir / "scheme.json";
  // Kept so that the hash checked at the end is of the text the series began with.
  const std::string original = ReadFile(Minimal);
  WriteFile(scheme, original);
  SimProcess sim({"--serial", "00000001", "--replug-ms", "1000"});
  ASSERT_FALSE(sim.Path().empty());
  const pid_t pid = StartChild({BinPath("velmoconf"), "run", "--series", "--port", sim.Path(), "--speed",
                                "19200", "--log-dir", logs.string(), scheme.string()},
                               dir);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(WaitFor(dir / "child.out", "Операция завершена"));
  std::string edited = original;
  // "MIN-2" is as long as "MIN-1", so the edit keeps the file's size; a missing "MIN-1" would make
  // replace throw.
  edited.replace(edited.find("MIN-1"), 5, "MIN-2");
  WriteFile(scheme, edited);
  // The second completion comes after the edit, so the second meter was configured after the
  // document changed.
  EXPECT_TRUE(WaitFor(dir / "child.out", "Операция завершена", 2));
  EXPECT_EQ(EndChild(pid, SIGINT), 0);
  EXPECT_NE(ReadFile(dir / "child.err").find("has changed since the batch began"), std::string::npos)
      << ReadFile(dir / "child.err");
  const std::string log = CodePage::Ansi().FromBytes(ReadFile(FilesEndingIn(logs, ".log").at(0)));
  EXPECT_EQ(Count(log, "изменён после начала серии"), 1u) << log;
  const std::vector<std::filesystem::path> records = FilesEndingIn(logs, ".json");
  ASSERT_EQ(records.size(), 2u);
  for (const std::filesystem::path& record : records)
    EXPECT_NE(ReadFile(record).find("\"document_sha256\": \"" + Sha256Hex(original) + "\""),
              std::string::npos);
}

TEST(Series, TheSimulatorIsTheNextMeterAfterEachHangUp) {
  TempDir dir;
  // --next-on-hangup makes the simulator a new meter, with the next serial, once the port is
  // closed.
  SimProcess sim({"--serial", "K1", "--next-on-hangup"});
  ASSERT_FALSE(sim.Path().empty());
  std::vector<std::string> serials;
  for (int i = 0; i < 2; ++i) {
    // Two separate runs without --series, each writing its own record.
    const ChildResult run = RunChild(
        {BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
         (dir / "logs").string(), "--report", (dir / ("r" + std::to_string(i) + ".json")).string(), Minimal},
        dir);
    ASSERT_EQ(run.exit, 0) << run.err;
    const std::string record = ReadFile(dir / ("r" + std::to_string(i) + ".json"));
    // 11 is the length of "\"serial\": \"", so `at` is the first character of the value.
    const std::size_t at = record.find("\"serial\": \"") + 11;
    serials.push_back(record.substr(at, record.find('"', at) - at));
    // Gives the simulator time to see the first run's hang-up before the second run opens the
    // port.
    usleep(100000);  // the simulator sees the hang-up
  }
  EXPECT_EQ(serials, (std::vector<std::string>{"K1", "K2"}));
}

TEST(Batch, AMeterOnEachPortAtOnceWithOneLogOfWholeLines) {
  TempDir dir;
  // Three simulators with distinct serials, each on its own pseudo-terminal.
  SimProcess a({"--serial", "AAAA0001"}), b({"--serial", "BBBB0002"}), c({"--serial", "CCCC0003"});
  ASSERT_FALSE(a.Path().empty() || b.Path().empty() || c.Path().empty());
  const ChildResult run =
      RunChild({BinPath("velmoconf"), "run", "--port", a.Path(), "--port", b.Path(), "--port", c.Path(),
                "--speed", "19200", "--log-dir", (dir / "logs").string(), Minimal},
               dir);
  EXPECT_EQ(run.exit, 0) << run.err;
  // Nothing on stderr: the three runs at once make no warnings or errors.
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  // The ports finish in no fixed order, so the three completion lines are sorted before comparing;
  // the last two lines are the summary paths.
  std::vector<std::string> meters(lines.begin(), lines.begin() + 3);
  std::sort(meters.begin(), meters.end());
  EXPECT_EQ(meters, (std::vector<std::string>{a.Path() + ": AAAA0001: Операция завершена",
                                              b.Path() + ": BBBB0002: Операция завершена",
                                              c.Path() + ": CCCC0003: Операция завершена"}));
  std::vector<std::string> serials = SummarySerials(dir / "logs");
  // The summary's order follows the finishing order too, so it is sorted as well.
  std::sort(serials.begin(), serials.end());
  EXPECT_EQ(serials, (std::vector<std::string>{"AAAA0001", "BBBB0002", "CCCC0003"}));
  EXPECT_EQ(FilesEndingIn(dir / "logs", ".json").size(), 3u);

  // Every line of the shared log is whole and says its port; each port has a whole run's lines.
  const std::string log = CodePage::Ansi().FromBytes(ReadFile(FilesEndingIn(dir / "logs", ".log").at(0)));
  // The log begins with an empty CR LF line; skipping its two bytes leaves the stamped lines only.
  const std::vector<std::string> logLines = Lines(log.substr(2));
  // Group 1 is the port in brackets, group 2 the message; the trailing \r is the CR that Lines
  // leaves.
  const std::regex stamped(R"(---\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3}: \[([^\]]+)\] (.*)\r)");
  std::map<std::string, std::vector<std::string>> byPort;
  for (const std::string& line : logLines) {
    std::smatch m;
    // A line with two ports' writes interleaved fails this whole-line match, so the assertion
    // proves each line was written whole.
    ASSERT_TRUE(std::regex_match(line, m, stamped)) << line;
    byPort[m[1]].push_back(m[2]);
  }
  ASSERT_EQ(byPort.size(), 3u);
  for (const auto& [port, messages] : byPort) {
    // Every port has as many messages as the first port in the map's order, since each ran the
    // same document.
    EXPECT_EQ(messages.size(), byPort.begin()->second.size()) << port;
    EXPECT_TRUE(messages.front().starts_with("Чтение файла ")) << port;
    // Each port's last message is the configuration code, so every port's run reached its end.
    EXPECT_EQ(messages.back(), "Запись кода конфигурации: 00000001") << port;
  }
}

TEST(Batch, BadInputIsRefusedBeforeAnythingIsSent) {
  TempDir dir;
  // The simulator records every request it receives, so an empty record proves nothing reached the
  // port.
  SimProcess sim({"--record", (dir / "sent.jsonl").string()});
  ASSERT_FALSE(sim.Path().empty());
  WriteFile(dir / "notjson.json", "this is not a scheme");
  const std::string logs = (dir / "logs").string();
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  // Exit 2 is for a document or value that cannot be used, 64 for a misuse of the options.
  const Case cases[] = {
      {{"--series", "--port", sim.Path(), (dir / "notjson.json").string()},
       2,
       "The document cannot be used: Ошибка парсинга"},
      {{"--series", "--port", sim.Path(), (dir / "missing.json").string()}, 2, "Не удалось открыть файл"},
      {{"--port", sim.Path(), "--port", sim.Path(), Minimal}, 64, "is named twice"},
      {{"--series", "--port", sim.Path(), "--report", (dir / "r.json").string(), Minimal},
       64,
       "a batch writes one per meter"},
      {{"--series", "--port", sim.Path(), "--speed", "fast", Minimal}, 2, "\"fast\" is not a valid integer"},
  };
  for (const Case& c : cases) {
    // The log folder is given first; each case ends with its document.
    std::vector<std::string> argv = {BinPath("velmoconf"), "run", "--log-dir", logs};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Adds the speed before the last argument, the document, unless the case gives its own:
    // inserting twice at end()-1 leaves "--speed", "19200", document.
    if (std::find(argv.begin(), argv.end(), "--speed") == argv.end()) {
      argv.insert(argv.end() - 1, "--speed");
      argv.insert(argv.end() - 1, "19200");
    }
    const ChildResult run = RunChild(argv, dir, 20000);
    EXPECT_EQ(run.exit, c.exit) << c.says << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // Across all five cases the simulator received nothing.
  EXPECT_EQ(ReadFile(dir / "sent.jsonl"), "");
}

TEST(Protocol, ThePageOfARecordAndWhatIsNotARecord) {
  TempDir dir;
  SimProcess sim({"--serial", "P0000042"});
  ASSERT_FALSE(sim.Path().empty());
  const std::string record = (dir / "r.json").string();
  // A real run writes the record that the protocol command reads.
  ASSERT_EQ(RunChild({BinPath("velmoconf"), "run", "--port", sim.Path(), "--speed", "19200", "--log-dir",
                      (dir / "logs").string(), "--report", record, Minimal},
                     dir)
                .exit,
            0);
  // Without --out the page goes beside the record with .html in place of .json, and its path is
  // the only output.
  ChildResult page = RunChild({BinPath("velmoconf"), "protocol", record}, dir);
  EXPECT_EQ(page.exit, 0) << page.err;
  EXPECT_EQ(page.out, (dir / "r.html").string() + "\n");
  const std::string html = ReadFile(dir / "r.html");
  EXPECT_NE(html.find("P0000042"), std::string::npos);
  EXPECT_NE(html.find("MIN-1"), std::string::npos);

  // --out writes the same page, byte for byte, elsewhere.
  page = RunChild({BinPath("velmoconf"), "protocol", record, "--out", (dir / "p.html").string()}, dir);
  EXPECT_EQ(page.exit, 0) << page.err;
  EXPECT_EQ(ReadFile(dir / "p.html"), html);
  // Customer, site and place in the paper's header, escaped as everything on it; blank without.
  EXPECT_NE(html.find("<tr><th>Заказчик</th><td class=\"fill\"></td></tr>"), std::string::npos);
  // Texts with <, > and & besides guillemets and a no-break space, which pass through unchanged.
  page = RunChild({BinPath("velmoconf"), "protocol", record, "--customer", "ООО «Тепло» <i>", "--site",
                   "Котельная №\u00A01", "--place", "ИТП & подвал"},
                  dir);
  EXPECT_EQ(page.exit, 0) << page.err;
  const std::string party = ReadFile(dir / "r.html");
  for (const char* cell :
       {"<td class=\"fill\">ООО «Тепло» &lt;i&gt;</td>", "<td class=\"fill\">Котельная №\u00A01</td>",
        "<td class=\"fill\">ИТП &amp; подвал</td>"})
    EXPECT_NE(party.find(cell), std::string::npos) << cell;

  // A JSON object without "started", which the protocol command does not take as a record.
  WriteFile(dir / "other.json", R"({"code": "MIN-1"})");
  // How a run ended is one of the record's four words; a page never guesses at another.
  std::string unknownEnd = ReadFile(record);
  const std::string completed = "\"outcome\": \"completed\"";
  ASSERT_NE(unknownEnd.find(completed), std::string::npos);
  // "finished" stands outside the record's set of outcomes, so the page must be refused.
  unknownEnd.replace(unknownEnd.find(completed), completed.size(), "\"outcome\": \"finished\"");
  WriteFile(dir / "unknown-end.json", unknownEnd);
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string says;
  };
  const Case cases[] = {
      {{(dir / "other.json").string()}, 2, "not a commissioning record: \"started\" is missing"},
      {{(dir / "unknown-end.json").string()}, 2, "not a commissioning record: \"outcome\" is not one of"},
      {{(dir / "missing.json").string()}, 2, "Не удалось открыть файл"},
      {{dir.Path().string()}, 2, "не обычный файл"},
      {{record, "--out", record}, 2, "it is the record"},
      {{record, "--out", (dir / "no" / "p.html").string()}, 2, "does not exist"},
      {{}, 64, "record is required"},
      {{record, "--customer"}, 64, "--customer"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {BinPath("velmoconf"), "protocol"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult run = RunChild(argv, dir);
    EXPECT_EQ(run.exit, c.exit) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  // The record is left as it was.
  EXPECT_NE(ReadFile(record).find("\"serial\": \"P0000042\""), std::string::npos);
}

}  // namespace
}  // namespace velmo::testing
