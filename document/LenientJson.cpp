/*
 * Parses JSON more loosely than the standard: it also takes both kinds of comment, single-quoted
 * strings, unquoted member names and a \' escape. One Reader walks the text once by recursive
 * descent, with ReadValue choosing the object, array, string, word or number reader by the first
 * character. Each reader advances pos_ and returns false on failure, and the first failure records
 * what was expected and where. Document turns that record into a line, a column and the character
 * found there. Within one object a repeated member name keeps its first place and takes the last
 * value.
 */
#include "document/LenientJson.h"

#include <charconv>
#include <string>
#include <unordered_set>

#include "common/TextUtils.h"
#include "common/Unicode.h"
#include "document/NumberText.h"

namespace velmo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Unquoted member names: the identifier characters of ASCII and every non-ASCII byte, so that
// Cyrillic names work in any decoding.
bool IsNameChar(char c) {
  auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up are every lead and continuation byte of UTF-8, so a name like "Канал" reads
  // as one run of name characters.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' || u >= 0x80;
}

// The character of a one-letter escape, or 0. \' is ours: it is how a single-quoted string
// holds its quote.
char SimpleEscape(char c) {
  // 0 means "not a one-letter escape", so 'u' and any unknown letter fall through to the caller's
  // own handling.
  switch (c) {
    case '"':
    case '\'':
    case '\\':
    case '/':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// Above this many members an object finds repeated names through a hash index instead of a
// scan, so that a hostile object with millions of members is still read in linear time.
constexpr std::size_t kIndexedMembers = 16;

// Borrows the text and keeps a byte position and the first failure; a Reader serves one Document
// call.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // Leading comments are skipped before the value; if nothing was recorded, the error falls back
  // to "a value" at byte 0.
  std::optional<Json> Document(JsonSyntaxError* error) {
    Json value;
    if (SkipBlank() && ReadValue(value, 0)) return value;
    if (error != nullptr) *error = ErrorAt(failedAt_, expected_ != nullptr ? expected_ : "a value");
    return std::nullopt;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  static const char* Nesting() {
    // Built once and kept static, because expected_ keeps the raw pointer and must not outlive its
    // text.
    static const std::string text =
        "at most " + std::to_string(MaxNesting) + " objects and arrays one inside the other";
    return text.c_str();
  }

  // Records what the reader expected where it stopped, and fails. The first record is the
  // innermost one: every failure is passed straight up from there.
  bool Expected(const char* what) { return ExpectedAt(pos_, what); }
  bool ExpectedAt(std::size_t at, const char* what) {
    if (expected_ == nullptr) {
      expected_ = what;
      failedAt_ = at;
    }
    return false;
  }

  // Lines count only '\n'; columns count characters, skipping UTF-8 continuation bytes (10xxxxxx).
  // Example: for "ab\nцx" failing at 'x', line is 2 and column 2, since the two bytes of "ц" count
  // once; found takes the lead byte and its continuation bytes, so it holds a whole character.
  JsonSyntaxError ErrorAt(std::size_t at, const char* expected) const {
    JsonSyntaxError error;
    error.expected = expected;
    error.line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++error.line;
        lineStart = i + 1;
      }
    }
    error.column = 1;
    for (std::size_t i = lineStart; i < at && i < text_.size(); ++i)
      if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++error.column;
    if (at < text_.size()) {
      std::size_t end = at + 1;
      while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) ++end;
      error.found.assign(text_, at, end - at);
    }
    return error;
  }

  // Skips whitespace and comments. False for a comment that never ends.
  bool SkipBlank() {
    while (!AtEnd()) {
      char c = Peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        // A line comment stops before its '\n' or '\r', which the next pass of the loop then skips
        // as whitespace.
        pos_ += 2;
        while (!AtEnd() && Peek() != '\n' && Peek() != '\r') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        std::size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return Expected("\"*/\" to end the comment");
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // depth counts containers around the value: the root sits at 0, so the outermost object or array
  // is checked as depth 1 before it recurses.
  bool ReadValue(Json& out, int depth) {
    if (AtEnd()) return Expected("a value");
    char c = Peek();
    switch (c) {
      case '{':
        return ReadObject(out, depth + 1);
      case '[':
        return ReadArray(out, depth + 1);
      case '"':
      case '\'': {
        std::string text;
        if (!ReadString(text)) return false;
        out = std::move(text);
        return true;
      }
      case 't':
        return ReadWord("true", out, true);
      case 'f':
        return ReadWord("false", out, false);
      case 'n':
        return ReadWord("null", out, nullptr);
      default:
        // Only '-' or a digit starts a number; '+', '.' and hexadecimal forms are not values here.
        if (c == '-' || IsDigit(c)) return ReadNumber(out);
        return Expected("a value");
    }
  }

  template <typename T>
  bool ReadWord(std::string_view word, Json& out, T value) {
    if (text_.substr(pos_, word.size()) != word) return Expected("a value");
    pos_ += word.size();
    out = value;
    return true;
  }

  bool ReadNumber(Json& out) {
    std::size_t start = pos_;
    if (Peek() == '-') ++pos_;
    if (AtEnd() || !IsDigit(Peek())) return Expected("a digit");
    // As in standard JSON, a leading 0 ends the integer part, so "012" reads as 0 and the '1' then
    // fails the separator check.
    if (Peek() == '0') {
      ++pos_;
    } else {
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    bool whole = true;
    if (!AtEnd() && Peek() == '.') {
      whole = false;
      ++pos_;
      if (AtEnd() || !IsDigit(Peek())) return Expected("a digit");
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
      whole = false;
      ++pos_;
      if (!AtEnd() && (Peek() == '+' || Peek() == '-')) ++pos_;
      if (AtEnd() || !IsDigit(Peek())) return Expected("a digit");
      while (!AtEnd() && IsDigit(Peek())) ++pos_;
    }
    std::string_view literal = text_.substr(start, pos_ - start);
    // A literal with no fraction or exponent becomes an int64; one out of range, such as
    // 9223372036854775808, fails from_chars and is read as a double instead.
    if (whole) {
      std::int64_t integer = 0;
      auto [end, error] = std::from_chars(literal.data(), literal.data() + literal.size(), integer);
      (void)end;
      if (error == std::errc()) {
        out = integer;
        return true;
      }
    }
    double real = 0.0;
    if (doc::detail::DecimalToDouble(literal, real) != doc::detail::DecimalResult::Ok)
      return ExpectedAt(start, "a number within the range of a double");
    out = real;
    return true;
  }

  // Fails without recording anything and without advancing, so the caller chooses the message or
  // backs out.
  bool ReadHex4(std::uint32_t& unit) {
    if (text_.size() - pos_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = HexDigitValue(text_[pos_ + i]);
      if (digit < 0) return false;
      unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    pos_ += 4;
    return true;
  }

  // Text between escapes is copied one run at a time; the other quote character and raw control
  // characters pass through as they are.
  bool ReadString(std::string& out) {
    const char quote = text_[pos_++];
    while (true) {
      std::size_t run = pos_;
      while (run < text_.size() && text_[run] != quote && text_[run] != '\\') ++run;
      out.append(text_, pos_, run - pos_);
      pos_ = run;
      if (AtEnd()) return Expected(quote == '"' ? "'\"' to end the string" : "\"'\" to end the string");
      if (text_[pos_++] == quote) return true;
      if (AtEnd()) return Expected("an escape after '\\'");
      char escape = text_[pos_++];
      if (char simple = SimpleEscape(escape)) {
        out += simple;
        continue;
      }
      // The error points at the escape letter itself, just after the backslash.
      if (escape != 'u') return ExpectedAt(pos_ - 1, "an escape after '\\' (one of \"'\\/bfnrt or u)");
      std::uint32_t unit = 0;
      if (!ReadHex4(unit)) return Expected("four hexadecimal digits after \"\\u\"");
      char32_t character = unit;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Join a following low surrogate; leave anything else to be read on its own.
        std::uint32_t low = 0;
        std::size_t mark = pos_;
        if (text_.substr(pos_, 2) == "\\u" && (pos_ += 2, ReadHex4(low)) && low >= 0xDC00 && low <= 0xDFFF) {
          character = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
          pos_ = mark;
          character = ReplacementCharacter;
        }
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        character = ReplacementCharacter;
      }
      AppendUtf8(out, character);
    }
  }

  bool ReadName(std::string& out) {
    if (AtEnd()) return Expected("a member name");
    if (Peek() == '"' || Peek() == '\'') return ReadString(out);
    // Any run of name characters is taken, so a name may start with a digit, and true or null are
    // names here.
    std::size_t start = pos_;
    while (!AtEnd() && IsNameChar(Peek())) ++pos_;
    if (pos_ == start) return Expected("a member name");
    out.assign(text_, start, pos_ - start);
    return true;
  }

  bool ReadObject(Json& out, int depth) {
    if (depth > MaxNesting) return Expected(Nesting());
    ++pos_;  // '{'
    out = Json::object();
    // ordered_map is a vector of pairs underneath, and Store works on that vector directly.
    auto& members = static_cast<Members&>(out.get_ref<Json::object_t&>());
    std::optional<NameIndex> index;
    if (!SkipBlank()) return false;
    if (!AtEnd() && Peek() == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      std::string name;
      if (!ReadName(name) || !SkipBlank()) return false;
      // After a ',' the loop expects a name, so a trailing comma before '}' fails as a missing
      // member name.
      if (AtEnd() || Peek() != ':') return Expected("':' after the member name");
      ++pos_;
      Json value;
      if (!SkipBlank() || !ReadValue(value, depth)) return false;
      Store(members, index, std::move(name), std::move(value));
      if (!SkipBlank()) return false;
      if (AtEnd() || (Peek() != '}' && Peek() != ',')) return Expected("',' or '}'");
      if (text_[pos_++] == '}') return true;
      if (!SkipBlank()) return false;
    }
  }

  using Members = Json::object_t::Container;

  // Finds members by name through their index in the object, so the names are stored once and
  // the index survives the vector's growth.
  struct NameHash {
    const Members* members;
    std::size_t operator()(std::size_t i) const { return std::hash<std::string>{}((*members)[i].first); }
  };
  struct NameEqual {
    const Members* members;
    bool operator()(std::size_t a, std::size_t b) const { return (*members)[a].first == (*members)[b].first; }
  };
  using NameIndex = std::unordered_set<std::size_t, NameHash, NameEqual>;

  // The last of equal names wins; the member keeps the place where its name first appeared.
  static void Store(Members& members, std::optional<NameIndex>& index, std::string name, Json value) {
    // Below the threshold a plain scan is cheaper; the 17th member, arriving when 16 are stored,
    // builds the index over all of them.
    if (members.size() < kIndexedMembers) {
      for (auto& member : members) {
        if (member.first == name) {
          member.second = std::move(value);
          return;
        }
      }
      // The vector's own append: ordered_map's emplace would search the members again.
      members.emplace_back(std::move(name), std::move(value));
      return;
    }
    if (!index) {
      index.emplace(members.size() * 2, NameHash{&members}, NameEqual{&members});
      for (std::size_t i = 0; i < members.size(); ++i) index->insert(i);
    }
    // The new member is appended first so the index can hash it by position; if the name is
    // already there, its value moves into the earlier member and the tail is dropped, so positions
    // in the index stay valid.
    members.emplace_back(std::move(name), std::move(value));
    auto [found, added] = index->insert(members.size() - 1);
    if (!added) {
      members[*found].second = std::move(members.back().second);
      members.pop_back();
    }
  }

  bool ReadArray(Json& out, int depth) {
    if (depth > MaxNesting) return Expected(Nesting());
    ++pos_;  // '['
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    if (!SkipBlank()) return false;
    if (!AtEnd() && Peek() == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      Json value;
      // A ']' right after a ',' fails here as "a value", so arrays take no trailing comma.
      if (!ReadValue(value, depth)) return false;
      elements.push_back(std::move(value));
      if (!SkipBlank()) return false;
      if (AtEnd() || (Peek() != ']' && Peek() != ',')) return Expected("',' or ']'");
      if (text_[pos_++] == ']') return true;
      if (!SkipBlank()) return false;
    }
  }

  // The text is not owned and must outlive the Reader; pos_ and failedAt_ are byte offsets into
  // it.
  std::string_view text_;
  std::size_t pos_ = 0;
  // Null until the first failure; it always points at a string literal or the static text of
  // Nesting.
  const char* expected_ = nullptr;
  std::size_t failedAt_ = 0;
};

}  // namespace

std::optional<Json> ParseLenientJson(std::string_view text, JsonSyntaxError* error) {
  // A fresh Reader per call, so no position or error carries over from an earlier parse.
  return Reader(text).Document(error);
}

}  // namespace velmo
