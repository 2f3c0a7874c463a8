// Windows file names: the code keeps every path in UTF-8 and turns it into UTF-16 only
// at the system call, so that any name works, not just those of the ANSI code page
// that the narrow C functions (fopen, rename, stat) go through.
#pragma once

#ifdef _WIN32

#include <string>

namespace vorlix {

// The UTF-16 form of a UTF-8 path; empty when `utf8` is empty or not valid UTF-8
// (the system call then fails on the empty name instead of opening another file).
std::wstring WidePath(const std::string& utf8);

// A path that the system takes whatever its length: one of MAX_PATH - 12 characters
// or more becomes its full path with the "\\?\" prefix ("\\?\UNC\" for a share);
// shorter ones, and those with a prefix already, stay as they are. WidePath gives
// this form.
std::wstring LongPathForm(std::wstring path);

// The UTF-8 form of a UTF-16 string (a command-line argument, a folder name).
// A lone surrogate, which UTF-8 cannot carry, becomes U+FFFD.
std::string Utf8FromWide(const std::wstring& wide);

}  // namespace vorlix

#endif  // _WIN32
