#pragma once
// A configuration run without a meter: the real run over an in-memory port to a virtual meter of
// type 307 that accepts every request, with no pauses and no log file. What the virtual meter
// received is what a run would send to such a meter, in order.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "run/ConfigurationRun.h"
#include "run/FrontEnd.h"

namespace velmo {

struct PlannedRequest {
  std::string step;  // the status text shown when the request went out
  std::uint8_t function = 0;
  std::uint16_t reg = 0;
  std::uint16_t count = 0;
  std::vector<std::uint8_t> data;  // written data; empty for a read
};

struct DryRunResult {
  RunOutcome outcome = RunOutcome::Failed;
  std::vector<PlannedRequest> requests;
};

// Throws what the run throws (an unreadable file, a failed conversion); then `partial`, when
// given, holds the requests sent before. bytes: the document as read already (the file is then
// not read again).
DryRunResult DryRunDocument(const std::filesystem::path& document, FrontEnd& frontEnd,
                            std::vector<PlannedRequest>* partial = nullptr,
                            const std::optional<std::string>& bytes = std::nullopt);

// How many requests a whole run of the document sends: the total of the run's progress. A
// document the run would stop on counts what would go out before the stop; one that cannot be
// read counts 0 (the run itself reports why).
int PlannedRequestCount(const std::filesystem::path& document);
// Reads the request's document once for the plan and the run: the bytes go into the request and
// plannedRequests is their count as above; bytes already in the request are kept and counted. A
// document that cannot be read is left for the run to read and report; its plan is 0.
void PlanRequest(RunRequest& request);

// One line a request, under the step that sent it: function, register, count, block name (for
// a channel record its slot and kind), data in hexadecimal.
std::string PlanText(const std::vector<PlannedRequest>& requests);
// [{"fn": 16, "reg": 258, "count": 6, "data": "0F050F09..."}, ...], one object a line.
std::string PlanJson(const std::vector<PlannedRequest>& requests);

}  // namespace velmo
