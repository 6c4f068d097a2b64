#include "channels/ChannelSteps.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/CodePage.h"
#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/DocumentReads.h"
#include "document/FormatDescription.h"

namespace velmo {

namespace {

// A description that is not an object has none of its members.
const Json& EmptyDescription() {
  static const Json empty = Json::object();
  return empty;
}

// The descriptions of a channel array in order: an array's elements, an object's values,
// nothing for anything else.
std::vector<const Json*> DescriptionsOf(const Json& array) {
  std::vector<const Json*> out;
  if (array.is_array() || array.is_object())
    for (const Json& element : array) out.push_back(element.is_object() ? &element : &EmptyDescription());
  return out;
}

StepResult Failure(std::string text) { return StepResult{false, std::move(text)}; }

// One description of one array, with the context its messages name.
class Description {
 public:
  Description(const Json& json, std::string_view array, std::size_t position, bool utf8Mode,
              const CodePage& codePage)
      : json_(json), array_(array), position_(position), utf8Mode_(utf8Mode), codePage_(codePage) {}

  std::string Kind() const {
    const std::string text = doc::Text(json_, "param_type");
    return utf8Mode_ ? codePage_.Redecode(text) : text;
  }
  std::int64_t Integer(std::string_view member) const { return doc::Integer(json_, member); }

  // Neither a slot nor an input outside the images may be taken. The element is checked
  // before anything of it is stored, and the step ends: its group is then never written.
  std::optional<StepResult> CheckSlot(std::int64_t slot) const {
    if (slot >= 0 && slot < static_cast<std::int64_t>(ChannelSlots)) return std::nullopt;
    return Failure("Недопустимый индекс параметра " + std::to_string(slot) + " (" + Place() + ")");
  }
  std::optional<StepResult> CheckInput(std::int64_t input) const {
    if (input >= 0 && input < static_cast<std::int64_t>(MeterInputs)) return std::nullopt;
    return Failure("Недопустимый номер входа " + std::to_string(input) + " (" + Place() + ")");
  }

  // "volumes, элемент 3"
  std::string Place() const { return std::string(array_) + ", элемент " + std::to_string(position_); }

  const Json& json() const { return json_; }
  bool utf8Mode() const { return utf8Mode_; }
  const CodePage& codePage() const { return codePage_; }

 private:
  const Json& json_;
  std::string_view array_;
  std::size_t position_;
  bool utf8Mode_;
  const CodePage& codePage_;
};

// Writes the fields of a kind's row into one record, in the row's order.
class RecordWriter {
 public:
  RecordWriter(ImageBytes record, const Description& d, std::string_view kind, std::uint8_t code)
      : record_(record), d_(d), where_(std::string(kind) + ", " + d.Place()), code_(code) {}

  void Write(const format::Field& field) {
    using format::Encoding;
    const std::size_t at = field.offset;
    const Json& json = d_.json();
    switch (field.encoding) {
      case Encoding::Code:
        StoreU8(record_, at, code_);
        break;
      case Encoding::Fixed:
        StoreU8(record_, at, field.value);
        break;
      case Encoding::SetIf:
        if (doc::Boolean(json, field.member)) StoreU8(record_, at, field.value);
        break;
      case Encoding::U8:
      case Encoding::InputNumber:
        StoreU8(record_, at, d_.Integer(field.member));
        break;
      case Encoding::U16:
      case Encoding::U32: {
        // No record has one today; byte by byte, so each byte is held to the record's bounds.
        const std::int64_t value = d_.Integer(field.member);
        const std::size_t bytes = field.encoding == Encoding::U16 ? 2 : 4;
        for (std::size_t i = 0; i < bytes; ++i) StoreU8(record_, at + i, value >> (8 * i));
        break;
      }
      case Encoding::F32:
        StoreF32(record_, at, doc::Real(json, field.member));
        break;
      case Encoding::Text:
      case Encoding::RawText:
        StoreText(record_, at, field.value, doc::Text(json, field.member),
                  field.encoding == Encoding::Text && d_.utf8Mode(), d_.codePage());
        break;
      case Encoding::Digits:
        StoreDigits(record_, at, field.value, doc::Text(json, field.member), where_);
        break;
      case Encoding::CalcAverage:
        StoreU8(record_, at, ArchiveCombinationCode(doc::Text(json, field.member), where_));
        break;
      case Encoding::AccuracyClass:
        StoreU8(record_, at, AccuracyClassLetter(doc::Text(json, field.member)));
        break;
    }
  }

 private:
  ImageBytes record_;
  const Description& d_;
  std::string where_;
  std::uint8_t code_;
};

}  // namespace

// One channel array into its group's images, each description by its kind's row.
StepResult FillChannels(ChannelGroup which, const Json& array, bool utf8Mode, const CodePage& codePage,
                        ChannelImages& images) {
  const ChannelGroupRow& group = RowOf(which);
  const ChannelGroupImages image = images.Of(which);
  const format::Member& described = *format::FindMember(format::RootMembers(), group.array);
  std::optional<std::size_t> lastSlot;
  std::size_t position = 0;
  for (const Json* element : DescriptionsOf(array)) {
    const Description d(*element, group.array, ++position, utf8Mode, codePage);
    const std::string name = d.Kind();
    std::uint8_t code = 0;
    const format::Kind* kind = format::FindKind(described, name, &code);
    if (kind == nullptr) return Failure(std::string(described.unknownKind) + EscapeControls(name));
    const std::int64_t slot = d.Integer("param_index");
    if (auto failure = d.CheckSlot(slot)) return *failure;
    // A channel on a meter input names it; its input record is that input's.
    const auto onInput = std::find_if(kind->fields.begin(), kind->fields.end(), [](const format::Field& f) {
      return f.encoding == format::Encoding::InputNumber;
    });
    const std::int64_t input = onInput != kind->fields.end() ? d.Integer(onInput->member) : 0;
    if (onInput != kind->fields.end())
      if (auto failure = d.CheckInput(input)) return *failure;

    RecordWriter record(RecordOf(image.records, static_cast<std::size_t>(slot), group.RecordSize()), d, name,
                        code);
    std::optional<RecordWriter> inputRecord;
    for (const format::Field& field : kind->fields) {
      if (field.record == format::Record::Channel) {
        record.Write(field);
        continue;
      }
      if (!inputRecord)
        inputRecord.emplace(RecordOf(image.inputs, static_cast<std::size_t>(input), group.InputSize()), d,
                            name, code);
      inputRecord->Write(field);
    }
    MarkSlot(image.header, static_cast<std::size_t>(slot));
    lastSlot = static_cast<std::size_t>(slot);
  }
  // The meter learns where the list ends from this mark: it goes to the record of the last
  // description only once the whole array has been taken. An empty array has no last one.
  if (group.endMark >= 0 && lastSlot)
    image.records[*lastSlot * group.RecordSize() + static_cast<std::size_t>(group.endMark)] = 1;
  return {};
}

}  // namespace velmo
