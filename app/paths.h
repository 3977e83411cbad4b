// Paths and folders the program makes for the user: a path made absolute against the
// current directory, the executable's folder, a folder made with its missing parents, and
// a check that a folder takes new files. Paths are Windows-style; '\' and '/' both separate.
#pragma once

#include <cstddef>

// out = path when it is absolute (it starts with a separator or a drive), else the
// current directory, a separator and path. 0 when the result does not fit size.
int path_absolute(const char* path, char* out, size_t size);
// out = the executable's folder as GetModuleFileNameA writes it, ending in a separator.
// 0 when it is unknown or does not fit size.
int path_exe_folder(char* out, size_t size);
// 1 when the folder exists afterwards, made along with any missing parents.
int folder_make(const char* path);
// 1 when a new file can be made in the folder (one is made and removed again).
int folder_takes_files(const char* path);
