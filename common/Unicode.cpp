/*
 * Converts between UTF-8, code points and UTF-16LE, and escapes text for display. SequenceAt is
 * the one strict UTF-8 reader: DecodeUtf8 and EscapeControls both go through it, so a malformed
 * byte gives U+FFFD in both. AppendUtf8 is the one writer, used for every UTF-8 output. The UTF-16
 * helpers all decode first, so the surrogates and out-of-range values are already replaced when
 * they compute units.
 */
#include "common/Unicode.h"

namespace velmo {

void AppendUtf8(std::string& out, char32_t cp) {
  // U+D800..U+DFFF cannot stand alone in UTF-8, and nothing above U+10FFFF can be encoded in four
  // bytes, so both are written as U+FFFD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = ReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

// The code point of the well-formed sequence at `i` and its length; 0 for a malformed one.
std::size_t SequenceAt(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t extra;
  char32_t minimum;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    // C0 and C1 are excluded because any two-byte form from them would be overlong.
    extra = 1, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // E0 and ED leads are allowed here; their overlong and surrogate forms are caught by the range
    // test after decoding.
    extra = 2, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    // F5 and above would start values beyond U+10FFFF; F4 followed by 0x90 or more is caught later
    // by the range test.
    extra = 3, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed: a lone "\xC3" as the last byte gives
  // 0.
  if (i + extra >= s.size()) return 0;
  for (std::size_t j = 1; j <= extra; ++j) {
    const auto b = static_cast<unsigned char>(s[i + j]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms fail the minimum: "\xE0\x80\x80" decodes to 0, below 0x800. "\xED\xA0\x80"
  // decodes to U+D800, a surrogate.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return extra + 1;
}

// Characters that change how the text around them shows without being seen: the controls, the
// bidirectional embeddings, overrides and isolates (which can turn "12345678" into "87654321" on
// the screen), and the line and paragraph separators.
bool ShownEscaped(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t length = SequenceAt(s, i, cp);
    out.push_back(length == 0 ? ReplacementCharacter : cp);
    // Only one byte is skipped after a malformed sequence, so a truncated "\xE2\x82" gives two
    // U+FFFD: the lead fails as truncated, then the stray continuation byte fails as a lead.
    i += length == 0 ? 1 : length;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t k) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char16_t u = unit(k);
    // A high surrogate pairs only with an immediately following low one; a high surrogate in the
    // last unit falls through to U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char16_t low = unit(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    // An unpaired high or low surrogate becomes U+FFFD; any other unit is its own code point.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? ReplacementCharacter : u);
  }
  return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto put = [&](char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (char32_t cp : DecodeUtf8(utf8)) {
    // DecodeUtf8 leaves no surrogates and nothing beyond U+10FFFF, so only this branch needs a
    // pair. U+1F600 minus 0x10000 is 0xF600, which gives D83D and DE00, each written low byte
    // first.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::uint16_t FirstUtf16Unit(std::string_view utf8) {
  // Four bytes hold the longest UTF-8 sequence, so decoding them yields the first character
  // without decoding the whole text; a malformed first byte gives 0xFFFD.
  const std::u32string text = DecodeUtf8(utf8.substr(0, 4));
  if (text.empty()) return 0;
  const char32_t cp = text.front();
  if (cp >= 0x10000) return static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
  return static_cast<std::uint16_t>(cp);
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t n = 0;
  // Each malformed byte counts as one unit, as the U+FFFD that DecodeUtf8 puts in its place.
  for (char32_t cp : DecodeUtf8(utf8)) n += cp >= 0x10000 ? 2 : 1;
  return n;
}

std::string EscapeControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const std::size_t length = SequenceAt(utf8, i, cp);
    if (length == 0) {
      // As DecodeUtf8 reads it: one replacement character, and on with the next byte.
      AppendUtf8(out, ReplacementCharacter);
      ++i;
      continue;
    }
    if (!ShownEscaped(cp)) {
      // Characters that need no escape are copied as their original bytes, not re-encoded.
      out.append(utf8.substr(i, length));
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else {
      static constexpr char digits[] = "0123456789abcdef";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += digits[(cp >> shift) & 15];
    }
    i += length;
  }
  return out;
}

}  // namespace velmo
