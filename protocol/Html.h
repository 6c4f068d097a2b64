#pragma once
// Texts from outside (a record, a document, a meter, a file name) put into an HTML page: they
// can neither open a tag nor an attribute, and no control character reaches the page.
#include <string>
#include <string_view>

namespace velmo::html {

// The text with & < > " ' as character references, control characters shown as escapes.
std::string Escape(std::string_view utf8);

// A notice's lines (separated by CR, LF or CR LF) escaped and joined with <br>.
std::string EscapeLines(std::string_view utf8);

// The head of a printable A4 page in Russian with its own styles (no script, nothing fetched),
// up to and including <body>; `title` is escaped here.
std::string PageStart(std::string_view title);
inline constexpr std::string_view PageEnd = "</body>\n</html>\n";

}  // namespace velmo::html
