#pragma once

#include <string>

namespace CLI {
class App;
}

// Shell completion made from the parser's own commands and options, so it cannot fall behind
// them: the build runs `tarvex-cli --completion bash` and installs what it prints.
namespace tarvex::cli {

// A bash script that completes `app`'s commands, options and the values of options typed MODEL
// (the model names), FILE or PORT (paths).
std::string BashCompletion(const CLI::App& app);

}  // namespace tarvex::cli
