#pragma once
// Text from a file or the command line, made safe to print on a terminal: control
// characters (C0, DEL, C1) and bytes that are not UTF-8 become \xHH, so a script cannot
// move the cursor, retitle the window or clear the screen through an error message.
// Everything else, Chinese included, is kept; escaping twice changes nothing more.
#include <string>
#include <string_view>

namespace shell {

std::string escapeForTerminal(std::string_view text);

} // namespace shell
