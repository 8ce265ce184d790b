#pragma once

#include <string>

namespace tarvex::test {

// A FIFO made at `path` with its reading end open (without waiting for a writer), so a program
// that writes to it finds a reader; what arrived is read once the writer is done.
class OpenFifo {
  public:
    explicit OpenFifo(const std::string& path);
    ~OpenFifo();
    OpenFifo(const OpenFifo&) = delete;
    OpenFifo& operator=(const OpenFifo&) = delete;

    // Everything written to it so far.
    std::string Received() const;

  private:
    int m_fd = -1;
};

}  // namespace tarvex::test
