#include "protocol/ProtocolPage.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "common/CodePage.h"
#include "common/Sha256.h"
#include "common/SingleFloat.h"
#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "document/FormatDescription.h"
#include "meter/BlockImages.h"
#include "meter/RegisterMap.h"
#include "plan/BlockNames.h"
#include "platform/PathText.h"
#include "platform/WholeFile.h"
#include "protocol/Html.h"

namespace velmo {

namespace {

using Bytes = std::vector<std::uint8_t>;
// What the meter accepted, by block register: the data of the last write of each block that
// completed.
using Written = std::map<int, Bytes>;

Written AcceptedWrites(const RunRecord& record) {
  Written written;
  for (const RunRecord::Request& r : record.requests) {
    if (r.function != 16 || r.outcome != "completed" || r.data.size() % 2 != 0) continue;
    Bytes bytes;
    bool hex = true;
    for (std::size_t i = 0; i + 1 < r.data.size() && hex; i += 2) {
      const int high = HexDigitValue(r.data[i]), low = HexDigitValue(r.data[i + 1]);
      hex = high >= 0 && low >= 0;
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    if (hex) written[r.reg] = std::move(bytes);
  }
  return written;
}

std::uint32_t Le(const Bytes& b, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    if (at + i < b.size()) value |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return value;
}

std::string RealText(std::uint32_t bits) { return SingleText(bits); }

std::string Two(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u", value & 0xFFu);
  return text;
}

std::string Spaced(const Bytes& bytes) {
  std::string out;
  for (std::uint8_t byte : bytes) out += (out.empty() ? "" : " ") + HexText(std::span(&byte, 1));
  return out;
}

// The value of the document member `path` as its block stores it.
std::uint32_t Stored(const Bytes& b, std::string_view path) {
  const format::BlockField& field = *format::FindBlockField(path);
  switch (field.encoding) {
    case format::Encoding::U8:
      return Le(b, field.offset, 1);
    case format::Encoding::U16:
      return Le(b, field.offset, 2);
    default:
      return Le(b, field.offset, 4);
  }
}

std::string Unit(const Bytes& b, std::string_view path) {
  const unsigned unit = Stored(b, path);
  const auto names = format::FindBlockField(path)->valueNames;
  return unit < names.size() ? std::string(names[unit]) + " (код " + std::to_string(unit) + ")"
                             : "код " + std::to_string(unit);
}

// A text field of the meter: `width` bytes in its code page, ended by a zero byte when shorter.
std::string FieldText(const Bytes& b, std::size_t at, std::size_t width, const CodePage& codePage) {
  std::string bytes;
  for (std::size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i) bytes += static_cast<char>(b[i]);
  return codePage.FromBytes(bytes);
}

struct Row {
  std::string name, value;
  bool mono = false;
};

std::vector<Row> GeneralRows(const Written& written, const RunRecord& record, const CodePage& codePage) {
  std::vector<Row> rows;
  const auto block = [&written](const RegisterBlock& reg) -> const Bytes* {
    const auto found = written.find(reg.reg);
    return found != written.end() && found->second.size() >= 2u * reg.count ? &found->second : nullptr;
  };
  if (const Bytes* b = block(regs::HeatingSeason))
    rows.push_back({"Отопительный сезон",
                    "с " + Two(Stored(*b, "cold_source.start_heat_day")) + "." +
                        Two(Stored(*b, "cold_source.start_heat_month")) + " по " +
                        Two(Stored(*b, "cold_source.stop_heat_day")) + "." +
                        Two(Stored(*b, "cold_source.stop_heat_month")) + "; Тхи в отопительный сезон " +
                        RealText(Stored(*b, "cold_source.heat_thi")) + ", в летний период " +
                        RealText(Stored(*b, "cold_source.summer_thi"))});
  if (const Bytes* b = block(regs::MonthStart))
    rows.push_back({"Начало отчётного месяца", std::to_string(Stored(*b, "month_start")) + "-е число"});
  if (const Bytes* b = block(regs::ArchiveRecord)) {
    // Byte 0 is the meter's own; the layout follows, zero-filled.
    Bytes layout(b->begin() + 1, b->end());
    while (!layout.empty() && layout.back() == 0) layout.pop_back();
    rows.push_back({"Архивная запись", Spaced(layout), true});
  }
  if (const Bytes* b = block(regs::ArchiveObis)) {
    Bytes codes = *b;
    while (!codes.empty() && codes.back() == 0) codes.pop_back();
    rows.push_back({"Коды OBIS архивной записи", codes.empty() ? "нет" : Spaced(codes), true});
  }
  if (const Bytes* b = block(regs::ConfigDate)) {
    // The meter keeps the year's low byte; the run's own year is the one it stands for.
    const unsigned yearByte = (*b)[ConfigDateBytes::Year];
    std::string year = "год (младший байт) " + std::to_string(yearByte);
    int started = 0;
    if (record.started.size() >= 4 &&
        std::from_chars(record.started.data(), record.started.data() + 4, started).ec == std::errc() &&
        static_cast<unsigned>(started & 0xFF) == yearByte)
      year = std::to_string(started);
    rows.push_back({"Дата создания конфигурации", Two((*b)[ConfigDateBytes::Day]) + "." +
                                                      Two((*b)[ConfigDateBytes::Month]) + "." + year + ", " +
                                                      Two((*b)[ConfigDateBytes::Hour]) + " ч"});
  }
  if (const Bytes* b = block(regs::Clock))
    rows.push_back({"Часы прибора установлены на",
                    Two((*b)[ClockBytes::Day]) + "." + Two((*b)[ClockBytes::Month]) + "." +
                        std::to_string(Le(*b, ClockBytes::Year, 2)) + " " + Two((*b)[ClockBytes::Hour]) +
                        ":" + Two((*b)[ClockBytes::Minute]) + ":" + Two((*b)[ClockBytes::Second])});
  if (const Bytes* b = block(regs::PressureUnit))
    rows.push_back({"Единицы давления", Unit(*b, "pressure_unit")});
  if (const Bytes* b = block(regs::HeatUnit))
    rows.push_back({"Единицы тепловой энергии", Unit(*b, "heat_unit")});
  if (const Bytes* b = block(regs::SubsystemCount))
    rows.push_back({"Количество подсистем", std::to_string(Le(*b, 0, 2))});
  if (const Bytes* b = block(regs::SubsystemTitles)) {
    std::string titles;
    for (std::size_t slot = 0; slot * SubsystemTitleWidth < b->size(); ++slot) {
      const std::string title = FieldText(*b, slot * SubsystemTitleWidth, SubsystemTitleWidth, codePage);
      if (!title.empty())
        titles += (titles.empty() ? "" : "; ") + std::to_string(slot + 1) + " — «" + title + "»";
    }
    rows.push_back({"Названия подсистем", titles.empty() ? "нет" : titles});
  }
  if (const Bytes* b = block(regs::ConfigCode)) {
    char hex[16];
    const std::uint32_t code = Stored(*b, "code_num");
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(code));
    rows.push_back({"Код конфигурации", std::to_string(code) + " (" + hex + ")"});
  }
  return rows;
}

constexpr std::string_view GroupTitles[] = {"объёмы", "температуры", "давления", "массы", "энергии"};

// The kind that stores `code` in a record of the group: by its own code, or by the code a flag
// of it sets ("water_meter" with mains supervision).
const format::Kind* KindOfCode(ChannelGroup group, std::uint8_t code) {
  const format::Member* array = format::FindMember(format::RootMembers(), RowOf(group).array);
  if (array == nullptr) return nullptr;
  for (const format::Kind& kind : array->kinds)
    for (std::uint8_t own : kind.codes)
      if (own == code) return &kind;
  for (const format::Kind& kind : array->kinds)
    for (const format::Field& field : kind.fields)
      if (field.encoding == format::Encoding::SetIf && field.value == code) return &kind;
  return nullptr;
}

const format::Field* FieldOf(const format::Kind& kind, format::Record record, std::string_view member) {
  for (const format::Field& field : kind.fields)
    if (field.record == record && field.member == member) return &field;
  return nullptr;
}

std::string ChannelTable(const ChannelGroupRow& row, const Written& written, const CodePage& codePage) {
  const auto header = written.find(row.header);
  std::vector<int> slots;
  for (int slot = 0; slot < static_cast<int>(ChannelSlots); ++slot) {
    const bool recordWritten = written.count(row.firstRecord + slot) != 0;
    if (header != written.end() ? SlotMarked(header->second, slot) : recordWritten) slots.push_back(slot);
  }
  const bool groupWritten = header != written.end() || !slots.empty();
  if (!groupWritten) return {};
  std::string out =
      "<h2>Каналы: " + std::string(GroupTitles[static_cast<std::size_t>(row.group)]) + "</h2>\n";
  if (slots.empty()) return out + "<p class=\"note\">Каналов нет.</p>\n";
  const auto inputs = written.find(row.inputs);
  const bool withDevices = row.HasInputs();
  out += "<table>\n<tr><th>Слот</th><th>Тип</th><th>Название</th><th>Входы</th><th>Константа</th>";
  out += withDevices ? "<th>Датчик</th></tr>\n" : "</tr>\n";
  for (int slot : slots) {
    out += "<tr><td>" + std::to_string(slot) + "</td>";
    const auto found = written.find(row.firstRecord + slot);
    if (found == written.end() || found->second.empty()) {
      out += "<td colspan=\"" + std::string(withDevices ? "5" : "4") +
             "\">запись канала не передана</td></tr>\n";
      continue;
    }
    const Bytes& record = found->second;
    const std::uint8_t code = record[0];
    const std::string kindName = KindName(row.group, code);
    const format::Kind* kind = KindOfCode(row.group, code);
    out += "<td>" + html::Escape(kindName.empty() ? "код " + std::to_string(code) : kindName) + "</td>";
    std::string name, input, constant = "—", device;
    int inputNumber = -1;
    if (kind != nullptr) {
      if (const format::Field* f = FieldOf(*kind, format::Record::Channel, "description"))
        name = FieldText(record, f->offset, f->value, codePage);
      if (const format::Field* f = FieldOf(*kind, format::Record::Channel, "num_of_chan")) {
        if (f->encoding == format::Encoding::InputNumber) {
          inputNumber = static_cast<int>(Le(record, f->offset, 1));
          input = "вход " + std::to_string(inputNumber);
        } else {
          for (std::size_t i = 0; i < f->value; ++i)
            input += (i == 0 ? "" : ", ") + std::to_string(Le(record, f->offset + i, 1));
        }
      }
      if (const format::Field* f = FieldOf(*kind, format::Record::Channel, "const_value"))
        constant = RealText(Le(record, f->offset, 4));
      const format::Field* type = FieldOf(*kind, format::Record::Input, "device_type");
      const format::Field* serial = FieldOf(*kind, format::Record::Input, "device_sn");
      if (type != nullptr && inputs != written.end() && inputNumber >= 0 &&
          static_cast<std::size_t>(inputNumber) < MeterInputs) {
        const std::size_t at = static_cast<std::size_t>(inputNumber) * row.InputSize();
        device = FieldText(inputs->second, at + type->offset, type->value, codePage);
        if (serial != nullptr) {
          const std::string sn = FieldText(inputs->second, at + serial->offset, serial->value, codePage);
          if (!sn.empty()) device += (device.empty() ? "" : ", ") + std::string("зав. № ") + sn;
        }
      }
    }
    out += "<td>" + html::Escape(name) + "</td><td>" + html::Escape(input.empty() ? "—" : input) +
           "</td><td>" + html::Escape(constant) + "</td>";
    if (withDevices) out += "<td>" + html::Escape(device.empty() ? "—" : device) + "</td>";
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

ProtocolSource LoadProtocolSource(const std::filesystem::path& recordFile, const CodePage& codePage) {
  ProtocolSource source;
  source.record = RecordFromJson(ReadDocumentFile(recordFile));
  const RunRecord& record = source.record;
  if (record.document.empty()) {
    source.documentProblem = "запись не называет документ";
    return source;
  }
  std::string bytes;
  try {
    bytes = ReadDocumentFile(PathFromText(record.document));
  } catch (const std::exception& e) {
    source.documentProblem = e.what();
    return source;
  }
  if (record.documentSha256.empty()) {
    source.documentProblem = "в записи нет SHA-256 документа, сверить его нельзя";
  } else if (Sha256Hex(bytes) != record.documentSha256) {
    source.documentProblem = "файл изменён после наладки (SHA-256 сейчас " + Sha256Hex(bytes) + ")";
  } else {
    LoadedDocument loaded = LoadDocumentBytes(bytes, codePage);
    if (loaded.ok)
      source.document = std::move(loaded);
    else
      source.documentProblem = "документ не читается: " + loaded.failure;
  }
  return source;
}

std::string ProtocolHtml(const ProtocolSource& source, const CodePage& codePage) {
  const RunRecord& r = source.record;
  const Written written = AcceptedWrites(r);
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
  const std::vector<Row> rows = GeneralRows(written, r, codePage);
  if (rows.empty()) {
    out += "<p class=\"note\">Общие параметры не записаны.</p>\n";
  } else {
    out += "<table class=\"facts\">\n";
    for (const Row& row : rows) out += FactRow(row.name, row.value, row.mono);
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
