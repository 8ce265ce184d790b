#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim/meterdata.h"
#include "sim/simbytes.h"

namespace tarvex::sim {

// What the meter makes of one request: its kind (for the request record and for aiming faults)
// and the reply, if it answers at all.
struct Answer {
    std::string kind;
    std::optional<Bytes> reply;
};

// The meter's side of every wire format of one model and family. Pure: bytes in, bytes out,
// the meter's data changed by writes and resets. Any input, however malformed, is answered or
// ignored; none can crash it.
class MeterBrain {
  public:
    MeterBrain(Model model, Family family, MeterData data);

    Answer Respond(const Bytes& request);
    const MeterData& Data() const { return m_data; }
    // Puts back data taken from Data() earlier: what the requests since then changed is lost.
    void RestoreData(MeterData data) { m_data = std::move(data); }
    Model GetModel() const { return m_model; }

  private:
    Answer RespondInFamily(const Bytes& request);
    Answer RespondRq7a(const Bytes& request);
    Answer RespondRv7b(const Bytes& request);
    Answer RespondTwoLetter(const Bytes& request);
    Answer RespondText(std::string_view line);

    Answer TextThreshold(std::string_view command, bool set);

    Bytes Rq7aMemory(const Bytes& request, const Bytes& payload30) const;
    Bytes ThresholdFrameValues(int row) const;
    std::vector<int> FrameGroups() const;

    Model m_model;
    Family m_family;
    MeterData m_data;
    std::size_t m_nextFrameRecord = 0;  // "DN" walks the records in the meter's own order
};

}  // namespace tarvex::sim
