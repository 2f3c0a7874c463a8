// File names made safe to print on a terminal, in the manner of GNU tools' quoting.
#pragma once

#include <string>

namespace vorlix {

// `name` with every byte that a terminal could act on, or that a reader could take
// for something else, written as an escape: \n \t \r \a \b \f \v for those control
// characters, \033 and the like (octal) for the other ASCII controls and DEL, \xE9
// (hex) for each byte that is not part of valid UTF-8, also for the C1 controls
// U+0080..U+009F, and \\ for a backslash, so that every escape is unambiguous
// (on Windows, where a backslash separates folders, it stays as it is).
// Printable ASCII and valid UTF-8 (other than C1) pass unchanged: an ordinary name
// prints as it is.
std::string QuoteName(const std::string& name);

}  // namespace vorlix
