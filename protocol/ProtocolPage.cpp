/*
 * Builds the printable setup protocol from a run record and writes it as an HTML page, by default
 * beside the record. WriteProtocolFile loads the record and, where it can, the configuration
 * document. ProtocolHtml then assembles the page top to bottom: the parties, the meter and run,
 * the general facts, one table per channel group, and, for a run that did not complete, where it
 * stopped and what was left unwritten. The signature lines and a technical appendix close the
 * page. Text from the record, document or meter passes through html::Escape, and the page is
 * written only once it is built whole.
 */
#include "protocol/ProtocolPage.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/CodePage.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "meter/RegisterMap.h"
#include "plan/DryRun.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"
#include "protocol/AcceptedValues.h"
#include "protocol/Html.h"
#include "protocol/ProtocolWords.h"
#include "run/FrontEnd.h"

namespace velmo {

namespace {

std::string Cell(const std::string& text) {
  // An empty value shows as a dash, so no cell is left blank.
  return "<td>" + html::Escape(text.empty() ? "—" : text) + "</td>";
}

// A table whose header row the browser repeats on every page the table runs on.
std::string TableHead(std::initializer_list<std::string> columns) {
  std::string out = "<table class=\"rows\">\n<thead><tr>";
  for (const std::string& column : columns) out += "<th>" + html::Escape(column) + "</th>";
  return out + "</tr></thead>\n<tbody>\n";
}

std::string ChannelTable(const ChannelGroupRow& row, const AcceptedBlocks& written,
                         const CodePage& codePage) {
  // A group none of whose blocks were written adds nothing to the page. A written group without
  // marked channels gets its heading and a note.
  const ChannelGroupFacts facts = GroupFacts(row, written, codePage);
  if (!facts.groupWritten) return {};
  const std::string unit = WrittenUnit(row.group, written);
  // The unit follows the group title and the constant column's heading, or is left off when not
  // known.
  const std::string withUnit = unit.empty() ? "" : ", " + unit;
  std::string out = "<h2>" + html::Escape(std::string(GroupTitle(row.group)) + withUnit) + "</h2>\n";
  if (facts.channels.empty()) return out + "<p class=\"note\">Каналов нет.</p>\n";
  const bool withDevices = row.HasInputs();
  out += withDevices ? TableHead({"№", "Вид канала", "Название", "Вход или исходные каналы",
                                  "Константа" + withUnit, "Датчик на входе"})
                     : TableHead({"№", "Вид канала", "Название", "Исходные каналы", "Константа" + withUnit});
  for (const ChannelFacts& channel : facts.channels) {
    out += "<tr><td>" + std::to_string(channel.slot) + "</td>";
    // A marked slot whose record was not sent spans the remaining columns: 5 with the sensor
    // column, 4 without.
    if (!channel.recordWritten) {
      out += "<td colspan=\"" + std::string(withDevices ? "5" : "4") + "\">канал не записан</td></tr>\n";
      continue;
    }
    out += Cell(channel.kind) + Cell(channel.name) + Cell(channel.input) + Cell(channel.constant);
    if (withDevices) out += Cell(channel.device);
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::string FactRow(std::string_view name, const std::string& value, bool mono = false) {
  // `mono` puts the value in the fixed-width cell that breaks anywhere, for hex codes, paths and
  // hashes.
  return "<tr><th>" + html::Escape(name) + "</th><td" + (mono ? " class=\"mono\"" : "") + ">" +
         html::Escape(value.empty() ? "—" : value) + "</td></tr>\n";
}

std::string FactTable(const std::string& rows) { return "<table class=\"facts\">\n" + rows + "</table>\n"; }

// The blocks a whole run of the record's document writes, in its order: the dry run's, where the
// document is still the one the run read; otherwise the general blocks every run writes.
std::vector<std::uint16_t> PlannedBlocks(const ProtocolSource& source) {
  std::vector<std::uint16_t> blocks;
  // The dry run works on the document bytes loaded with the record, not on whatever the file holds
  // now.
  if (source.document) {
    SilentFrontEnd quiet;
    std::vector<PlannedRequest> requests;
    try {
      requests = DryRunDocument(PathFromText(source.record.document), quiet, &requests, source.documentBytes)
                     .requests;
    } catch (const std::exception&) {
      // `requests` holds what went out before the run stopped, as the real run did.
    }
    // Only writes count, each register once, in the order the dry run first makes them.
    for (const PlannedRequest& q : requests)
      if (q.function == 16 && std::find(blocks.begin(), blocks.end(), q.reg) == blocks.end())
        blocks.push_back(q.reg);
    return blocks;
  }
  // Without the document the channel blocks a run would write cannot be known, so only the general
  // blocks are listed.
  for (const RegisterBlock& block : regs::WrittenBeforeChannels) blocks.push_back(block.reg);
  for (const RegisterBlock& block : regs::WrittenAfterChannels) blocks.push_back(block.reg);
  return blocks;
}

// What a run that did not complete left unwritten, in the customer's words: each general block,
// a channel group as a whole when none of its blocks went in, else each block of it.
std::vector<std::string> Unwritten(const std::vector<std::uint16_t>& planned, const AcceptedBlocks& written) {
  std::vector<std::string> items;
  const auto isWritten = [&written](int reg) { return written.count(reg) != 0; };
  std::vector<const ChannelGroupRow*> groupsDone;
  for (std::uint16_t reg : planned) {
    if (isWritten(reg)) continue;
    const ChannelGroupRow* group = nullptr;
    for (const ChannelGroupRow& row : ChannelGroups)
      if (reg == row.header || (row.HasInputs() && reg == row.inputs) || row.SlotOf(reg) >= 0) group = &row;
    if (group == nullptr) {
      items.push_back(BlockWords(reg));
      continue;
    }
    // Only planned registers are checked, so a write the plan does not contain cannot split the
    // group.
    const bool anyOfGroup = std::any_of(planned.begin(), planned.end(), [&](std::uint16_t r) {
      return isWritten(r) &&
             (r == group->header || (group->HasInputs() && r == group->inputs) || group->SlotOf(r) >= 0);
    });
    if (anyOfGroup) {
      items.push_back(BlockWords(reg));
    } else if (std::find(groupsDone.begin(), groupsDone.end(), group) == groupsDone.end()) {
      groupsDone.push_back(group);
      items.emplace_back(GroupChannels(group->group));
    }
  }
  return items;
}

// Where a run that did not complete stopped, in words: the block of its last request and the
// meter's answer.
std::string StopPlace(const RunRecord& r) {
  // There is nothing to say when no request was made or the last one completed.
  if (r.requests.empty() || r.requests.back().outcome == "completed") return {};
  const RunRecord::Request& last = r.requests.back();
  // Function 16 on the last request means the run stopped while writing; any other function means
  // while reading. The meter's answer text follows in brackets.
  return std::string(last.function == 16 ? "Наладка остановилась при записи: "
                                         : "Наладка остановилась при чтении: ") +
         BlockWords(static_cast<std::uint16_t>(last.reg)) +
         (last.text.empty() ? "" : " (" + last.text + ")") + ".";
}

}  // namespace

std::filesystem::path WriteProtocolFile(const std::filesystem::path& recordFile, std::filesystem::path page,
                                        const CodePage& codePage, OwnFiles own, bool replace,
                                        const ProtocolParty& party) {
  // With no page given, the page takes the record's name with ".html".
  if (page.empty()) page = std::filesystem::path(recordFile).replace_extension(".html");
  const auto fail = [&page](const std::string& problem) {
    return std::runtime_error("Cannot write the protocol to " + EscapeControls(PathText(page)) + ": " +
                              problem);
  };
  // The record is the only proof of what was written; the page never takes its place.
  if (SameFile(recordFile, page)) throw fail("it is the record");
  const ProtocolSource source = LoadProtocolSource(recordFile, codePage);
  // The document the record names joins `own` with its reason, so WriteOutputFile is given it as a
  // file the page must not replace.
  if (!source.record.document.empty())
    own.named.emplace_back(PathFromText(source.record.document), "it is the document");
  const std::string problem = WriteOutputFile(page, ProtocolHtml(source, codePage, party), own, replace);
  if (!problem.empty()) throw fail(problem);
  return page;
}

std::string RussianDateTime(const std::string& stamp) {
  // Turns "2024-03-05T14:30:00" into "05.03.2024 14:30:00"; a stamp not of that 19-character shape
  // is returned as it stands.
  if (stamp.size() != 19 || stamp[4] != '-' || stamp[7] != '-' || stamp[10] != 'T') return stamp;
  return stamp.substr(8, 2) + "." + stamp.substr(5, 2) + "." + stamp.substr(0, 4) + " " + stamp.substr(11);
}

std::string ProtocolHtml(const ProtocolSource& source, const CodePage& codePage, const ProtocolParty& party) {
  const RunRecord& r = source.record;
  const AcceptedBlocks written = AcceptedWrites(r);
  const bool completed = r.verdict.end == RunEnd::Completed;
  const std::string meter = r.meterName.empty() ? "прибор" : r.meterName;
  std::string out = html::PageStart("Протокол наладки " + meter + " зав. № " + r.meterSerial);
  out += "<h1>Протокол наладки теплосчётчика</h1>\n";
  // Whom it is for and where: what the operator gave, or room to write it in by hand.
  const auto partyRow = [](std::string_view name, const std::string& value) {
    // The row names are fixed words and go in unescaped. An empty value leaves a tall empty cell
    // to fill in by hand.
    return "<tr><th>" + std::string(name) + "</th><td class=\"fill\">" + html::Escape(value) + "</td></tr>\n";
  };
  out += "<table class=\"facts party\">\n" + partyRow("Заказчик", party.customer) +
         partyRow("Объект", party.site) + partyRow("Место установки прибора", party.place) + "</table>\n";
  std::string head = FactRow("Прибор", r.meterName.empty() ? "не определён" : r.meterName) +
                     FactRow("Заводской номер", r.meterSerial) +
                     FactRow("Начало наладки", RussianDateTime(r.started)) +
                     FactRow("Окончание наладки", RussianDateTime(r.ended)) +
                     FactRow("Результат", std::string(ProtocolOutcomeSentence(r.verdict.end)));
  // The scheme rows appear only when the document could be loaded.
  if (source.document) {
    const Json& root = source.document->root;
    // Texts the run does not read are still in the document's own decoding.
    const auto text = [&](std::string_view path) {
      const std::string t = doc::Text(root, path);
      return source.document->utf8Mode ? codePage.Redecode(t) : t;
    };
    head += FactRow("Схема", text("code")) + FactRow("Наименование схемы", text("discription")) +
            FactRow("Номер шаблона конфигурации", doc::Text(root, "code_num"));
  }
  out += FactTable(head);
  if (!source.document)
    out += "<p class=\"note\">Документ конфигурации недоступен: " + html::Escape(source.documentProblem) +
           ". Ниже — то, что сохранено в записи о наладке.</p>\n";

  // A run that did not complete tells apart what went in before it stopped and what did not.
  out += completed ? "<h2>Записанные параметры</h2>\n" : "<h2>Записано в прибор до остановки</h2>\n";
  const std::vector<ProtocolFact> facts = GeneralFacts(written, r, codePage);
  std::string general, codes;
  for (const ProtocolFact& fact : facts)
    (fact.technical ? codes : general) += FactRow(fact.name, fact.value, fact.technical);
  if (general.empty())
    out += "<p class=\"note\">Общие параметры не записаны.</p>\n";
  else
    out += FactTable(general);
  if (!codes.empty()) out += "<p class=\"note\">Коды архивной записи — в приложении.</p>\n";
  for (const ChannelGroupRow& row : ChannelGroups) out += ChannelTable(row, written, codePage);

  if (!completed) {
    out += "<h2>Не записано</h2>\n";
    const std::string place = StopPlace(r);
    if (!place.empty()) out += "<p class=\"note\">" + html::Escape(place) + "</p>\n";
    // The notice says more than the meter's answer when the run found the failure itself.
    if (!r.message.empty() && (r.requests.empty() || r.message != r.requests.back().text))
      out += "<p class=\"note\">Сообщение программы: " + html::EscapeLines(r.message) + "</p>\n";
    // PlannedBlocks gives the run's intended order, so the list follows the order the run would
    // have written in.
    const std::vector<std::string> items = Unwritten(PlannedBlocks(source), written);
    if (!items.empty()) {
      out += "<p class=\"note\">Не записаны в прибор:</p>\n<ul>\n";
      for (const std::string& item : items) out += "<li>" + html::Escape(item) + "</li>\n";
      out += "</ul>\n";
    }
    if (!source.document)
      out +=
          "<p class=\"note\">Какие каналы остались не записаны, можно сказать только по документу "
          "конфигурации.</p>\n";
  }
  out +=
      "<div class=\"signatures\">\n<table>\n"
      "<tr><td>Наладку выполнил:</td><td>_____________________</td><td>/_____________________/</td></tr>\n"
      "<tr><td>Представитель "
      "заказчика:</td><td>_____________________</td><td>/_____________________/</td></tr>\n"
      "<tr><td>Дата:</td><td>«____» ______________ 20___ г.</td><td></td></tr>\n"
      "</table>\n</div>\n";

  // What the meter's maker or a support engineer asks for, apart from what the customer reads.
  std::size_t accepted = 0;
  // Counts every completed request, reads as well as writes, against the total.
  for (const RunRecord::Request& q : r.requests) accepted += q.outcome == "completed" ? 1 : 0;
  // A negative meter type means unknown, and the empty value then shows as a dash.
  std::string appendix = FactRow("Тип прибора", r.meterType >= 0 ? std::to_string(r.meterType) : "") +
                         FactRow("Версия интерфейса", r.meterVersion) + FactRow("Порт", r.port) +
                         FactRow("Скорость, бит/с", r.speed) +
                         FactRow("Адрес прибора", std::to_string(r.address)) +
                         FactRow("Документ конфигурации", r.document, true) +
                         FactRow("SHA-256 документа", r.documentSha256, true);
  if (!source.documentSha256Now.empty())
    appendix += FactRow("SHA-256 документа сейчас", source.documentSha256Now, true);
  appendix += FactRow("Программа", r.program) +
              FactRow("Запросов к прибору",
                      std::to_string(r.requests.size()) + ", выполнено " + std::to_string(accepted));
  // The register of a last request that did not complete is given as a number for the support
  // engineer.
  if (!r.requests.empty() && r.requests.back().outcome != "completed")
    appendix += FactRow("Последний запрос", "регистр " + std::to_string(r.requests.back().reg));
  // The archive codes held back from the general table end the appendix.
  appendix += codes;
  out += "<div class=\"appendix\">\n<h2>Приложение. Технические сведения</h2>\n" + FactTable(appendix) +
         "</div>\n";
  out += html::PageEnd;
  return out;
}

}  // namespace velmo
