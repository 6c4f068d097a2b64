#pragma once
// Texts the operator's window shows around a run: the file dialog's filter, the question before
// a dropped document is written, where the schema went, and the status line's short form of a
// path.
#include <filesystem>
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
// The status line and the log after the support file was written: where it went.
inline constexpr char SupportWrittenText[] = "Файл для поддержки записан: ";
// The support file could not be written in the log folder (followed by the folder).
inline constexpr char SupportNotWrittenText[] = "Файл для поддержки не записан в папку ";
// The protocol's page of the last run: written (followed by its path), and what is said when no
// run has left a record yet or the browser did not open it (followed by the page's path).
inline constexpr char ProtocolWrittenText[] = "Протокол записан: ";
inline constexpr char NoProtocolText[] =
    "Протокол составляется по записи о наладке: сначала выполните операцию.";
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

// The status line is a few words wide: a status that holds the document's full path shows the
// file name instead. The log and the tooltip keep the whole text.
std::string ShortStatusText(const std::string& status, const std::filesystem::path& document);

}  // namespace velmo
