// Outside input shown in a message.
#pragma once

#include <string>
#include <string_view>

namespace hailstone::cli {

// The text in single quotes, cut after 60 bytes (then "..."), with every byte
// that is not printable ASCII, and the quote and backslash themselves,
// written as \xHH: no control character, invalid UTF-8 or sheer length
// reaches the terminal.
std::string Quote(std::string_view text);

// A file name the same way but whole: two names that differ only past 60
// bytes are two files, and a script finds its file in the message.
std::string QuoteName(std::string_view name);

}  // namespace hailstone::cli
