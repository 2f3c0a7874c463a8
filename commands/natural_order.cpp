#include "commands/natural_order.h"

namespace vorlix {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    int zerosTie = 0;  // the first difference in leading zeros, for equal numbers
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const size_t startA = i, startB = j;
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            const size_t valueA = i, valueB = j;
            while (i < a.size() && IsDigit(a[i])) ++i;
            while (j < b.size() && IsDigit(b[j])) ++j;
            // Without leading zeros the longer number is the larger; at equal length
            // the first different digit decides. Numbers of any length, no overflow.
            if (i - valueA != j - valueB) return i - valueA < j - valueB;
            const int digits = a.compare(valueA, i - valueA, b, valueB, j - valueB);
            if (digits != 0) return digits < 0;
            const size_t zerosA = valueA - startA, zerosB = valueB - startB;
            if (zerosTie == 0 && zerosA != zerosB) zerosTie = zerosA < zerosB ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size() && i == a.size();
    return zerosTie < 0;
}

}  // namespace vorlix
