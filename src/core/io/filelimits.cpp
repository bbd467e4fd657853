#include "io/filelimits.h"

#include <charconv>

namespace kv {

std::string CoordinateMessage(std::string_view what, double v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    std::string m = "the ";
    m += what;
    m += ' ';
    m.append(buf, res.ptr);
    m += " m lies outside the coordinate range of -1e9 .. 1e9 m";
    return m;
}

} // namespace kv
