#include "meter/meterlink.h"

#include <algorithm>

#include "meter/pause.h"

namespace tarvex {

CMeterLink::CMeterLink(DeviceType deviceType, PageKind page, std::string sysfsRoot)
    : m_deviceType(deviceType), m_page(page), m_finder(std::move(sysfsRoot)) {}

bool CMeterLink::ConnectMeter() {
    if (m_comm.IsOpen()) return true;
    const std::string port = RunProbe();
    if (port.empty()) return false;
    m_comm.OpenPort(port, BaudRateOf(m_deviceType));
    return m_comm.IsOpen();
}

std::string CMeterLink::RunProbe() {
    switch (m_deviceType) {
        case DeviceType::RQ7A:
            return m_finder.ProbeAA40();
        case DeviceType::RV7B:
            return m_page == PageKind::AdjustValue ? m_finder.ProbeTN() : m_finder.ProbeAA79();
        case DeviceType::RQ8A:
        case DeviceType::RQ8C:
            return m_finder.ProbeTN();
    }
    return {};
}

std::optional<wire::Bytes> CMeterLink::Exchange(std::span<const std::uint8_t> command,
                                                const ExchangeShape& shape) {
    wire::Bytes reply(std::max(shape.capacity, shape.replyBuffer), 0);
    if (!m_comm.SendAndWait(command)) return std::nullopt;
    Pause(shape.settleMs);
    m_comm.ReadBytes(std::span(reply).first(shape.capacity), shape.readLimitMs);
    return reply;
}

}  // namespace tarvex
