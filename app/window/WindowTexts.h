#pragma once
// Texts the operator's window shows around a run: the file dialog's filter, the question before
// a dropped document is written, where the schema went, and the status line's short form of a
// path.
#include <filesystem>
#include <functional>
#include <string>

namespace velmo {

// The file dialog offers configuration documents first and every file as the second choice;
// each window writes the filter in its system's form (the pattern of "every file" differs).
inline constexpr char DocumentFilterName[] = "Документы настройки";
inline constexpr char DocumentPattern[] = "*.json";
inline constexpr char AllFilesFilterName[] = "Все файлы";

// The question before a run of a document dropped onto the window.
std::string DropQuestion(const std::string& fileName);

// The status line and the log after the schema command: where the file went.
inline constexpr char SchemaWrittenText[] = "Схема записана: ";
// Asked before the schema replaces a file of its name that holds something else.
std::string ReplaceFileQuestion(const std::string& file);
// The status line and the log after the support file was written: where it went.
inline constexpr char SupportWrittenText[] = "Файл для поддержки записан: ";
// Asked once the support file is written: the operator attaches it to a message, so its folder
// is offered; and what is said when no file manager opened it (followed by the folder).
inline constexpr char OpenSupportFolderQuestion[] =
    "Открыть папку с файлом для поддержки, чтобы приложить его к письму?";
inline constexpr char FolderFailedText[] = "Папка не открылась. Откройте её сами: ";
// The support file could not be written in the log folder (followed by the folder).
inline constexpr char SupportNotWrittenText[] = "Файл для поддержки не записан в папку ";
// The protocol's page of the last run: written (followed by its path: the status line and the
// log), and what is said when no record is there yet or the browser did not open it (followed by
// the page's path).
inline constexpr char ProtocolWrittenText[] = "Протокол записан: ";
inline constexpr char NoProtocolText[] =
    "Протокол составляется по записи о наладке: сначала выполните операцию.";
// Ctrl+P before this launch has run a meter: the newest record of the log folder is offered,
// named by the meter's serial, the run's start and the record's file name.
std::string NewestRecordQuestion(const std::string& serial, const std::string& started,
                                 const std::string& file);
// The customer, site and place the protocol's header names: asked at the first Ctrl+P of a
// launch (filled with what was given last) and from the context menu's item; each field left
// empty is a blank line on the paper.
inline constexpr char ProtocolPartyMenuText[] = "Заказчик и объект для протокола…";
inline constexpr char ProtocolPartyQuestion[] =
    "Для шапки протокола наладки. Пустое поле останется строкой для записи от руки.";
inline constexpr char ProtocolCustomerLabel[] = "Заказчик:";
inline constexpr char ProtocolSiteLabel[] = "Объект:";
inline constexpr char ProtocolPlaceLabel[] = "Место установки прибора:";
inline constexpr char ProtocolPartyAcceptCaption[] = "Готово";
// The characters each field takes: a line of the paper's header.
inline constexpr int ProtocolPartyFieldLimit = 200;
// The context menu's item for it, and its key.
inline constexpr char ProtocolMenuText[] = "Протокол в браузере";
inline constexpr char ProtocolShortcut[] = "Ctrl+P";
inline constexpr char BrowserFailedText[] = "Браузер не открыл протокол. Откройте файл сами: ";
// The support file's name in the log folder: this stem, the date and time, ".json".
inline constexpr char SupportFileStem[] = "support_";
std::string SupportFileName(const std::string& now);

// Logged at start-up when the program's folder cannot be written (an installed program) and the
// log and the records go to the user's data folder instead, followed by that folder.
inline constexpr char LogFolderMovedText[] = "Журнал и записи ведутся в папке ";

// The status line as designed (MainWindowLayout: 259 x 58 pixels, Tahoma 16 px bold) holds three
// rows; a word wider than a row is broken anywhere, and rows beyond the third push the first ones
// out of sight. Pixels of a 96 dpi screen; a little is kept back for the line's inner margins.
inline constexpr int StatusRowPixels = 255;
inline constexpr int StatusRows = 3;
// A file name is never shorter than this on the status line: its head and its extension.
inline constexpr std::size_t StatusNameMinimumChars = 12;

// How wide a text is on the status line, in pixels of a 96 dpi screen: the view measures it in
// the line's font.
using StatusTextWidth = std::function<int(const std::string& text)>;
// Without a view to ask: 11 pixels a character, about the font's capitals.
int EstimatedStatusWidth(const std::string& text);
// The series strip's font (11 px) without a view to ask: 6 pixels a character.
int EstimatedSeriesWidth(const std::string& text);
// The rows `text` takes on the status line when it is wrapped at its spaces.
int StatusRowsTaken(const std::string& text, const StatusTextWidth& width);

// `text` in at most `chars` characters (not bytes): its head and its tail, "…" between them.
std::string ShortenMiddle(const std::string& text, std::size_t chars);
// A file name after `before` on the status line: whole when the two fit the line, shortened in
// the middle otherwise; never wider than a row (it has no place to break).
std::string StatusFileName(const std::string& name, const std::string& before,
                           const StatusTextWidth& width = EstimatedStatusWidth);

// The status line is a few words wide: a status that holds the document's full path shows the
// file name instead, shortened in the middle when the line is too narrow for it. The log and the
// tooltip keep the whole text.
std::string ShortStatusText(const std::string& status, const std::filesystem::path& document,
                            const StatusTextWidth& width = EstimatedStatusWidth);

}  // namespace velmo
