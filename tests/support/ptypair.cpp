/*
 * Plays the device at the master end of a pseudo-terminal, while the program under test opens the
 * slave path. Write and Read share the master descriptor until Unplug closes it.
 */
#include "support/ptypair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

namespace tarvex::test {

PtyPair::PtyPair() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        throw std::runtime_error("cannot create a pseudo-terminal");
    }
    m_slavePath = ptsname(m_master);
}

PtyPair::~PtyPair() { Unplug(); }

void PtyPair::Write(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
        // write may take only part of the bytes, so the loop goes on from there.
        done += static_cast<std::size_t>(n);
    }
}

Bytes PtyPair::Read(std::size_t count, std::chrono::milliseconds limit) {
    Bytes received;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (received.size() < count) {
        // Recomputed each round, so the limit covers the whole call; when it runs out, the bytes
        // received so far are returned.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{m_master, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        std::uint8_t chunk[4096];
        // Asks for no more than is still missing, which leaves later bytes for the next Read.
        const ssize_t n = read(m_master, chunk, std::min(sizeof chunk, count - received.size()));
        if (n <= 0) {
            // No slave side open right now: nothing to read, but the limit still holds.
            usleep(1000);
            continue;
        }
        received.insert(received.end(), chunk, chunk + n);
    }
    return received;
}

void PtyPair::Unplug() {
    if (m_master >= 0) close(m_master);
    // Keeps the destructor from closing the descriptor again after an Unplug.
    m_master = -1;
}

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace tarvex::test
