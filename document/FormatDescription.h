#pragma once
// The configuration document's format, stated once as data: every member of the root, of its
// objects and of each channel kind, with its JSON type, limits, title and required mark, and
// each channel kind's code and record layout, which the channel steps walk. The
// schema export writes this description as JSON Schema and the document checker holds documents
// against it, so the two cannot drift apart. Members and kinds that the run reads but the schema
// leaves out are here too, marked as not declared.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmo::format {

enum class Type { Unstated, String, Integer, Number, Boolean, Object, Array };

// The name JSON Schema gives the type ("integer"), for the schema and the checker's problems;
// empty for Unstated, which the schema leaves out.
std::string_view TypeName(Type type);

// A text test of the checker with the regular expression the schema writes for it. Hand-written
// tests, because std::regex recurses per character and a hostile text could exhaust the stack.
using TextTest = std::function<bool(std::string_view)>;

struct Kind;

struct Member {
  std::string_view name;
  Type type = Type::Unstated;
  std::string_view title;
  std::string_view description;  // the schema's "description", where the format quotes one
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  std::optional<std::size_t> maxLength;  // in UTF-16 code units, the meter's characters
  std::string_view pattern;
  TextTest matches;                     // the test of `pattern`
  std::vector<std::int64_t> integers;   // "enum" of integers, ascending
  std::vector<std::string_view> texts;  // "enum" of texts, in slot order
  std::string_view constant;            // "const"
  // Listed in the "required" array of the object or kind that holds it.
  bool required = false;
  // False for what the run reads but the schema does not declare.
  bool declared = true;
  // Where the run is looser than the pattern: a text it still takes, and how it takes it.
  TextTest runAccepts;
  std::string_view runTakes;
  // What the run does with a text that fails `runAccepts` (an absent member reads as empty text),
  // or with an integer outside `runRange`.
  std::string_view runFailure;
  // The integers the run takes, as it reads them; outside, it stops.
  std::optional<std::pair<std::int64_t, std::int64_t>> runRange;
  // A text of hexadecimal byte pairs of which the run takes this many bytes and leaves the rest.
  std::optional<std::int32_t> runTakesBytes;

  std::vector<Member> members;   // Type::Object: every member it may hold
  std::vector<Kind> kinds;       // Type::Array of channel descriptions: the kinds, in schema order
  std::string_view unknownKind;  // the run's failure message for a kind it does not know
};

// How one field of a channel's record (or of its input's record) is made.
enum class Encoding {
  Code,           // the kind's code (one byte)
  Fixed,          // the byte `value`
  SetIf,          // the byte `value` when the boolean member is true; nothing otherwise
  U8,             // the low 8 bits of the integer member
  U16,            // the low 16 bits, little-endian
  U32,            // the low 32 bits, little-endian
  InputNumber,    // the integer member as U8; it also names the input (0..5) the channel is on
  F32,            // the number member as a single
  Text,           // the text member, `value` bytes wide, re-decoded in UTF-8 mode
  RawText,        // the same, never re-decoded
  Digits,         // `value` hexadecimal digits of the text member, one byte each
  CalcAverage,    // the text member read as one hexadecimal number, low 8 bits
  AccuracyClass,  // the low 8 bits of the text member's first character
};

enum class Record { Channel, Input };

struct Field {
  Record record = Record::Channel;
  std::uint8_t offset = 0;
  Encoding encoding = Encoding::Fixed;
  std::string_view member;  // empty for Code and Fixed
  std::uint8_t value = 0;   // Fixed, SetIf: the byte; Text, RawText: the width; Digits: the count
};

// One entry of a channel array's "oneOf": the `param_type` values it covers and its members,
// `param_type` second; and how a channel of the kind is laid out in the meter: the code each
// name stores and the fields of its records. The fields of each record come in ascending
// offset order, the order they are written in: a text as long as its field puts its zero in
// the next field, which the next field's write then covers.
struct Kind {
  std::vector<std::string_view> names;
  bool declared = true;
  std::vector<Member> members;
  std::vector<std::uint8_t> codes;  // one per name
  std::vector<Field> fields;        // the channel record's, then the input record's
};

// What the numbers of the unit members stand for, by number.
inline constexpr std::string_view PressureUnits[] = {"кгс/см2", "МПа"};
inline constexpr std::string_view HeatUnits[] = {"Гкал", "ГДж", "МДж", "МВт*ч", "кВт*ч"};

// The general blocks the document fills with numbers, and where each number goes.
enum class Block { HeatingSeason, MonthStart, PressureUnit, HeatUnit, ConfigCode };

struct BlockField {
  Block block;
  std::string_view path;  // member names joined by "."
  std::uint8_t offset = 0;
  Encoding encoding = Encoding::U8;                   // U8, U16, U32 or F32
  std::span<const std::string_view> valueNames = {};  // what each number stands for, where named
};

// The field that stores the root member `path`, or nullptr.
const BlockField* FindBlockField(std::string_view path);

// In block order, each block's fields in ascending offset order.
const std::vector<BlockField>& BlockFields();

// The bits an integer member's field keeps (8, 16 or 32): a root member by its path in
// BlockFields, a channel member by its kind's fields; 0 when it goes to no integer field.
int FieldBits(std::string_view rootPath);
int FieldBits(const Kind& kind, std::string_view member);

// The root members of a document, in the order the format gives them.
const std::vector<Member>& RootMembers();

// The member of `members` called `name`, or nullptr.
const Member* FindMember(const std::vector<Member>& members, std::string_view name);

// The kind whose names hold `paramType` (exact, case-sensitive; empty matches none), or nullptr;
// `code` gets the code that name stores.
const Kind* FindKind(const Member& array, std::string_view paramType, std::uint8_t* code = nullptr);

// Draft 7: the newest draft that common editors check documents against.
inline constexpr std::string_view kSchemaUri = "http://json-schema.org/draft-07/schema#";
inline constexpr std::string_view kSchemaTitle = "Структура описания схем конфигурации Велмо";
inline constexpr std::string_view kSchemaId = "SchemaVelmo_Cfg_1.0";
inline constexpr std::string_view kEncodingMarker = "Проверка";

}  // namespace velmo::format
