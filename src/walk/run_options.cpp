/*
 * Makes spellings of an extension that differ only in ASCII case equivalent, so a set keeps one.
 */
#include "run_options.h"

namespace {

unsigned char fold_ascii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

bool ascii_case_less::operator()(const std::string& a, const std::string& b) const
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = fold_ascii(static_cast<unsigned char>(a[i]));
        const unsigned char y = fold_ascii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    // Reached with equal folded prefixes: "c" comes before "CPP".
    return a.size() < b.size();
}
