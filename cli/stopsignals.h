#pragma once

#include <functional>
#include <optional>
#include <string>

// Ctrl+C (SIGINT), SIGTERM and SIGHUP for the command-line tool: while a meter operation runs
// they stop it between its exchanges (or inside a wait; a threshold row is always written whole),
// so it sends nothing more and releases the port, and the tool then exits with 130.
namespace tarvex::cli {

class StopSignals {
  public:
    // Blocks the signals for this thread and every thread started after it, and opens the
    // descriptors they are read from. Make it first, before any thread starts.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Runs `work` on a thread of its own and waits for it. On a stop signal asks it to stop and
    // still waits for it to end. True when a stop signal came.
    bool RunCancellable(const std::function<void()>& work);

    // Asks `question` on standard error and reads the answer from standard input (a terminal):
    // true for "y" or "yes"; nothing when a stop signal came first.
    std::optional<bool> AskYesNo(const std::string& question);

  private:
    int m_signalFd = -1;
};

}  // namespace tarvex::cli
