// File names in the order people count: "beach 2" before "beach 10".
#pragma once

#include <string>

namespace vorlix {

// True when `a` comes before `b`: runs of ASCII digits compare by their value (leading
// zeros only break ties, fewer first), everything else byte by byte. A strict weak
// order, for std::sort.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace vorlix
