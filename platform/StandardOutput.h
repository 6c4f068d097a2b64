#pragma once
// Standard output and error as the operator reads them.
namespace velmo {

// Sets up std::cout and std::cerr for the texts of this system (UTF-8). POSIX: nothing to do,
// the terminal takes UTF-8. Windows: a console shows them through its 16-bit interface
// (Cyrillic in cmd.exe and PowerShell whatever the console's code page); a file or a pipe gets
// UTF-8 with CR LF line ends. Call once, first thing in main.
void SetUpStandardOutput();

}  // namespace velmo
