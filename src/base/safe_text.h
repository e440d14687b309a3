#pragma once
// Text from outside (a server's answer, a modem's port description, a file name)
// made safe to show in the status log, on a terminal and in a log file.

#include <string>
#include <string_view>

namespace varne4 {

// Bytes below 0x20 and 0x7F as "\xNN" (lower-case hex), so that a peer can neither
// move the cursor of the operator's terminal nor forge a log line of its own.
// Every other byte is kept, UTF-8 included.
std::string escapeControls(std::string_view text);

// A URL with the password of its user information shown as "***"
// ("http://alice:***@host/path"); anything else is returned unchanged.
std::string redactUrl(std::string_view url);

} // namespace varne4
