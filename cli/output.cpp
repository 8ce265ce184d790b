/*
 * Carries results to standard output or a file and messages to standard error, and turns each
 * outcome into an exit status. WriteOutput and WriteJson both end in WriteStdout when the result
 * goes to standard output. OutputClash writes nothing: it is for a command to call before its
 * work, while no file has been replaced yet.
 */
#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/commands.h"
#include "cli/history.h"
#include "files/csvfile.h"
#include "files/filereplace.h"
#include "files/printabletext.h"

namespace tarvex::cli {

void Tell(const std::string& message) {
    std::fprintf(stderr, "tarvex-cli: %s\n", text::Printable(message, "\n").c_str());
}

int WriteStdout(const std::string& output) {
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    // Only a terminal gets the filtered text; a pipe or file must receive the exact bytes.
    const std::string shown = terminal ? text::Printable(output, "\t\r\n") : output;
    // Cleared so that an older error is not given as the reason; if it is still 0 after a failure,
    // the message names none.
    errno = 0;
    // A short write may show only at the flush, as the text can still sit in the buffer.
    if (std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size() &&
        std::fflush(stdout) == 0) {
        return kExitDone;
    }
    // Saved first, because Tell writes too and may change errno.
    const int error = errno;
    Tell("standard output could not be written" +
         (error != 0 ? ": " + std::generic_category().message(error) : std::string()) + ".");
    return kExitFileError;
}

int WriteOutput(const std::string& path, const std::string& contents) {
    if (path.empty() || path == "-") return WriteStdout(contents);
    const files::SaveResult result = files::Save(path, contents);
    if (result.status == files::SaveStatus::Saved) return kExitDone;
    Tell(csv::SaveFailureMessage(result, path));
    return kExitFileError;
}

int WriteJson(json::Writer& out) {
    out.EndObject();
    return WriteStdout(out.Text() + "\n");
}

namespace {

bool IsFile(const std::string& path) { return !path.empty() && path != "-"; }

// Two names of one file: the same file where both exist (links and "./" included), else the
// same absolute path.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
    // Resolves the part that exists and tidies the rest, so "./a.csv" and "a.csv" match before
    // either is created.
    return fs::weakly_canonical(fs::absolute(a, error), error) ==
           fs::weakly_canonical(fs::absolute(b, error), error);
}

}  // namespace

std::optional<std::string> OutputClash(const std::vector<NamedFile>& outputs,
                                       std::vector<NamedFile> inputs) {
    // Empty in a build without history, and IsFile then skips it.
    inputs.push_back({"the history database", HistoryDatabaseFile()});
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& output = outputs[i];
        if (!IsFile(output.path)) continue;
        for (const NamedFile& input : inputs) {
            if (IsFile(input.path) && SameFile(output.path, input.path)) {
                return output.name + " " + text::Printable(output.path) + " is " + input.name +
                       ", which it would replace. Nothing was done.";
            }
        }
        // Starts past i, so each pair is compared once: 0-1, 0-2, 1-2.
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            if (IsFile(outputs[j].path) && SameFile(output.path, outputs[j].path)) {
                return output.name + " and " + outputs[j].name + " name the same file, " +
                       text::Printable(output.path) +
                       ": one would replace the other. Nothing "
                       "was done.";
            }
        }
    }
    return std::nullopt;
}

}  // namespace tarvex::cli
