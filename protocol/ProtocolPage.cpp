#include "protocol/ProtocolPage.h"

#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "meter/RegisterMap.h"
#include "plan/BlockNames.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"
#include "protocol/AcceptedValues.h"
#include "protocol/Html.h"

namespace velmo {

namespace {

constexpr std::string_view GroupTitles[] = {"объёмы", "температуры", "давления", "массы", "энергии"};

std::string ChannelTable(const ChannelGroupRow& row, const AcceptedBlocks& written,
                         const CodePage& codePage) {
  const ChannelGroupFacts facts = GroupFacts(row, written, codePage);
  if (!facts.groupWritten) return {};
  std::string out =
      "<h2>Каналы: " + std::string(GroupTitles[static_cast<std::size_t>(row.group)]) + "</h2>\n";
  if (facts.channels.empty()) return out + "<p class=\"note\">Каналов нет.</p>\n";
  const bool withDevices = row.HasInputs();
  out += "<table>\n<tr><th>Слот</th><th>Тип</th><th>Название</th><th>Входы</th><th>Константа</th>";
  out += withDevices ? "<th>Датчик</th></tr>\n" : "</tr>\n";
  for (const ChannelFacts& channel : facts.channels) {
    out += "<tr><td>" + std::to_string(channel.slot) + "</td>";
    if (!channel.recordWritten) {
      out += "<td colspan=\"" + std::string(withDevices ? "5" : "4") +
             "\">запись канала не передана</td></tr>\n";
      continue;
    }
    out += "<td>" + html::Escape(channel.kind) + "</td>";
    out += "<td>" + html::Escape(channel.name) + "</td><td>" +
           html::Escape(channel.input.empty() ? "—" : channel.input) + "</td><td>" +
           html::Escape(channel.constant.empty() ? "—" : channel.constant) + "</td>";
    if (withDevices) out += "<td>" + html::Escape(channel.device.empty() ? "—" : channel.device) + "</td>";
    out += "</tr>\n";
  }
  return out + "</table>\n";
}

std::string FactRow(std::string_view name, const std::string& value, bool mono = false) {
  return "<tr><th>" + std::string(name) + "</th><td" + (mono ? " class=\"mono\"" : "") + ">" +
         html::Escape(value.empty() ? "—" : value) + "</td></tr>\n";
}

std::string OutcomeText(const RunRecord& record) {
  return std::string(ProtocolOutcomeSentence(record.verdict.end));
}

}  // namespace

std::filesystem::path WriteProtocolFile(const std::filesystem::path& recordFile, std::filesystem::path page,
                                        const CodePage& codePage, OwnFiles own, bool replace) {
  if (page.empty()) page = std::filesystem::path(recordFile).replace_extension(".html");
  const auto fail = [&page](const std::string& problem) {
    return std::runtime_error("Cannot write the protocol to " + EscapeControls(PathText(page)) + ": " +
                              problem);
  };
  // The record is the only proof of what was written; the page never takes its place.
  if (SameFile(recordFile, page)) throw fail("it is the record");
  const ProtocolSource source = LoadProtocolSource(recordFile, codePage);
  if (!source.record.document.empty())
    own.named.emplace_back(PathFromText(source.record.document), "it is the document");
  const std::string problem = WriteOutputFile(page, ProtocolHtml(source, codePage), own, replace);
  if (!problem.empty()) throw fail(problem);
  return page;
}

std::string RussianDateTime(const std::string& stamp) {
  if (stamp.size() != 19 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T') return stamp;
  return stamp.substr(8, 2) + "." + stamp.substr(5, 2) + "." + stamp.substr(0, 4) + " " + stamp.substr(11);
}

std::string ProtocolHtml(const ProtocolSource& source, const CodePage& codePage) {
  const RunRecord& r = source.record;
  const AcceptedBlocks written = AcceptedWrites(r);
  const std::string meter = r.meterName.empty() ? "прибор" : r.meterName;
  std::string out = html::PageStart("Протокол наладки " + meter + " зав. № " + r.meterSerial);
  out += "<h1>Протокол наладки теплосчётчика</h1>\n<table class=\"facts\">\n";
  out += FactRow("Прибор", r.meterName.empty() ? "не определён" : r.meterName);
  out += FactRow("Тип прибора", r.meterType >= 0 ? std::to_string(r.meterType) : "");
  out += FactRow("Заводской номер", r.meterSerial);
  out += FactRow("Версия интерфейса", r.meterVersion);
  out += FactRow("Начало наладки", RussianDateTime(r.started));
  out += FactRow("Окончание наладки", RussianDateTime(r.ended));
  out += FactRow("Порт", r.port);
  out += FactRow("Скорость, бит/с", r.speed);
  out += FactRow("Адрес прибора", std::to_string(r.address));
  out += FactRow("Документ конфигурации", r.document, true);
  out += FactRow("SHA-256 документа", r.documentSha256, true);
  if (source.document) {
    const Json& root = source.document->root;
    // Texts the run does not read are still in the document's own decoding.
    const auto text = [&](std::string_view path) {
      const std::string t = doc::Text(root, path);
      return source.document->utf8Mode ? codePage.Redecode(t) : t;
    };
    out += FactRow("Схема", text("code"));
    out += FactRow("Наименование схемы", text("discription"));
    out += FactRow("Номер шаблона конфигурации", doc::Text(root, "code_num"));
  }
  out += FactRow("Программа", r.program);
  out += "</table>\n";
  if (!source.document)
    out += "<p class=\"note\">Документ конфигурации недоступен: " + html::Escape(source.documentProblem) +
           ". Ниже — то, что сохранено в записи о наладке.</p>\n";

  out += "<h2>Записанные параметры</h2>\n";
  const std::vector<ProtocolFact> facts = GeneralFacts(written, r, codePage);
  if (facts.empty()) {
    out += "<p class=\"note\">Общие параметры не записаны.</p>\n";
  } else {
    out += "<table class=\"facts\">\n";
    for (const ProtocolFact& fact : facts) out += FactRow(fact.name, fact.value, fact.mono);
    out += "</table>\n";
  }
  for (const ChannelGroupRow& row : ChannelGroups) out += ChannelTable(row, written, codePage);

  out += "<h2>Результат</h2>\n<p class=\"note\"><b>" + OutcomeText(r) + "</b></p>\n";
  if (!r.message.empty()) out += "<p class=\"note\">Сообщение: " + html::EscapeLines(r.message) + "</p>\n";
  std::size_t accepted = 0;
  for (const RunRecord::Request& q : r.requests) accepted += q.outcome == "completed" ? 1 : 0;
  out += "<p class=\"note\">Запросов к прибору: " + std::to_string(r.requests.size()) +
         ", выполнено: " + std::to_string(accepted) + ".</p>\n";
  if (!r.requests.empty() && r.requests.back().outcome != "completed") {
    const RunRecord::Request& last = r.requests.back();
    out += "<p class=\"note\">Последний запрос: регистр " + std::to_string(last.reg) + " (" +
           html::Escape(DescribeBlock(static_cast<std::uint16_t>(last.reg)).name) + ") — " +
           html::Escape(last.text) + ".</p>\n";
  }
  out +=
      "<div class=\"signatures\">\n<table>\n"
      "<tr><td>Наладку выполнил:</td><td>_____________________</td><td>/_____________________/</td></tr>\n"
      "<tr><td>Представитель "
      "заказчика:</td><td>_____________________</td><td>/_____________________/</td></tr>\n"
      "<tr><td>Дата:</td><td>«____» ______________ 20___ г.</td><td></td></tr>\n"
      "</table>\n</div>\n";
  out += html::PageEnd;
  return out;
}

}  // namespace velmo
