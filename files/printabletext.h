#pragma once

#include <string>
#include <string_view>

// Texts from a meter, a file or the operator, made safe to show: a control character would
// reach a terminal as a command (ESC sequences retitle or clear it) and means nothing in a
// spreadsheet cell or a printed report.
namespace tarvex::text {

// `utf8` with every control character (C0, DEL, and C1 as UTF-8) other than those in
// `keptControls` replaced by '?'.
std::string Printable(std::string_view utf8, std::string_view keptControls = {});

}  // namespace tarvex::text
