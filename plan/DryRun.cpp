/*
 * Runs a document through the real configuration run against a VirtualMeter in memory and turns
 * what the meter received into a plan. StepTagger sits between the run and the caller's front end.
 * It notes how many requests had gone out when each status text was shown, so each request can
 * afterwards be labelled with the step that sent it. PlanRequest and PlannedRequestCount use the
 * dry run only for its count, with a silent front end. PlanText and PlanJson format the labelled
 * requests for people and for tools.
 */
#include "plan/DryRun.h"

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/DocumentLoader.h"
#include "document/Json.h"
#include "plan/BlockNames.h"
#include "plan/VirtualMeter.h"
#include "run/VelmoSystem.h"

namespace velmo {

namespace {

// Passes everything on and notes which request each status text came before.
class StepTagger : public FrontEnd {
 public:
  StepTagger(FrontEnd& inner, const VirtualMeter& meter) : inner_(inner), meter_(meter) {}

  // The request count at the moment of the status is the index of the next request to go out.
  void ShowStatus(const std::string& text) override {
    steps_.emplace_back(meter_.Requests().size(), text);
    inner_.ShowStatus(text);
  }
  void ProcessMessages() override { inner_.ProcessMessages(); }
  void ShowError(const std::string& message) override { inner_.ShowError(message); }
  void ShowFailure(const RunVerdict& verdict, const std::string& message) override {
    inner_.ShowFailure(verdict, message);
  }
  void ShowCompletion(const std::string& message) override { inner_.ShowCompletion(message); }

  // Replays the status texts against request indices: a text noted when n requests had gone out
  // labels request n onward until the next one. With texts A and B noted at 0 and C at 2, requests
  // 0 and 1 get B and request 2 gets C; a text noted after the last request labels none.
  std::vector<PlannedRequest> Requests() const {
    std::vector<PlannedRequest> out;
    std::size_t step = 0;
    std::string current;
    const auto& requests = meter_.Requests();
    for (std::size_t i = 0; i < requests.size(); ++i) {
      while (step < steps_.size() && steps_[step].first <= i) current = steps_[step++].second;
      const VirtualMeter::Request& request = requests[i];
      // Data is kept for writes only, so a read's listing line and JSON object carry no bytes.
      out.push_back({current, request.function, request.reg, request.count,
                     request.function == 16 ? request.data : std::vector<std::uint8_t>{}});
    }
    return out;
  }

 private:
  FrontEnd& inner_;
  const VirtualMeter& meter_;
  std::vector<std::pair<std::size_t, std::string>> steps_;
};

}  // namespace

DryRunResult DryRunDocument(const std::filesystem::path& document, FrontEnd& frontEnd,
                            std::vector<PlannedRequest>* partial, const std::optional<std::string>& bytes) {
  VirtualMeter meter;
  VelmoSystem system(std::make_unique<InMemorySerialPort>(meter));
  // The run writes no log file and waits no link pauses, and the virtual meter answers at once, so
  // the plan costs no line time.
  system.Log().LogToFile = false;
  system.RunWaits().linkPauses = 0;
  StepTagger tagger(frontEnd, meter);
  RunRequest request{document, "virtual", "19200", 1};
  request.documentBytes = bytes;
  DryRunResult result;
  try {
    result.outcome = system.Run().Run(request, tagger);
  } catch (...) {
    // Reached for any exception, not only std::exception: the requests sent before the throw are
    // handed out, then the same exception goes on.
    if (partial != nullptr) *partial = tagger.Requests();
    throw;
  }
  result.requests = tagger.Requests();
  return result;
}

namespace {

int CountPlanned(const std::filesystem::path& document, const std::optional<std::string>& bytes) {
  // Nothing of the dry run is shown: the real run shows it all a moment later.
  SilentFrontEnd silent;
  // Only std::exception is caught and counted as 0; anything else propagates to the caller.
  try {
    return static_cast<int>(DryRunDocument(document, silent, nullptr, bytes).requests.size());
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

int PlannedRequestCount(const std::filesystem::path& document) {
  return CountPlanned(document, std::nullopt);
}

void PlanRequest(RunRequest& request) {
  try {
    // Bytes the caller read already (a series' document) are the ones the run goes on with.
    if (!request.documentBytes) request.documentBytes = ReadDocumentFile(request.document);
  } catch (const std::exception&) {
    // With no bytes kept, the run reads the file itself and reports the failure, and the plan is
    // 0.
    request.documentBytes.reset();
    request.plannedRequests = 0;
    return;
  }
  request.plannedRequests = CountPlanned(request.document, request.documentBytes);
}

std::string PlanText(const std::vector<PlannedRequest>& requests) {
  std::string out;
  std::string step;
  bool first = true;
  // The latest header of each group, to tell a described slot from a free one.
  std::map<std::optional<ChannelGroup>, std::vector<std::uint8_t>> headers;
  for (const PlannedRequest& request : requests) {
    // The first request always opens a step line, even when its step text is empty; later requests
    // open one only when the text changes.
    if (first || request.step != step) {
      step = request.step;
      out += step + "\n";
      first = false;
    }
    const BlockDescription block = DescribeBlock(request.reg);
    std::string name = block.name;
    // A record written before any header of its group makes headers[...] insert an empty vector,
    // so that record tags as free. Only writes of records get a tag; a read of a record shows the
    // plain name.
    if (block.part == BlockDescription::Part::Header) headers[block.group] = request.data;
    if (block.part == BlockDescription::Part::Record && request.function == 16)
      name += ": " + RecordTag(*block.group, block.slot, request.data, headers[block.group]);
    char head[64];
    std::snprintf(head, sizeof head, "  %s %4u x%-3u ", request.function == 3 ? "read " : "write",
                  static_cast<unsigned>(request.reg), static_cast<unsigned>(request.count));
    out += head;
    out += name;
    if (!request.data.empty()) {
      // Names are padded to 44 UTF-16 units so the hex data lines up; a longer name pushes its
      // data right by its excess.
      const std::size_t width = Utf16Length(name);
      if (width < 44) out.append(44 - width, ' ');
      out += " " + HexText(request.data);
    }
    out += "\n";
  }
  return out;
}

std::string PlanJson(const std::vector<PlannedRequest>& requests) {
  // An empty list is written as [] on one line; otherwise every object but the last ends with a
  // comma.
  if (requests.empty()) return "[]\n";
  std::string out = "[\n";
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const PlannedRequest& request = requests[i];
    Json item = Json::object();
    item["fn"] = request.function;
    item["reg"] = request.reg;
    item["count"] = request.count;
    item["data"] = HexText(request.data);
    out += "  " + item.dump() + (i + 1 < requests.size() ? ",\n" : "\n");
  }
  return out + "]\n";
}

}  // namespace velmo
