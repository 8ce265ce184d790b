#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "meter/devicetype.h"
#include "meter/portfinder.h"
#include "meter/vantrelcomm.h"
#include "meter/wire.h"

namespace tarvex {

// How a page finds its meter. The Adjust value page searches with the two-letter/text probe even
// on RV7B, where the table pages use the AA79 probe.
enum class PageKind { Threshold, OpticalPower, AdjustValue };

// The shape of one exchange: after the meter starts to answer, wait `settleMs`, then read once.
struct ExchangeShape {
    int settleMs;
    std::size_t capacity;  // most bytes read
    int readLimitMs;
    std::size_t replyBuffer = 0;  // zeroed reply buffer, when larger than `capacity` (text replies)
};

// One page's link to the meter: its serial port, its port finder and the exchange shape every
// operation repeats. Used from the page operation's worker thread only.
class CMeterLink {
  public:
    CMeterLink(DeviceType deviceType, PageKind page, std::string sysfsRoot = "/sys");

    // Makes sure the port is open on the meter: reuses a port still open from an operation that
    // stopped early, otherwise searches with the page's probe and opens the port found. False
    // when no meter was found or its port could not be opened; the caller then re-enables its
    // buttons and tells the operator.
    bool ConnectMeter();

    // Sends `command` (the whole buffer), waits for the reply to start and to settle, and reads
    // it once into a zeroed buffer. Nothing when the send failed or no reply started within the
    // link's limit: the operation then stops and leaves the port open.
    std::optional<wire::Bytes> Exchange(std::span<const std::uint8_t> command,
                                        const ExchangeShape& shape);

    bool TextProtocol() const { return m_finder.TextProtocol(); }
    DeviceType Device() const { return m_deviceType; }
    void ClosePort() { m_comm.ClosePort(); }
    bool IsOpen() const { return m_comm.IsOpen(); }

  private:
    std::string RunProbe();

    const DeviceType m_deviceType;
    const PageKind m_page;
    CVantrelComm m_comm;
    CPortFinder m_finder;
};

}  // namespace tarvex
