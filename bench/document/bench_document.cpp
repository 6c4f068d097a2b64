// Prints how long a configuration document takes from bytes to the reads of a run: a typical
// document, and documents of growing size up to 10 MB, to show that the cost grows linearly.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "document/DocumentCheck.h"
#include "document/DocumentLoader.h"
#include "document/DocumentReads.h"
#include "document/FormatDescription.h"
#include "document/SchemaExport.h"
#include "tests/support/Files.h"

namespace {

using namespace velmo;

volatile double sink;

// The reads a run makes: root members, cold_source and the titles, and every member of every
// channel description as the read its type calls for.
void ReadLikeARun(const Json& root) {
  double sum = 0;
  for (const char* path : {"code", "rustest", "arc_record", "arc_obis"}) sum += doc::Text(root, path).size();
  for (const char* path :
       {"code_num", "month_start", "pressure_unit", "heat_unit", "cold_source.start_heat_day",
        "cold_source.start_heat_month", "cold_source.stop_heat_day", "cold_source.stop_heat_month"}) {
    sum += static_cast<double>(doc::Integer(root, path));
  }
  sum += doc::Real(root, "cold_source.heat_thi") + doc::Real(root, "cold_source.summer_thi");
  for (int i = 1; i <= 8; ++i) sum += doc::Text(root, "subsystem_title.subsystem" + std::to_string(i)).size();
  for (const auto& array : format::RootMembers()) {
    if (array.type != format::Type::Array) continue;
    for (const Json* element : doc::Elements(root, array.name)) {
      for (const auto& member : array.kinds.front().members) {
        switch (member.type) {
          case format::Type::Integer:
            sum += static_cast<double>(doc::Integer(*element, member.name));
            break;
          case format::Type::Number:
            sum += doc::Real(*element, member.name);
            break;
          case format::Type::Boolean:
            sum += doc::Boolean(*element, member.name);
            break;
          default:
            sum += doc::Text(*element, member.name).size();
            break;
        }
      }
    }
  }
  sink = sum;
}

// The machine is shared, so the figures are this thread's processor time, not wall time.
double CpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

template <typename F>
double MillisecondsPerRun(F&& run, int repeats) {
  double start = CpuMilliseconds();
  for (int i = 0; i < repeats; ++i) run();
  return (CpuMilliseconds() - start) / repeats;
}

// For the large documents: the best of a few runs, which is the least disturbed by neighbours.
template <typename F>
double BestMilliseconds(F&& run, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, MillisecondsPerRun(run, 1));
  return best;
}

// A document of about `target` bytes of text: the typical one with its volume channels repeated.
std::string Grown(const std::string& typical, std::size_t target) {
  std::size_t open = typical.find("\"volumes\": [") + 12;
  std::size_t close = typical.find("\n  ],\n  \"temperatures\"");
  std::string channels = typical.substr(open, close - open);
  std::string text = typical.substr(0, close);
  while (text.size() < target) text += "," + channels;
  return text + typical.substr(close);
}

}  // namespace

int main() {
  const std::string typical =
      velmo::testing::ReadFile(velmo::testing::SourcePath("tests/document/data/typical.json"));
  const CodePage& codePage = CodePage::Ansi();

  std::printf("document benchmark (code page %s; processor time of this thread)\n", codePage.Name().c_str());
  struct Encoding {
    const char* name;
    std::string bytes;
  } encodings[] = {{"UTF-16LE", "\xFF\xFE" + Utf8ToUtf16Le(typical)},
                   {"ANSI", codePage.ToBytes(typical)},
                   {"UTF-8", typical}};
  for (const auto& e : encodings) {
    double load = MillisecondsPerRun([&] { sink = LoadDocumentBytes(e.bytes, codePage).ok; }, 2000);
    double loadRead =
        MillisecondsPerRun([&] { ReadLikeARun(LoadDocumentBytes(e.bytes, codePage).root); }, 2000);
    std::printf("typical %-8s %6zu bytes: load %7.1f us, load+reads %7.1f us\n", e.name, e.bytes.size(),
                load * 1000, loadRead * 1000);
  }
  Json root = LoadDocumentBytes(typical, codePage).root;
  std::printf("typical reads alone: %.1f us; check: %.1f us; schema build+save bytes: %.1f us\n",
              MillisecondsPerRun([&] { ReadLikeARun(root); }, 5000) * 1000,
              MillisecondsPerRun([&] { sink = CheckDocument(root).size(); }, 2000) * 1000,
              MillisecondsPerRun([&] { sink = SchemaFileBytes(BuildSchema()).size(); }, 500) * 1000);

  std::printf("%-9s %8s %10s %14s %10s %12s\n", "encoding", "file MB", "load ms", "load+reads ms", "MB/s",
              "ms per MB");
  for (std::size_t megabytes : {1, 2, 5, 10}) {
    std::string text = Grown(typical, megabytes * 1'000'000);
    struct Sized {
      const char* name;
      std::string bytes;
    } files[] = {{"ANSI", codePage.ToBytes(text)},
                 {"UTF-16LE", "\xFF\xFE" + Utf8ToUtf16Le(Grown(typical, megabytes * 500'000))}};
    for (const auto& f : files) {
      double ms = BestMilliseconds([&] { sink = LoadDocumentBytes(f.bytes, codePage).ok; }, 3);
      double msReads = BestMilliseconds([&] { ReadLikeARun(LoadDocumentBytes(f.bytes, codePage).root); }, 3);
      std::printf("%-9s %8.1f %10.1f %14.1f %10.1f %12.1f\n", f.name, f.bytes.size() / 1e6, ms, msReads,
                  f.bytes.size() / 1e3 / msReads, msReads / (f.bytes.size() / 1e6));
    }
  }

  // Hostile shapes of 10 MB: one object of very many members, one huge string, deep nesting.
  std::string members = "{code:'x', rustest:'Проверка'";
  for (int i = 0; members.size() < 10'000'000; ++i)
    members += ",m" + std::to_string(i) + ":" + std::to_string(i);
  members += "}";
  std::string longText = "{code:'x', rustest:'Проверка', picture:'" + std::string(10'000'000, 'a') + "'}";
  std::string deep = std::string(5'000'000, '[') + std::string(5'000'000, ']');
  struct Shape {
    const char* name;
    const std::string& text;
  } shapes[] = {
      {"10 MB object of 1M members", members}, {"10 MB string", longText}, {"10 MB of nesting", deep}};
  for (const auto& s : shapes) {
    std::string bytes = codePage.ToBytes(s.text);
    double ms = BestMilliseconds([&] { sink = LoadDocumentBytes(bytes, codePage).ok; }, 2);
    double check = BestMilliseconds([&] { sink = CheckDocumentBytes(bytes, codePage).size(); }, 1);
    std::printf("%-28s load %8.1f ms, check %8.1f ms\n", s.name, ms, check);
  }
  return 0;
}
