#pragma once
// Standard output and error as the operator reads them.
namespace velmo {

// Sets up std::cout and std::cerr for the texts of this system (UTF-8). POSIX: nothing to do,
// the terminal takes UTF-8. Windows: a console shows them through its 16-bit interface
// (Cyrillic in cmd.exe and PowerShell whatever the console's code page); a file or a pipe gets
// UTF-8 with CR LF line ends. Call once, first thing in main.
void SetUpStandardOutput();

// Opens descriptors 0, 1 and 2 to the null device where they are closed, so that nothing the
// program opens later (a serial port, say) takes one of them and gets the error texts meant for
// the operator written into it. Call first thing in main, before anything else is opened.
// Windows: nothing to do, a port is a handle of its own.
void KeepStandardDescriptorsOpen();

}  // namespace velmo
