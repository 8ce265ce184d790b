#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/json.h"

// Where the tool's commands write: messages to standard error, results to standard output or a
// file.
namespace tarvex::cli {

// A message on standard error, "tarvex-cli: " before it. Meter names, file lines and paths in
// it never carry a control character to the terminal.
void Tell(const std::string& message);

// Writes `output` byte for byte to standard output (a terminal gets no control characters but
// tabs and line ends); a failed write is told, with the system's reason. The exit status.
int WriteStdout(const std::string& output);

// Writes `contents` to standard output ("" or "-"), or to the file `path` as the page's Save
// does; the exit status.
int WriteOutput(const std::string& path, const std::string& contents);

// Ends `out`'s object and writes it as one line.
int WriteJson(json::Writer& out);

// A file a command names, with what names it ("-o", "--bands", "the history database").
struct NamedFile {
    std::string name;
    std::string path;  // "" or "-": standard input or output, never a clash
};

// Why a command may not write its outputs: one is the history database, a file the command
// reads, or another output of it (each would be replaced by the other). Nothing when they are
// all apart. The history database counts as an input wherever this build keeps one.
std::optional<std::string> OutputClash(const std::vector<NamedFile>& outputs,
                                       std::vector<NamedFile> inputs);

}  // namespace tarvex::cli
