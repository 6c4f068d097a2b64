/*
 * Checks a parsed configuration document against the format description and lists each problem as
 * a Violation with its place. The flags mark a problem as a warning, or as one at which the run
 * refuses the document. CheckDocumentBytes parses the bytes and tells whether the marker needs
 * re-decoding, then Checker::Run checks the marker and walks the root members. CheckValue
 * dispatches by type to CheckNumber, CheckText, CheckObject or CheckArray, and CheckArray hands
 * each channel description to CheckElement. Checker state carries context through the walk: root_,
 * the array's unknown-kind message, and kind_, set only while a description's members are checked.
 */
#include "document/DocumentCheck.h"

#include <cmath>
#include <map>
#include <string>

#include "common/CodePage.h"
#include "common/SingleFloat.h"
#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/DocumentLoader.h"
#include "document/DocumentReads.h"
#include "document/FormatDescription.h"
#include "document/LenientJson.h"

namespace velmo {
namespace {

using format::Kind;
using format::Member;
using format::Type;

// Root members appear under their bare name ("code"); deeper ones are joined with dots, as
// "subsystem_title.x".
std::string Join(const std::string& place, std::string_view name) {
  return place.empty() ? std::string(name) : place + "." + std::string(name);
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A value as the problem text shows it: its compact JSON, cut short so that a huge value does
// not make a huge message. The cut never splits a UTF-8 sequence.
std::string Show(const Json& value) {
  constexpr std::size_t kLimit = 60;
  // Compact output; invalid UTF-8 inside a string is replaced rather than making dump throw.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() <= kLimit) return text;
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

// "an integer", "a string"; "a value" for a member of no stated type.
std::string TypeWord(Type type) {
  const std::string_view name = format::TypeName(type);
  if (name.empty()) return "a value";
  // A leading vowel picks "an": "an integer", "an object", "an array", but "a string", "a number",
  // "a boolean".
  return (std::string_view("aeiou").find(name.front()) == std::string_view::npos ? "a " : "an ") +
         std::string(name);
}

bool HasType(const Json& value, Type type) {
  switch (type) {
    case Type::String:
      return value.is_string();
    case Type::Integer:
      // As JSON Schema counts it since draft 6: a number without a fraction is an integer.
      if (value.is_number_integer()) return true;
      if (value.is_number_float()) {
        double v = value.get<double>();
        // 1000.0 or 1e3 stored as a float count as integers; 5.5 does not.
        return std::isfinite(v) && v == std::floor(v);
      }
      return false;
    case Type::Number:
      return value.is_number();
    case Type::Boolean:
      return value.is_boolean();
    case Type::Object:
      return value.is_object();
    case Type::Array:
      return value.is_array();
    case Type::Unstated:
      return true;
  }
  return true;
}

std::string List(const std::vector<std::int64_t>& values) {
  std::string text;
  // Comma-separated, as "1, 2, 4".
  for (std::int64_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
  return text;
}

// One pass over one document. Run moves the collected list out, so a Checker serves a single Run,
// as CheckDocument uses it.
class Checker {
 public:
  // The code page is held by reference and must outlive the Checker.
  Checker(bool utf8Mode, const CodePage& codePage) : utf8Mode_(utf8Mode), codePage_(codePage) {}

  std::vector<Violation> Run(const Json& root) {
    if (!root.is_object()) {
      // A root that is not an object gets this one refusal and no further checks.
      Refuse("", "the document must be a JSON object; found " + Show(root) +
                     "; the run stops with \"Отсутствует код схемы\"");
      return std::move(out_);
    }
    // Kept so that CheckValue can tell the root's "code" from a deeper member of the same name.
    root_ = &root;
    // The marker is checked first, so its violation leads the list; CheckObject then skips
    // "rustest" at the root.
    CheckMarker(root);
    CheckObject(format::RootMembers(), root, "", "the configuration document");
    return std::move(out_);
  }

 private:
  // Places and problems quote the document's names and values; they reach a terminal.
  void Add(std::string place, std::string problem, bool warning = false, bool refused = false) {
    // Both texts are escaped here, so every violation is fit for a terminal whatever the document
    // held. With both flags false, a problem is a schema breach that the run gets past.
    out_.push_back({EscapeControls(place), EscapeControls(problem), warning, refused});
  }
  void Warn(std::string place, std::string problem) { Add(std::move(place), std::move(problem), true); }
  void Refuse(std::string place, std::string problem) {
    Add(std::move(place), std::move(problem), false, true);
  }

  // The texts the run would see after re-decoding in UTF-8 mode, as an editor reading the file
  // as UTF-8 sees them.
  std::string Str(const Json& value) const {
    const std::string& text = value.get_ref<const std::string&>();
    return utf8Mode_ ? codePage_.Redecode(text) : text;
  }

  void CheckMarker(const Json& root) {
    // The marker is accepted as read or after Redecode, the same two readings that
    // CheckDocumentBytes uses to choose UTF-8 mode.
    std::string marker = doc::Text(root, "rustest");
    if (marker == format::kEncodingMarker || codePage_.Redecode(marker) == format::kEncodingMarker) return;
    std::string failure = "the run rejects the document with \"Неверный параметр\"";
    // An absent marker and a wrong one get different texts; only the wrong one can show what was
    // found.
    if (!doc::Has(root, "rustest")) {
      Refuse("rustest", "the encoding marker is missing; it must be \"Проверка\"; " + failure);
    } else {
      Refuse("rustest", "the encoding marker must be \"Проверка\" (in the document's own encoding); found " +
                            Show(*doc::Value(root, "rustest")) + "; " + failure);
    }
  }

  // `owner` names what holds the members, for the problem texts.
  void CheckObject(const std::vector<Member>& described, const Json& object, const std::string& place,
                   const std::string& owner, bool declared = true) {
    const bool atRoot = place.empty();
    for (const Member& member : described) {
      // The first pass reports only missing members; present ones are handled by the loop over the
      // object's items below.
      if (member.name == "rustest" && atRoot) continue;  // CheckMarker
      if (doc::Has(object, member.name)) continue;
      std::string at = Join(place, member.name);
      // The run reads an absent text as an empty one.
      const bool runRefuses =
          (atRoot && member.name == "code") || (member.runAccepts && !member.runAccepts(""));
      // A required, declared member gets a schema problem, marked refused when the run refuses its
      // absence. A member the schema does not require, or does not declare, is reported only when
      // the run refuses.
      if (member.required && member.declared) {
        std::string problem = "required member of " + owner + " is missing";
        if (atRoot && member.name == "code") {
          problem += "; the run stops with \"Отсутствует код схемы\"";
        } else if (runRefuses) {
          problem += "; " + std::string(member.runFailure);
        }
        Add(at, problem, false, runRefuses);
      } else if (runRefuses) {
        Refuse(at, "missing; the schema does not require it, but " + std::string(member.runFailure));
      }
    }
    for (const auto& [name, value] : object.items()) {
      std::string at = Join(place, name);
      const Member* member = format::FindMember(described, name);
      // For an unknown member, the declared flag changes only the wording: undeclared kinds do not
      // claim that the schema allows no other members.
      if (member == nullptr) {
        Add(at, "not a member of " + owner + (declared ? " (the schema allows no others)" : "") +
                    "; the run ignores it");
        continue;
      }
      // Members the format knows but the schema does not declare are noted, except at the root.
      if (!member->declared && !atRoot) {
        Add(at, "not declared by the schema for " + owner +
                    ", which allows no other members; the run still reads it");
      }
      if (atRoot && member->name == "rustest") continue;
      // Inside a description, param_type was already judged by CheckElement when it chose the
      // kind.
      if (member->name == "param_type" && !atRoot) continue;  // chose the kind already
      CheckValue(*member, object, name, at);
    }
  }

  // Tells what the doc readers make of a wrong-typed value, for the problem text. Unstated never
  // gets here, because HasType accepts any value for it.
  std::string RunReading(const Member& member, const Json& parent, std::string_view name) const {
    switch (member.type) {
      case Type::Integer:
        return "the run reads it as " + std::to_string(doc::Integer(parent, name));
      case Type::Number:
        return "the run reads it as " + Json(doc::Real(parent, name)).dump();
      case Type::Boolean:
        return std::string("the run reads it as ") + (doc::Boolean(parent, name) ? "true" : "false");
      case Type::String:
        return "the run reads it as the text " + Show(Json(doc::Text(parent, name)));
      case Type::Object:
        return "the run reads each of its members as absent";
      case Type::Array:
        return doc::Value(parent, name)->is_object()
                   ? "the run takes the values of its members as the elements"
                   : "the run finds no elements in it";
      case Type::Unstated:
        break;
    }
    return {};
  }

  void CheckValue(const Member& member, const Json& parent, std::string_view name, const std::string& at) {
    // The value is present: CheckValue is called only from the loop over the object's own items.
    const Json& value = *doc::Value(parent, name);
    if (!HasType(value, member.type)) {
      std::string problem = "must be " + TypeWord(member.type) + "; found " + Show(value) + "; " +
                            RunReading(member, parent, name);
      // What the run makes of the value decides whether it goes on.
      bool refused = false;
      // A root "code" of the wrong type stops the run when its text reading is empty.
      if (&parent == root_ && member.name == "code" && doc::Text(parent, name).empty()) {
        problem += ", and stops with \"Отсутствует код схемы\"";
        refused = true;
      } else if ((member.runAccepts && !member.runAccepts(doc::Text(parent, name))) ||
                 OutsideRunRange(member, doc::Integer(parent, name))) {
        problem += "; " + std::string(member.runFailure);
        refused = true;
      }
      Add(at, problem, false, refused);
      // The field width matters only when the run goes on and writes the value.
      if (!refused) CheckFieldWidth(member, parent, name, at);
      // The run takes the values of an object's members as the elements of an array.
      if (member.type == Type::Array && value.is_object()) CheckArray(member, value, at);
      return;
    }
    if (member.type == Type::Integer || member.type == Type::Number) CheckNumber(member, parent, name, at);
    if (member.type == Type::String) CheckText(member, value, at);
    if (member.type == Type::Object) CheckObject(member.members, value, at, Quoted(member.name));
    if (member.type == Type::Array) CheckArray(member, value, at);
    // An integer outside the run's range was already refused by CheckNumber, so no width warning
    // is added to it.
    if (!OutsideRunRange(member, doc::Integer(parent, name))) CheckFieldWidth(member, parent, name, at);
  }

  // An integer the run cuts to its field's width reaches the meter as another number.
  void CheckFieldWidth(const Member& member, const Json& parent, std::string_view name,
                       const std::string& at) {
    // Inside a channel description the width comes from its kind and the member's name; elsewhere
    // it comes from the place. A width of 0 means no fixed field.
    const int bits = kind_ != nullptr ? format::FieldBits(*kind_, member.name) : format::FieldBits(at);
    if (bits == 0) return;
    const std::int64_t read = doc::Integer(parent, name);
    // For 8 bits the mask is 255: 300 reaches the meter as 44, and -1, converted to unsigned, as
    // 255.
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    if (read >= 0 && static_cast<std::uint64_t>(read) <= mask) return;
    Warn(at, Show(*doc::Value(parent, name)) + " does not fit its " + std::to_string(bits) +
                 "-bit field; it reaches the meter as " +
                 std::to_string(static_cast<std::uint64_t>(read) & mask));
  }

  // A member without a run range is never outside it.
  static bool OutsideRunRange(const Member& member, std::int64_t read) {
    return member.runRange && (read < member.runRange->first || read > member.runRange->second);
  }

  void CheckNumber(const Member& member, const Json& parent, std::string_view name, const std::string& at) {
    const Json& value = *doc::Value(parent, name);
    double v = value.get<double>();
    // The range test uses the run's integer reading. Its failure text is added to both the list
    // problem and the bounds problem, so either one says why the run stops.
    const bool refused = OutsideRunRange(member, doc::Integer(parent, name));
    const std::string failure = refused ? "; " + std::string(member.runFailure) : "";
    if (!member.integers.empty()) {
      bool listed = false;
      // The comparison is made in doubles: with integers {1, 2, 4}, a 3 gives "must be one of 1,
      // 2, 4; found 3".
      for (std::int64_t allowed : member.integers) listed = listed || v == static_cast<double>(allowed);
      if (!listed)
        Add(at, "must be one of " + List(member.integers) + "; found " + Show(value) + failure, false,
            refused);
    }
    // Bounds are tested only when both are given.
    if (member.minimum && member.maximum &&
        (v < static_cast<double>(*member.minimum) || v > static_cast<double>(*member.maximum))) {
      Add(at,
          "must be from " + std::to_string(*member.minimum) + " to " + std::to_string(*member.maximum) +
              "; found " + Show(value) + failure,
          false, refused);
    }
    // Every real member is a single-precision field of the meter.
    if (member.type == Type::Number && OverflowsSingle(v)) {
      // 1e39 exceeds the largest single by more than half a unit and gives +infinity; values just
      // above the largest single round down to it and give no warning.
      Warn(at, Show(value) + " is beyond single precision; it reaches the meter as " +
                   (v > 0 ? "+infinity" : "-infinity"));
    }
  }

  void CheckText(const Member& member, const Json& value, const std::string& at) {
    std::string text = Str(value);
    // The length is in UTF-16 units, so one character beyond the BMP counts as two.
    if (member.maxLength && Utf16Length(text) > *member.maxLength) {
      Add(at, "must be at most " + std::to_string(*member.maxLength) + " characters; found " +
                  std::to_string(Utf16Length(text)) + " in " + Show(Json(text)));
    }
    if (member.name == "code" && text.empty()) {
      Refuse(at, "must not be empty; the run stops with \"Отсутствует код схемы\"");
    }
    const bool fitsPattern = !member.matches || member.matches(text);
    // Without runAccepts, the pattern decides for the run too. Fits and taken: no problem. Fits
    // but not taken: refused. Does not fit but taken: a problem noting the run's reading. Neither:
    // refused with runFailure.
    const bool runTakes = member.runAccepts ? member.runAccepts(text) : fitsPattern;
    if (!fitsPattern) {
      std::string problem = "must match " + std::string(member.pattern) + "; found " + Show(Json(text));
      if (runTakes) {
        problem += "; the run still accepts it";
        if (!member.runTakes.empty()) problem += ": " + std::string(member.runTakes);
      } else if (!member.runFailure.empty()) {
        problem += "; " + std::string(member.runFailure);
      }
      Add(at, problem, false, !runTakes);
    } else if (!runTakes) {
      Refuse(at, "cannot be read by the run: " + Show(Json(text)) + "; " + std::string(member.runFailure));
    }
    // The byte count is checked only for texts the run takes into a block of runTakesBytes bytes.
    if (runTakes && member.runTakesBytes) CheckBytesTaken(*member.runTakesBytes, text, at);
    CheckCodePage(member, value, at);
  }

  // The texts the meter gets (subsystem titles, descriptions, device types and numbers) go in
  // the ANSI code page in force; a character it has no byte for becomes "?" there. The device
  // number is converted as it stands, the others as the run reads them.
  void CheckCodePage(const Member& member, const Json& value, const std::string& at) {
    const bool toMeter = member.name == "description" || member.name == "device_type" ||
                         member.name == "device_sn" || at.rfind("subsystem_title.", 0) == 0;
    if (!toMeter) return;
    const std::string text = member.name == "device_sn" ? value.get<std::string>() : Str(value);
    const std::string unshown = codePage_.Unshown(text);
    if (unshown.empty()) return;
    Warn(at, "holds characters the code page " + codePage_.Name() + " has no byte for (" +
                 Show(Json(unshown)) + "); the meter gets each of them as \"?\"");
    // Attaches the whole text to the warning just added by Warn.
    out_.back().replacedText = text;
  }

  // The run stops reading a byte list once its block is full; whatever follows never reaches the
  // meter, and the run says nothing of it.
  void CheckBytesTaken(std::int32_t taken, std::string_view text, const std::string& at) {
    // Reading into a block one byte larger shows whether the text holds more than the run keeps.
    // With taken 16, seventeen pairs give 17 and a warning; sixteen pairs give 16 and no warning.
    const std::int32_t more = HexByteCount(text, taken + 1);
    if (more <= taken && more >= 0) return;
    // Every byte takes at least one character, so text.size() bytes is room for all of them; a
    // count of 0 or less leaves the number out of the message.
    const std::int32_t all = HexByteCount(text, static_cast<std::int32_t>(text.size()));
    Warn(at, (all > 0 ? std::to_string(all) + " bytes; " : std::string()) + "the run writes the first " +
                 std::to_string(taken) + " to the meter and leaves the rest out");
  }
  static std::int32_t HexByteCount(std::string_view text, std::int32_t bytes) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(bytes));
    return HexToBytes(text, block.data(), bytes - 1);
  }

  std::string KindNames(const Member& array) const {
    std::string names;
    for (const Kind& kind : array.kinds) {
      // Only declared kinds are offered; each kind may have several names.
      if (!kind.declared) continue;
      for (std::string_view name : kind.names) names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return names;
  }

  void CheckArray(const Member& array, const Json& value, const std::string& at) {
    // Opens the quote of the run's unknown-kind message; CheckElement closes it, after the kind's
    // name where there is one.
    unknownKindFailure_ = "the run stops with \"" + std::string(array.unknownKind);
    std::size_t index = 0;
    std::map<std::int64_t, std::string> slots;  // param_index -> the first description that has it
    for (const Json& element : value) {
      const std::string place = at + "[" + std::to_string(index++) + "]";
      const Kind* kind = CheckElement(array, element, place);
      // Descriptions the run does not take claim no record.
      if (kind == nullptr) continue;
      // The run writes each description into the record its index names: a second one with the
      // same index is written into the first one's record, field by field over it.
      const std::int64_t slot = doc::Integer(element, "param_index");
      const Member* indexMember = format::FindMember(kind->members, "param_index");
      if (indexMember != nullptr && OutsideRunRange(*indexMember, slot)) continue;  // the run stops there
      // The first description keeps the index. With [0] and [3] both at index 2, the warning lands
      // on [3].param_index and names [0].
      const auto [first, added] = slots.emplace(slot, place);
      if (!added)
        Warn(Join(place, "param_index"), std::to_string(slot) + " is also the index of " + first->second +
                                             "; the run merges both into one channel record, this one's "
                                             "fields over the other's");
    }
  }

  // The description's kind when the run takes it, and so writes it into a channel record.
  const Kind* CheckElement(const Member& array, const Json& element, const std::string& at) {
    if (!element.is_object()) {
      Refuse(at, "must be an object (a channel description); found " + Show(element) + "; " +
                     unknownKindFailure_ + "\"");
      return nullptr;
    }
    const Json* type = doc::Value(element, "param_type");
    if (type == nullptr) {
      Refuse(Join(at, "param_type"), "required member is missing; " + unknownKindFailure_ + "\"");
      return nullptr;
    }
    // A string kind is re-decoded as the editor would show it; a non-string kind gets the run's
    // text reading, for the message.
    const std::string name = type->is_string() ? Str(*type) : doc::Text(element, "param_type");
    // A non-string param_type never matches a kind.
    const Kind* kind = type->is_string() ? format::FindKind(array, name) : nullptr;
    if (kind == nullptr) {
      // A text as the document's editor shows it, re-decoded in UTF-8 mode.
      Refuse(Join(at, "param_type"), "unknown kind " + Show(type->is_string() ? Json(name) : *type) +
                                         "; the schema allows " + KindNames(array) + "; " +
                                         unknownKindFailure_ + name + "\"");
      return nullptr;
    }
    // Undeclared kinds are still checked, after this note.
    if (!kind->declared) {
      Add(Join(at, "param_type"), Quoted(name) + " is not a kind the schema declares for " +
                                      std::string(array.name) + "; the run still accepts it");
    }
    // kind_ is set only while this description's members are checked, so CheckFieldWidth looks up
    // widths by kind there, and by place everywhere else.
    kind_ = kind;
    CheckObject(kind->members, element, at, "kind " + Quoted(name), kind->declared);
    kind_ = nullptr;
    return kind;
  }

  bool utf8Mode_;
  const CodePage& codePage_;
  std::vector<Violation> out_;
  // The run's message for an unknown kind, with its quote left open; CheckArray sets it for each
  // array.
  std::string unknownKindFailure_;
  const Json* root_ = nullptr;
  const Kind* kind_ = nullptr;  // the kind of the channel description being checked
};

}  // namespace

// A fresh Checker for each call, so no state carries over between documents.
std::vector<Violation> CheckDocument(const Json& root, bool utf8Mode, const CodePage& codePage) {
  return Checker(utf8Mode, codePage).Run(root);
}

std::vector<Violation> CheckDocument(const Json& root) {
  // Without the bytes there is no marker reading to go on, so the document is taken as not in
  // UTF-8 mode, with the ANSI code page.
  return CheckDocument(root, false, CodePage::Ansi());
}

std::vector<Violation> CheckDocumentBytes(std::string_view bytes, const CodePage& codePage) {
  const std::string failure = "; the run stops with \"Ошибка парсинга\"";
  // Too short for the encoding to be told: one refused violation, returned before any decoding.
  if (bytes.size() < 4)
    return {{"", "not a JSON document: shorter than 4 bytes, too short to tell its encoding" + failure, false,
             true}};
  JsonSyntaxError error;
  std::optional<Json> root = ParseLenientJson(DecodeDocumentText(bytes, codePage), &error);
  // A syntax error gives one refused violation, placed at the line and column of the error.
  if (!root) {
    return {
        {"line " + std::to_string(error.line) + ", column " + std::to_string(error.column),
         EscapeControls("not a JSON document: expected " + error.expected + ", found " +
                        (error.found.empty() ? "the end of the text" : Show(Json(error.found))) + failure),
         false, true}};
  }
  std::string marker = doc::Text(*root, "rustest");
  // UTF-8 mode is chosen only when the marker fails as read but matches after Redecode.
  bool utf8Mode = marker != format::kEncodingMarker && codePage.Redecode(marker) == format::kEncodingMarker;
  return CheckDocument(*root, utf8Mode, codePage);
}

}  // namespace velmo
