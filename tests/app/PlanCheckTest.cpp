// `velmoconf check` agrees with the run: each faulty document goes through the run (as `plan`
// runs it, against a virtual meter that accepts everything) and through the checker. Whatever the
// run refuses, the checker reports as refused, first at the fault's place (it may find more
// behind it, as a run that went on would); what the run takes, the checker does not call refused.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "common/CodePage.h"
#include "document/DocumentCheck.h"
#include "document/DocumentLoader.h"
#include "document/LenientJson.h"
#include "plan/DryRun.h"

namespace velmo {
namespace {

// Keeps the error notice the plan's run ends with.
class ErrorKeeper : public SilentFrontEnd {
 public:
  void ShowError(const std::string& message) override { error = message; }
  std::string error;
};

Json Typical() {
  return *ParseLenientJson(ReadDocumentFile(VELMO_SOURCE_DIR "/tests/document/data/typical.json"));
}

TEST(PlanAndCheck, AgreeOnEveryFaultyDocument) {
  struct Case {
    const char* name;
    std::function<void(Json&)> fault;
    const char* refusedAt;  // nullptr: the run takes the document
  } cases[] = {
      {"code missing", [](Json& d) { d.erase("code"); }, "code"},
      {"code empty", [](Json& d) { d["code"] = ""; }, "code"},
      {"marker wrong", [](Json& d) { d["rustest"] = "проверка"; }, "rustest"},
      {"arc_record empty", [](Json& d) { d["arc_record"] = " "; }, "arc_record"},
      {"arc_record not hexadecimal", [](Json& d) { d["arc_record"] = "C0 0G"; }, "arc_record"},
      {"arc_obis not hexadecimal", [](Json& d) { d["arc_obis"] = "01 XY"; }, "arc_obis"},
      {"unknown volume kind", [](Json& d) { d["volumes"][0]["param_type"] = "Water_meter"; },
       "volumes[0].param_type"},
      {"description not an object", [](Json& d) { d["temperatures"][1] = 5; }, "temperatures[1]"},
      {"kind missing", [](Json& d) { d["mass"][0].erase("param_type"); }, "mass[0].param_type"},
      {"unknown energy kind", [](Json& d) { d["heats"][0]["param_type"] = "calcX"; }, "heats[0].param_type"},
      {"calc_average of nine digits", [](Json& d) { d["temperatures"][0]["calc_average"] = "00000001A"; },
       "temperatures[0].calc_average"},
      {"calc_average missing", [](Json& d) { d["temperatures"][1].erase("calc_average"); },
       "temperatures[1].calc_average"},
      {"digits too short", [](Json& d) { d["volumes"][2]["num_of_chan"] = "01000"; },
       "volumes[2].num_of_chan"},
      {"digits as a number", [](Json& d) { d["volumes"][3]["num_of_chan"] = 1; }, "volumes[3].num_of_chan"},
      {"slot beyond 15", [](Json& d) { d["volumes"][0]["param_index"] = 16; }, "volumes[0].param_index"},
      {"slot as a text", [](Json& d) { d["volumes"][1]["param_index"] = "-1"; }, "volumes[1].param_index"},
      {"input beyond 5", [](Json& d) { d["volumes"][0]["num_of_chan"] = 6; }, "volumes[0].num_of_chan"},
      {"array as an object",
       [](Json& d) {
         d["pressures"] = Json::object({{"a", d["pressures"][0]}, {"b", {{"param_type", "x"}}}});
       },
       "pressures[1].param_type"},
      {"beyond single precision", [](Json& d) { d["cold_source"]["heat_thi"] = 1e39; }, nullptr},
      {"lower-case archive record", [](Json& d) { d["arc_record"] = "0a 1b"; }, nullptr},
      {"longer digits", [](Json& d) { d["volumes"][2]["num_of_chan"] = "0100000A"; }, nullptr},
      {"hourly kind",
       [](Json& d) {
         d["volumes"][4]["param_type"] = "V_max_h";
         d["volumes"][4]["num_of_chan"] = 1;
       },
       nullptr},
      {"slot as a fraction", [](Json& d) { d["volumes"][4]["param_index"] = 14.6; }, nullptr},
  };
  const auto folder =
      std::filesystem::temp_directory_path() / ("velmo_plan_check_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "scheme.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json document = Typical();
    c.fault(document);
    std::ofstream(file, std::ios::binary) << document.dump(2);

    ErrorKeeper frontEnd;
    bool runRefused = false;
    std::string why;
    try {
      runRefused = DryRunDocument(file, frontEnd).outcome != RunOutcome::Completed;
      why = frontEnd.error;
    } catch (const std::exception& e) {
      runRefused = true;
      why = e.what();
    }
    const std::vector<Violation> violations = CheckDocumentBytes(ReadDocumentFile(file), CodePage::Ansi());
    std::vector<std::string> refused;
    std::string all;
    for (const Violation& v : violations) {
      all += "  " + v.place + ": " + v.problem + "\n";
      if (v.refused) refused.push_back(v.place);
    }
    EXPECT_EQ(runRefused, c.refusedAt != nullptr) << why;
    if (c.refusedAt != nullptr) {
      EXPECT_EQ(refused.empty() ? "(none)" : refused[0], c.refusedAt) << why << "\n" << all;
    } else {
      EXPECT_TRUE(refused.empty()) << all;
    }
  }
  std::filesystem::remove_all(folder);
}

// The plan reads the document once and hands those bytes to the run: the run goes on with them
// even when the file is gone by then; a document that cannot be read plans nothing and is left
// for the run to read and report.
TEST(PlannedRequestCount, ThePlanHandsTheBytesItCountedToTheRun) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("velmo_plan_once_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "minimal.json";
  std::filesystem::copy_file(VELMO_SOURCE_DIR "/examples/minimal.json", file);
  RunRequest request{file, "virtual", "19200", 1};
  PlanRequest(request);
  ASSERT_TRUE(request.documentBytes.has_value());
  EXPECT_EQ(*request.documentBytes, ReadDocumentFile(file));
  EXPECT_GT(request.plannedRequests, 0);
  EXPECT_EQ(request.plannedRequests, PlannedRequestCount(file));
  std::filesystem::remove(file);
  ErrorKeeper frontEnd;
  const DryRunResult run = DryRunDocument(file, frontEnd, nullptr, request.documentBytes);
  EXPECT_EQ(run.outcome, RunOutcome::Completed) << frontEnd.error;
  EXPECT_EQ(static_cast<int>(run.requests.size()), request.plannedRequests);
  RunRequest missing{file, "virtual", "19200", 1};
  PlanRequest(missing);
  EXPECT_FALSE(missing.documentBytes.has_value());
  EXPECT_EQ(missing.plannedRequests, 0);
  std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// The window counts the planned requests before every run, in its own thread: a document that is
// a pipe, a device or far too large must give its answer at once, not freeze the window. Counted
// in a child, which the test can end if it hangs.
TEST(PlannedRequestCount, ADocumentThatIsNoFileCountsNothingAtOnce) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("velmo_plan_hostile_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "pipe.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = folder / "huge.json";
  std::ofstream(huge, std::ios::binary) << "{code: 'x', rustest: 'Проверка'}";
  std::filesystem::resize_file(huge, MaxDocumentBytes + 1);  // sparse: no disk is used
  for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/zero"), huge}) {
    SCOPED_TRACE(file.string());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(PlannedRequestCount(file));
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end) usleep(5000);
    if (std::chrono::steady_clock::now() >= end && waitpid(child, &status, WNOHANG) == 0) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "still counting after 10 s";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace velmo
