#pragma once
// A run's record as a long run leaves it (many requests, each with its data and its frames), for
// the tests of what quotes records: the data is the document's, and every byte of it is DEADBEEF.
#include <string>

namespace velmo::testing {

inline constexpr char LargeRecordData[] = "DEADBEEF";

inline std::string LargeRecord(int requests, int dataBytes, const std::string& document = "/schemes/s.json") {
  std::string data;
  for (int i = 0; i < dataBytes / 4; ++i) data += LargeRecordData;
  std::string out = R"({
  "program": "velmoconf 1.0.0.1",
  "started": "2026-01-01T12:00:00",
  "ended": "2026-01-01T12:30:00",
  "port": "COM3",
  "speed": "19200",
  "address": 1,
  "document": ")" + document +
                    R"(",
  "document_sha256": "00",
  "meter": {"type": 307, "name": "ВЕЛМО-307", "version": "2.1", "serial": "12345678"},
  "outcome": "failed",
  "result": 31,
  "message": ")" + std::string(5000, 'm') +
                    R"(",
  "requests": [
)";
  for (int i = 0; i < requests; ++i) {
    const std::string frame = "01100800000190" + data + "FFFF";
    out +=
        R"(    {"function": 16, "register": 2048, "count": 1, "data": ")" + data +
        R"(", "result": 0, "text": "Успешно", "attempts": 1, "outcome": "completed", "frames": [{"attempt": 1, "sent": ")" +
        frame + R"(", "sent_ms": 1.0, "received": ")" + frame + R"(0110080000010000", "echo": )" +
        std::to_string(frame.size() / 2) + R"(, "ended_ms": 2.0, "result": 0, "outcome": "completed"}]})" +
        (i + 1 < requests ? ",\n" : "\n");
  }
  return out + "  ]\n}\n";
}

}  // namespace velmo::testing
