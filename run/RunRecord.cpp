/*
 * Turns a RunRecord into the JSON text of a commissioning record, reads such text back, and places
 * and writes record files. RecordJson builds an ordered object of the run's facts and then adds
 * the requests, one compact line each, by hand. RecordFromJson parses leniently and checks every
 * member it reads through Member, so each error names its path, such as
 * "requests[2].frames[0].sent". Both writers serialize through RecordJson, and WriteRecordBeside
 * takes its name from RecordFileBeside.
 */
#include "run/RunRecord.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/ResultText.h"
#include "common/Unicode.h"
#include "document/LenientJson.h"
#include "platform/LocalTime.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"

namespace velmo {

bool WriteRecordFile(const RunRecord& record, const std::filesystem::path& file) {
  // Every outcome other than Written, a failure included, comes back as false.
  return WriteWholeFile(file, RecordJson(record), true) == WholeFileOutcome::Written;
}

std::filesystem::path WriteRecordBeside(const RunRecord& record, const std::filesystem::path& logFolder) {
  const std::filesystem::path first = RecordFileBeside(record, logFolder);
  // The stem and the extension are passed separately, so the writer can fit a distinguishing
  // suffix between them when the planned name is taken.
  return WriteWholeFileUnderNewName(logFolder, PathText(first.stem()), ".json", RecordJson(record));
}

std::filesystem::path RecordFileBeside(const RunRecord& record, const std::filesystem::path& logFolder) {
  // The serial comes from the meter: it must not choose where the file goes.
  std::string serial;
  // Each byte is judged alone, so a two-byte UTF-8 letter becomes "__". The < 0x80 test keeps a
  // locale's isalnum from passing bytes above ASCII. "AB 12/3" becomes "AB_12_3", and "_" stays
  // "_" through the replacement.
  for (char c : record.meterSerial)
    serial +=
        (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) || c == '-'
            ? c
            : '_';
  // A meter never identified has no serial, and this keeps the name from ending in "_.json".
  if (serial.empty()) serial = "unknown";
  // When DatedStem cannot read `started`, the raw text is used as the stem.
  return logFolder /
         PathFromText(DatedStem(record.started).value_or(record.started) + "_" + serial + ".json");
}

namespace {

// A tenth of a millisecond tells the bytes of a fast line apart; finer would be noise.
double Milliseconds(double ms) { return std::round(ms * 10) / 10; }

}  // namespace

std::string RecordJson(const RunRecord& record) {
  nlohmann::ordered_json meter = nlohmann::ordered_json::object();
  // -1 means the type was never read, so the member is omitted. RecordFromJson restores -1 when it
  // is absent.
  if (record.meterType >= 0) meter["type"] = record.meterType;
  meter["name"] = record.meterName;
  meter["version"] = record.meterVersion;
  meter["serial"] = record.meterSerial;
  nlohmann::ordered_json root = nlohmann::ordered_json::object();
  root["program"] = record.program;
  root["started"] = record.started;
  root["ended"] = record.ended;
  root["port"] = record.port;
  root["speed"] = record.speed;
  root["address"] = record.address;
  root["document"] = record.document;
  // A document that was never read has no hash; the hash of nothing would claim it was empty.
  if (!record.documentSha256.empty()) root["document_sha256"] = record.documentSha256;
  root["meter"] = meter;
  const RunVerdict& verdict = record.verdict;
  root["outcome"] = RecordOutcomeWord(verdict.end);
  // The outcome word stays "stopped", so only this flag lets the reader restore Declined.
  if (verdict.end == RunEnd::Declined) root["declined"] = true;
  // A failure without a code has none: a 0 would tell a script that checks it the run succeeded.
  root["result"] = verdict.result ? nlohmann::ordered_json(*verdict.result) : nlohmann::ordered_json();
  root["message"] = record.message;
  // None and Unknown have no word, so no "failure" is written for them.
  if (!FailureWord(verdict.failure).empty()) root["failure"] = FailureWord(verdict.failure);
  if (!verdict.step.empty()) root["step"] = verdict.step;
  if (verdict.place) {
    root["line"] = verdict.place->line;
    root["column"] = verdict.place->column;
  }
  // The code page is written only alongside the texts it explains.
  if (!record.replacedTexts.empty()) {
    root["code_page"] = record.codePage;
    nlohmann::ordered_json replaced = nlohmann::ordered_json::array();
    for (const RunRecord::ReplacedText& t : record.replacedTexts)
      replaced.push_back(nlohmann::ordered_json{{"place", t.place}, {"text", t.text}});
    root["replaced_texts"] = std::move(replaced);
  }
  std::string requests;
  // Requests are dumped apart from the root so that each is a single line. The replace handler
  // swaps invalid UTF-8 for U+FFFD instead of throwing.
  for (std::size_t i = 0; i < record.requests.size(); ++i) {
    const RunRecord::Request& r = record.requests[i];
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["function"] = r.function;
    item["register"] = r.reg;
    item["count"] = r.count;
    item["data"] = r.data;
    item["result"] = r.result;
    item["text"] = r.text;
    item["attempts"] = r.attempts;
    item["outcome"] = r.outcome;
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (std::size_t n = 0; n < r.frames.size(); ++n) {
      const RunRecord::Attempt& a = r.frames[n];
      nlohmann::ordered_json frame = nlohmann::ordered_json::object();
      // Attempts are numbered from 1 for the reader. AttemptsOf ignores this number and goes by
      // position.
      frame["attempt"] = n + 1;
      if (!a.drained.empty()) frame["drained"] = a.drained;
      frame["sent"] = a.sent;
      // Rounds to tenths, so 12.345 gives 123.45, which rounds to 123 and becomes 12.3.
      frame["sent_ms"] = Milliseconds(a.sentMs);
      frame["received"] = a.received;
      // A negative time means no byte came, so the member is omitted. AttemptsOf reads its absence
      // back as -1.
      if (a.receivedMs >= 0) frame["received_ms"] = Milliseconds(a.receivedMs);
      frame["ended_ms"] = Milliseconds(a.endedMs);
      if (a.echo > 0) frame["echo"] = a.echo;
      frame["result"] = a.result;
      frame["outcome"] = a.outcome;
      frames.push_back(std::move(frame));
    }
    item["frames"] = std::move(frames);
    // A comma follows every line but the last, so the array stays valid JSON.
    requests += "    " + item.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                (i + 1 < record.requests.size() ? ",\n" : "\n");
  }
  // Everything but the requests on its own line; the requests one a line, so a long record stays
  // readable and comparable line by line.
  std::string head = root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  // A two-space dump of a non-empty object ends in "\n}". Cutting those two characters leaves the
  // last member open, so ",\n  \"requests\"" can follow it. The root always has members, so the
  // comma never follows "{".
  head.erase(head.size() - 2);  // "\n}"
  // With no requests, the array is written as "[\n  ]".
  return head + ",\n  \"requests\": [\n" + requests + "  ]\n}\n";
}

namespace {

std::runtime_error NotARecord(const std::string& why) {
  return std::runtime_error("not a commissioning record: " + why);
}

// The member `name` of `object`, which must be of the type `is` tests; `what` names that type.
template <typename Test>
const Json& Member(const Json& object, const std::string& place, const char* name, Test is,
                   const char* what) {
  const auto found = object.find(name);
  const std::string where = place.empty() ? std::string(name) : place + "." + name;
  // A missing member and a member of the wrong type get different messages, both quoting the full
  // path.
  if (found == object.end()) throw NotARecord("\"" + where + "\" is missing");
  if (!is(*found)) throw NotARecord("\"" + where + "\" is not " + what);
  return *found;
}

std::string TextOf(const Json& object, const std::string& place, const char* name) {
  return Member(
             object, place, name, [](const Json& v) { return v.is_string(); }, "a text")
      .get<std::string>();
}

// Optional texts a record of a failed run may lack (the meter's name before identification).
std::string TextOr(const Json& object, const std::string& place, const char* name) {
  // A member that is present but not a text still throws through TextOf. Only its absence gives
  // "".
  return object.contains(name) ? TextOf(object, place, name) : std::string();
}

int IntegerOf(const Json& object, const std::string& place, const char* name) {
  const Json& value = Member(
      object, place, name,
      [](const Json& v) {
        // A value beyond int's range is refused rather than truncated, so 4294967296 fails. A
        // float such as 3.0 fails too, because it is not an integer number.
        if (v.is_number_unsigned()) return v.get<std::uint64_t>() <= std::numeric_limits<int>::max();
        return v.is_number_integer() && v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
               v.get<std::int64_t>() <= std::numeric_limits<int>::max();
      },
      "an integer");
  return static_cast<int>(value.get<std::int64_t>());
}

// An optional number; `absent` when the member is not there.
double NumberOr(const Json& object, const std::string& place, const char* name, double absent) {
  // Accepts integers and floats alike. Only a non-number present under the name throws.
  if (!object.contains(name)) return absent;
  return Member(
             object, place, name, [](const Json& v) { return v.is_number(); }, "a number")
      .get<double>();
}

// What each attempt of a request did on the line; a record written before they were kept has none.
std::vector<RunRecord::Attempt> AttemptsOf(const Json& item, const std::string& place) {
  std::vector<RunRecord::Attempt> out;
  // A missing "frames" gives no attempts. A "frames" that is not an array throws.
  if (!item.contains("frames")) return out;
  const Json& frames = Member(
      item, place, "frames", [](const Json& v) { return v.is_array(); }, "an array");
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const Json& frame = frames[n];
    const std::string at = place + ".frames[" + std::to_string(n) + "]";
    if (!frame.is_object()) throw NotARecord("\"" + at + "\" is not an object");
    RunRecord::Attempt& a = out.emplace_back();
    a.drained = TextOr(frame, at, "drained");
    a.sent = TextOf(frame, at, "sent");
    a.received = TextOr(frame, at, "received");
    // An omitted echo reads as 0, matching the writer, which omits echo unless it is positive.
    a.echo = frame.contains("echo") ? IntegerOf(frame, at, "echo") : 0;
    a.sentMs = NumberOr(frame, at, "sent_ms", 0);
    a.receivedMs = NumberOr(frame, at, "received_ms", -1);
    a.endedMs = NumberOr(frame, at, "ended_ms", 0);
    a.result = frame.contains("result") ? IntegerOf(frame, at, "result") : 0;
    a.outcome = TextOr(frame, at, "outcome");
  }
  return out;
}

// How the run ended. Read after the requests, so that a text that is no record at all is told
// as such first.
RunVerdict VerdictOf(const Json& root, const std::string& outcome) {
  const std::optional<RunEnd> end = RunEndFromRecordWord(outcome);
  // Reading the word gives the four record outcomes only, so "stopped" maps to Stopped until the
  // flag below says otherwise.
  if (!end) throw NotARecord("\"outcome\" is not one of \"completed\", \"failed\", \"stopped\", \"error\"");
  RunVerdict verdict;
  verdict.end = *end;
  // "declined" is only looked at for a stop. On another outcome it is ignored, even when it is not
  // a boolean.
  if (verdict.end == RunEnd::Stopped && root.contains("declined") &&
      Member(
          root, "", "declined", [](const Json& v) { return v.is_boolean(); }, "true or false")
          .get<bool>())
    verdict.end = RunEnd::Declined;
  const bool failure = verdict.end == RunEnd::Failed || verdict.end == RunEnd::Error;
  // A null result means a failure without a code, and it leaves the optional empty.
  if (root.contains("result") && !root.at("result").is_null()) verdict.result = IntegerOf(root, "", "result");
  // An earlier program wrote 0 for a failure without a code, and nothing for a completed run's.
  if (!root.contains("failure") && failure && verdict.result == 0) verdict.result.reset();
  // A completed run with no result member still reads as code 0.
  if (verdict.end == RunEnd::Completed && !verdict.result) verdict.result = 0;
  if (root.contains("failure")) {
    // A word this program does not know becomes Unknown.
    verdict.failure = FailureKindFromWord(TextOf(root, "", "failure"));
  } else if (failure) {
    // An earlier program's record: its code tells the kind where it has one.
    verdict.failure = !verdict.result                                    ? FailureKind::Unknown
                      : *verdict.result == results::PortNotOpen.Number() ? FailureKind::PortOpen
                                                                         : FailureKind::MeterResult;
  }
  verdict.step = TextOr(root, "", "step");
  if (root.contains("line") || root.contains("column")) {
    // Either member alone is not enough: IntegerOf throws for the one that is missing.
    const int line = IntegerOf(root, "", "line"), column = IntegerOf(root, "", "column");
    // Both count from 1, so 0 or a negative value marks a record this program did not write.
    if (line < 1 || column < 1) throw NotARecord("\"line\" and \"column\" count from 1");
    verdict.place = DocumentPlace{static_cast<std::size_t>(line), static_cast<std::size_t>(column)};
  }
  return verdict;
}

}  // namespace

