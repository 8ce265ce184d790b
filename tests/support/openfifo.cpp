/*
 * Makes a FIFO, holds its reading end and hands over what has arrived.
 */
#include "support/openfifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace tarvex::test {

OpenFifo::OpenFifo(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
    m_fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) throw std::runtime_error("cannot open the FIFO");
}

OpenFifo::~OpenFifo() { close(m_fd); }

std::string OpenFifo::Received() const {
    std::string text;
    char buffer[4096];
    // Ends at 0 when no writer is left, or at -1 when nothing is waiting; bytes read are gone from
    // the FIFO.
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace tarvex::test
