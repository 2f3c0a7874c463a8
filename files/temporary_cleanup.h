// Temporary output files that SIGINT, SIGTERM and SIGHUP remove (POSIX).
//
// A named temporary file exists only where O_TMPFILE is missing, and for the moment
// between linking an unnamed file to a temporary name and renaming it. Its path sits
// in a fixed slot, so that a handler can remove it without allocating or locking.
#pragma once

#include <string>

namespace vorlix {

// Registers `path` for removal by the handlers, which it installs on first use
// where the signals still have their default action. Returns the slot, or -1 when
// the path is too long or all slots are taken: the file is then only removed on
// the ordinary paths.
int RegisterTemporary(const std::string& path);

// Frees the slot (-1 is harmless) and sets it to -1.
void UnregisterTemporary(int* slot);

}  // namespace vorlix