RunRecord RecordFromJson(std::string_view text) {
  JsonSyntaxError error;
  const std::optional<Json> parsed = ParseLenientJson(text, &error);
  // The lenient parser's stopping point and what it expected there go into the message.
  if (!parsed)
    throw NotARecord("no JSON at line " + std::to_string(error.line) + ", column " +
                     std::to_string(error.column) + " (expected " + error.expected + ")");
  const Json& root = *parsed;
  if (!root.is_object()) throw NotARecord("the text is not a JSON object");
  RunRecord record;
  // Only "started", "port", "document", "meter", "outcome" and "requests" are required at the top
  // level. Other missing members take defaults.
  record.program = TextOr(root, "", "program");
  record.started = TextOf(root, "", "started");
  record.ended = TextOr(root, "", "ended");
  record.port = TextOf(root, "", "port");
  record.speed = TextOr(root, "", "speed");
  record.address = root.contains("address") ? IntegerOf(root, "", "address") : 0;
  record.document = TextOf(root, "", "document");
  record.documentSha256 = TextOr(root, "", "document_sha256");
  const Json& meter = Member(
      root, "", "meter", [](const Json& v) { return v.is_object(); }, "an object");
  // A missing type reads as -1, meaning not read, as RecordJson omits it.
  record.meterType = meter.contains("type") ? IntegerOf(meter, "meter", "type") : -1;
  record.meterName = TextOr(meter, "meter", "name");
  record.meterVersion = TextOr(meter, "meter", "version");
  record.meterSerial = TextOr(meter, "meter", "serial");
  // Only the type is checked here. The word is interpreted by VerdictOf at the end.
  const std::string outcome = TextOf(root, "", "outcome");
  record.message = TextOr(root, "", "message");
  record.codePage = TextOr(root, "", "code_page");
  if (root.contains("replaced_texts")) {
    const Json& replaced = Member(
        root, "", "replaced_texts", [](const Json& v) { return v.is_array(); }, "an array");
    for (std::size_t i = 0; i < replaced.size(); ++i) {
      const std::string at = "replaced_texts[" + std::to_string(i) + "]";
      if (!replaced[i].is_object()) throw NotARecord("\"" + at + "\" is not an object");
      // Both members of each entry are required texts.
      record.replacedTexts.push_back({TextOf(replaced[i], at, "place"), TextOf(replaced[i], at, "text")});
    }
  }
  const Json& requests = Member(
      root, "", "requests", [](const Json& v) { return v.is_array(); }, "an array");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Json& item = requests[i];
    const std::string place = "requests[" + std::to_string(i) + "]";
    if (!item.is_object()) throw NotARecord("\"" + place + "\" is not an object");
    RunRecord::Request r;
    // Function, register and count are required integers. Data, result, text and attempts may be
    // missing.
    r.function = IntegerOf(item, place, "function");
    r.reg = IntegerOf(item, place, "register");
    r.count = IntegerOf(item, place, "count");
    r.data = TextOr(item, place, "data");
    r.result = item.contains("result") ? IntegerOf(item, place, "result") : 0;
    r.text = TextOr(item, place, "text");
    r.attempts = item.contains("attempts") ? IntegerOf(item, place, "attempts") : 0;
    r.outcome = TextOf(item, place, "outcome");
    r.frames = AttemptsOf(item, place);
    record.requests.push_back(std::move(r));
  }
  // The record is returned only once the verdict has passed its checks too. Any throw before this
  // point leaves no partial record.
  record.verdict = VerdictOf(root, outcome);
  return record;
}

}  // namespace velmo
