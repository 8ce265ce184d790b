// Makes the kept corpus: every page operation run against the stand-in's meter side for each
// model and family, its conversation kept as seed inputs of the targets that read its parts.
// Usage: fuzz_corpus_maker <corpus directory>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "operations.h"
#include "sim/meterbrain.h"

namespace {

using namespace tarvex;
using fuzz::Bytes;
namespace fs = std::filesystem;

// The two lists run in step: `replies[i]` is what came back for `requests[i]`.
struct Conversation {
    std::vector<Bytes> requests;
    std::vector<Bytes> replies;  // empty: the meter kept silent
};

// RQ7A and RV7B scenarios are recorded once, those of the other models once per family, which
// gives them two stems each.
std::vector<sim::Family> FamiliesOf(DeviceType type) {
    if (type == DeviceType::RQ7A || type == DeviceType::RV7B) return {sim::Family::AaFrames};
    return {sim::Family::Text, sim::Family::TwoLetterFrames};
}

// The name ends the stem of the seed's file name and keeps two recordings of one scenario apart,
// as in "x_text" and "x_frames".
const char* NameOf(sim::Family family) {
    switch (family) {
        case sim::Family::AaFrames:
            return "aa";
        case sim::Family::TwoLetterFrames:
            return "frames";
        case sim::Family::Text:
            return "text";
    }
    return "";
}

Conversation Record(const test::Scenario& scenario, sim::Family family) {
    // The cast goes by number, so DeviceType and sim::Model must give a model the same value;
    // reordering one alone would record a different meter.
    const auto model = static_cast<sim::Model>(static_cast<int>(scenario.type));
    // A new brain for each recording, so what one scenario changes in it does not carry over to
    // the next.
    sim::MeterBrain brain(model, family, sim::MakeMeterData(model, 3, 1));
    Conversation talk;
    fuzz::RunAgainst(scenario, [&](const Bytes& request) {
        // The scenario gets the reply as it came, still optional; only the kept copy turns silence
        // into an empty entry, which holds the two lists in step.
        const sim::Answer answer = brain.Respond(request);
        talk.requests.push_back(request);
        talk.replies.push_back(answer.reply.value_or(Bytes{}));
        return answer.reply;
    });
    return talk;
}

// The choice byte comes first in the file, then `rest`. A seed already there under the same name
// is overwritten.
void Write(const fs::path& file, std::uint8_t choice, const Bytes& rest) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.put(static_cast<char>(choice));
    out.write(reinterpret_cast<const char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
}

// Seeds of the targets that read single replies or requests: distinct ones only.
class PartSeeds {
  public:
    explicit PartSeeds(fs::path directory) : m_directory(std::move(directory)) {}
    void Add(const std::string& stem, std::uint8_t choice, const Bytes& bytes) {
        // A repeat is dropped whatever its stem or choice, so the first to bring the bytes names
        // the seed. Inserting before numbering makes the first suffix _1, and dropped repeats
        // leave no gaps.
        if (bytes.empty() || !m_seen.insert(bytes).second) return;
        Write(m_directory / (stem + "_" + std::to_string(m_seen.size())), choice, bytes);
    }

  private:
    fs::path m_directory;
    std::set<Bytes> m_seen;
};

// The stand-in's meters in the order the request parser's target lists them.
std::uint8_t SimMeterChoice(DeviceType type, sim::Family family) {
    switch (type) {
        case DeviceType::RQ7A:
            return 0;
        case DeviceType::RV7B:
            return 1;
        case DeviceType::RQ8A:
            return family == sim::Family::Text ? 3 : 2;
        case DeviceType::RQ8C:
            return family == sim::Family::Text ? 5 : 4;
    }
    return 0;
}

// The port search's seeds: the replies up to the probe's answer. The exchange's: the replies
// after it, under the shape the Adjust value page reads them with (text line or 36-byte frame).
void KeepLinkSeeds(const fs::path& root, const std::string& stem, DeviceType type,
                   sim::Family family, const Conversation& talk) {
    const auto answered = std::find_if(talk.replies.begin(), talk.replies.end(),
                                       [](const Bytes& reply) { return !reply.empty(); });
    if (answered == talk.replies.end()) return;
    // The silent tries before the answer stay in: two silences and then an answer make three
    // pieces.
    const std::vector<Bytes> probe(talk.replies.begin(), answered + 1);
    const std::uint8_t probeChoice = type == DeviceType::RQ7A ? 0 : type == DeviceType::RV7B ? 1 : 2;
    Write(root / "portfinder" / stem, probeChoice, fuzz::JoinPieces(probe));
    if (type == DeviceType::RQ7A || type == DeviceType::RV7B) return;
    const std::vector<Bytes> rest(answered + 1, talk.replies.end());
    // The bytes follow the order in which ShapeFrom in the exchange target reads them: capacity
    // 50, settling 50 * 4 = 200 ms, read limit 100 * 2 = 200 ms, then form 1 for a line feed, or
    // form 0 and 35 for an end at 1 + 35 % 50 = 36 bytes. The closing 3 asks for 1 + 3 % 4 = 4
    // exchanges.
    const Bytes shape = family == sim::Family::Text ? Bytes{50, 50, 100, 1, 3}
                                                    : Bytes{50, 50, 100, 0, 35, 3};
    Bytes seed(shape.begin() + 1, shape.end());
    const Bytes replies = fuzz::JoinPieces(rest);
    seed.insert(seed.end(), replies.begin(), replies.end());
    // The capacity travels as the choice byte. ShapeFrom adds 1 to what it reads, so 49 is written
    // for 50.
    Write(root / "exchange" / stem, shape.front() - 1, seed);
}

void KeepPageSeeds(const fs::path& root, const char* page, std::span<const test::Scenario> list) {
    PartSeeds records(root / "powerdecode");
    PartSeeds textRecords(root / "textrecord");
    PartSeeds requests(root / "simrequest");
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (const sim::Family family : FamiliesOf(list[i].type)) {
            const std::string stem = std::string(list[i].name) + "_" + NameOf(family);
            const Conversation talk = Record(list[i], family);
            Write(root / page / stem, static_cast<std::uint8_t>(i), fuzz::JoinPieces(talk.replies));
            requests.Add(stem, SimMeterChoice(list[i].type, family),
                         fuzz::JoinPieces(talk.requests));
            KeepLinkSeeds(root, stem, list[i].type, family, talk);
            // Compared as a string_view because `==` on two char pointers would compare addresses.
            if (std::string_view(page) != "power") continue;
            for (const Bytes& reply : talk.replies) {
                // The byte put in front makes even a silent reply non-empty, so silence gives a
                // seed here, once per page run; `textRecords` gets the bare reply and skips
                // silence.
                records.Add(stem, static_cast<std::uint8_t>(list[i].type), [&] {
                    Bytes seed{12};
                    seed.insert(seed.end(), reply.begin(), reply.end());
                    return seed;
                }());
                if (family == sim::Family::Text) {
                    textRecords.Add(stem, static_cast<std::uint8_t>(list[i].type), reply);
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_corpus_maker <corpus directory>\n");
        return 2;
    }
    const fs::path root = argv[1];
    fuzz::UseFastLink();
    KeepPageSeeds(root, "adjust", test::AdjustScenarios());
    KeepPageSeeds(root, "threshold", test::ThresholdScenarios());
    KeepPageSeeds(root, "power", test::PowerScenarios());
    return 0;
}
