/*
 * Writes a SearchRecord as JSON with nlohmann's ordered_json, which keeps keys in the order they
 * are set, and saves it under a new dated name in the log folder. The head is dumped indented. Its
 * closing brace is then cut and the probes are appended by hand as an array with one compact
 * object per line. Seconds are turned into milliseconds rounded to the microsecond.
 */
#include "finder/SearchRecord.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/LocalTime.h"
#include "platform/WholeFile.h"

namespace velmo {

namespace {

using OrderedJson = nlohmann::ordered_json;

// Rounding is to whole microseconds: 0.0123456789 s → 12345.6789 → 12346 → 12.346 ms.
double Milliseconds(double seconds) { return std::round(seconds * 1e6) / 1e3; }

std::string Dump(const OrderedJson& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

OrderedJson FoundMeterJson(const FoundMeter& m) {
  OrderedJson item = OrderedJson::object();
  item["port"] = m.port;
  item["speed"] = m.speed;
  item["address"] = m.address;
  // A type of -1 leaves the key out entirely.
  if (m.type >= 0) item["type"] = m.type;
  item["name"] = m.name;
  item["version"] = m.version;
  item["serial"] = m.serial;
  item["result"] = m.result;
  item["text"] = m.text;
  return item;
}

std::string SearchRecordJson(const SearchRecord& record) {
  OrderedJson root = OrderedJson::object();
  root["program"] = record.program;
  root["started"] = record.started;
  root["ended"] = record.ended;
  root["ports"] = record.ports;
  root["speeds"] = record.speeds;
  root["addresses"] = record.addresses;
  root["scan_wait_ms"] = record.scanWaitMs;
  // The key appears only when fitted, so records of plain searches lack it.
  if (record.scanWaitFitted) root["scan_wait_fitted"] = true;
  root["outcome"] = record.outcome;
  root["ms"] = Milliseconds(record.seconds);
  OrderedJson meters = OrderedJson::array();
  for (const FoundMeter& m : record.meters) meters.push_back(FoundMeterJson(m));
  root["meters"] = meters;
  OrderedJson problems = OrderedJson::array();
  for (const SearchRecord::PortProblem& p : record.portProblems)
    problems.push_back(OrderedJson{{"port", p.port}, {"speed", p.speed}, {"text", p.text}});
  root["port_problems"] = problems;
  std::string probes;
  for (std::size_t i = 0; i < record.probes.size(); ++i) {
    const SearchRecord::Probe& p = record.probes[i];
    OrderedJson item = OrderedJson::object();
    item["port"] = p.port;
    item["speed"] = p.speed;
    item["address"] = p.address;
    item["result"] = p.result;
    item["text"] = p.text;
    item["answered"] = p.answered;
    item["at_ms"] = Milliseconds(p.at);
    item["ms"] = Milliseconds(p.seconds);
    // An indent of -1 dumps the object on a single line. Only the last probe goes without a
    // trailing comma.
    probes += "    " + Dump(item, -1) + (i + 1 < record.probes.size() ? ",\n" : "\n");
  }
  // The probes one a line, as a run's record keeps its requests: a sweep makes hundreds.
  std::string head = Dump(root, 2);
  // The root always has members, so its indented dump ends in "\n}". Cutting those two characters
  // leaves the last member open, and the probes array follows as its next member.
  head.erase(head.size() - 2);  // "\n}"
  return head + ",\n  \"probes\": [\n" + probes + "  ]\n}\n";
}

std::filesystem::path WriteSearchRecordBeside(const SearchRecord& record,
                                              const std::filesystem::path& logFolder) {
  // When DatedStem gives nothing, the started text itself becomes the stem.
  return WriteWholeFileUnderNewName(logFolder, DatedStem(record.started).value_or(record.started) + "_search",
                                    ".json", SearchRecordJson(record));
}

}  // namespace velmo
