#pragma once
// Whether a person is watching: a line updated in place is for a terminal, never for a file or
// a pipe that a script reads.
namespace velmo {

bool StandardErrorIsTerminal();

}  // namespace velmo
