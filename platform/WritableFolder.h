#pragma once
// Whether the program can keep its files in a folder: proved by making the folder and writing a
// small file there, not by asking about permissions (root is allowed everything on paper, and a
// read-only medium or a network share answers permission questions wrongly).
#include <filesystem>
#include <string>

namespace velmo {

// Makes the folder (with its parents) when missing and writes and removes a probe file in it.
// Empty when that worked; otherwise why not, in a phrase that follows "Cannot use the folder X: ".
std::string WritableFolderProblem(const std::filesystem::path& folder);

}  // namespace velmo
