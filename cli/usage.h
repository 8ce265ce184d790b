#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

// Telling a mistyped command line apart from the rest: CLI11 reports a misspelt command as a
// missing one and a misspelt option as an extra argument, without naming what was meant.
namespace tarvex::cli {

// The candidate `word` is most likely a misspelling of (case ignored, a swapped pair of letters
// counted as one change); nothing when none is close enough to guess.
std::optional<std::string> Nearest(std::string_view word,
                                   const std::vector<std::string>& candidates);

// Walks `args` (without the program name) through `app`'s commands and options; the message for
// the first command or option it does not know ("unknown command 'recrods'; did you mean
// 'records'?"), or nothing when every name is known.
std::optional<std::string> UnknownName(const CLI::App& app, const std::vector<std::string>& args);

}  // namespace tarvex::cli
