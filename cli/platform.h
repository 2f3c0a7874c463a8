// What zrv needs from the system it runs on beyond the codec and the commands: its
// process set up for a converter, and files told apart by identity. Implemented in
// platform_posix.cpp and platform_win32.cpp.
#pragma once

#include <string>

#include "files/output_file.h"

namespace vorlix {

// Called first in main. On POSIX: a closed pipe or a file-size limit must not kill a
// batch half-way, so SIGPIPE and SIGXFSZ are ignored (the write then fails with EPIPE
// or EFBIG, which becomes that file's failure line). On Windows: `*argc` and `*argv`
// are replaced with the arguments in UTF-8 from the wide command line, the standard
// streams are put in binary mode and a console shows UTF-8.
void PrepareProcess(int* argc, char*** argv);

// True when the output goes to standard output itself ("-", /dev/stdout, or the
// file that standard output was redirected to): no text line may join it there.
bool GoesToStandardOutput(const std::string& output);

// True when standard input and standard error are both a terminal: a question asked
// on standard error can be seen and answered.
bool CanAskOnTerminal();

}  // namespace vorlix
