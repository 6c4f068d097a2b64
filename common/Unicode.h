#pragma once
// UTF-8 is the program's text type: every std::string that holds text holds UTF-8. The 16-bit
// character semantics that matter to the meter (a character's UTF-16 code, the one byte per
// character of the 8-bit code page) are applied at the edges with these helpers.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// Appends the UTF-8 form of one code point. Surrogates and values beyond U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes UTF-8; every malformed sequence (bad lead byte, truncated, overlong, surrogate,
// beyond U+10FFFF) becomes one U+FFFD and decoding goes on with the next byte.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// Decodes UTF-16LE bytes (an odd last byte is ignored). A surrogate pair gives its character;
// an unpaired surrogate gives U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
// Encodes text as UTF-16LE without a byte-order mark.
std::string Utf8ToUtf16Le(std::string_view utf8);

// The first character's UTF-16 code unit (for a character beyond the BMP: its high surrogate);
// 0 for an empty text.
std::uint16_t FirstUtf16Unit(std::string_view utf8);

// Length in UTF-16 code units, the unit in which the document's text limits are stated.
std::size_t Utf16Length(std::string_view utf8);

// A text from outside (a document, a file name, a meter, the system) made fit for the log, the
// status line, a page and a terminal: every control character (C0, DEL and C1) is shown as an
// escape, \n, \r and \t by their short names and the others as \u followed by four hexadecimal
// digits, and so are the bidirectional embeddings, overrides and isolates (U+202A..U+202E,
// U+2066..U+2069) and the line and paragraph separators, so a text can neither break a log line,
// put binary bytes into the log, reorder what is shown around it nor send escape sequences to a
// terminal. Malformed UTF-8 becomes U+FFFD as DecodeUtf8 reads it; everything else is kept.
std::string EscapeControls(std::string_view utf8);

}  // namespace velmo
