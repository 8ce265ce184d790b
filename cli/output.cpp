#include "cli/output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/commands.h"
#include "files/csvfile.h"
#include "files/filereplace.h"
#include "files/printabletext.h"

namespace tarvex::cli {

void Tell(const std::string& message) {
    std::fprintf(stderr, "tarvex-cli: %s\n", text::Printable(message, "\n").c_str());
}

int WriteStdout(const std::string& output) {
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    const std::string shown = terminal ? text::Printable(output, "\t\r\n") : output;
    errno = 0;
    if (std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size() &&
        std::fflush(stdout) == 0) {
        return kExitDone;
    }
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

}  // namespace tarvex::cli
