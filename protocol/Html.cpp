/*
 * Builds pieces of an HTML page. Escape turns a UTF-8 text into one that can neither open a tag
 * nor an attribute, and EscapeLines does the same line by line with <br> between the lines.
 * PageStart writes the document head with its print styles and a content policy that allows
 * nothing but its own inline styles.
 */
#include "protocol/Html.h"

#include "common/Unicode.h"

namespace velmo::html {

std::string Escape(std::string_view utf8) {
  // Control characters are shown as escapes first, and the five markup characters are replaced
  // afterwards.
  const std::string shown = EscapeControls(utf8);
  std::string out;
  out.reserve(shown.size());
  // Replacement works byte by byte; UTF-8 multibyte sequences never contain these ASCII bytes, so
  // Cyrillic text passes through unchanged.
  for (char c : shown) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EscapeLines(std::string_view utf8) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = utf8.find_first_of("\r\n", start);
    // With no line end left, a substr length of npos takes the rest of the text.
    out += Escape(utf8.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    out += "<br>";
    // CR LF is one break, and a lone CR or LF is one each: "a\r\n\nb" gives "a<br><br>b", and a
    // trailing line end leaves a trailing <br>.
    start = end + (utf8.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

// The content policy forbids loading anything and running any script, so escaped text is the only
// way outside words reach the page.
std::string PageStart(std::string_view title) {
  // Printed on A4 from any browser: fonts every system has, black on white, tables that keep
  // their rows whole across a page break and repeat their header row on the next page, a heading
  // kept with what follows it.
  return std::string(
             "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
             "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
             "'unsafe-inline'\">\n<title>") +
         Escape(title) +
         "</title>\n<style>\n"
         "@page { size: A4; margin: 12mm 12mm 12mm 18mm; }\n"
         "body { font-family: \"DejaVu Sans\", \"Liberation Sans\", Arial, sans-serif; font-size: 9pt; "
         "color: #000; background: #fff; margin: 0; }\n"
         "h1 { font-size: 14pt; margin: 0 0 6pt 0; }\n"
         "h2 { font-size: 10.5pt; margin: 9pt 0 3pt 0; break-after: avoid; page-break-after: avoid; }\n"
         "table { border-collapse: collapse; width: 100%; }\n"
         "th, td { border: 0.5pt solid #000; padding: 1pt 4pt; text-align: left; vertical-align: top; }\n"
         "th { background: #eee; }\n"
         "thead { display: table-header-group; }\n"
         "tr { break-inside: avoid; page-break-inside: avoid; }\n"
         "ul { margin: 3pt 0; padding-left: 14pt; }\n"
         "table.facts th { width: 32%; font-weight: normal; }\n"
         "td.mono { font-family: \"DejaVu Sans Mono\", \"Liberation Mono\", monospace; font-size: 8pt; "
         "word-break: break-all; }\n"
         "p.note { margin: 3pt 0; }\n"
         "table.party { margin-bottom: 6pt; }\n"
         "td.fill { height: 13pt; }\n"
         "div.signatures { margin-top: 18pt; page-break-inside: avoid; }\n"
         "div.signatures table td { border: none; padding: 10pt 4pt 0 0; }\n"
         "div.appendix { margin-top: 10pt; font-size: 8pt; }\n"
         "div.appendix h2 { font-size: 9pt; }\n"
         "</style>\n</head>\n<body>\n";
}

}  // namespace velmo::html
