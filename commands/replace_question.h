// The question asked before a conversion replaces files that exist already.
#pragma once

#include <string>
#include <vector>

namespace vorlix {

// True when `path` names an existing regular file (through a symbolic link too): a
// file that an output written there would replace. A folder does not count (the
// write is refused), nor does a path that names nothing.
bool OutputExists(const std::string& path);

// The question for `outputs` (at least one), laid out as CommandUi::AskToReplace
// wants it: "photo.bmp already exists. Replace it?" or "3 files already exist.
// Replace them?" on the first line, then the full path of each file on a line of
// its own.
std::string ReplaceQuestion(const std::vector<std::string>& outputs);

}  // namespace vorlix
