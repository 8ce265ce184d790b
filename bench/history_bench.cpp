// The upload history's database, in a scratch folder on the machine's disk: writing a full page
// of records (1000, on RV7B with six wavelengths a record) as one upload, listing 10 000 kept
// uploads of one model, and the file's size per 10 000 records.
// Goals: a write under 50 ms, a listing under 100 ms, under 2 MB per 10 000 records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "history/storedforms.h"
#include "history/uploadhistory.h"

namespace {

using namespace tarvex;
namespace fs = std::filesystem;

// A scratch folder with a fresh database, removed with it.
class ScratchHistory {
  public:
    ScratchHistory() {
        char pattern[] = "/tmp/tarvex-history-bench-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_history = std::move(history::UploadHistory::Open(File()).history);
    }
    ~ScratchHistory() {
        m_history.reset();
        fs::remove_all(m_dir);
    }
    fs::path File() const { return m_dir / "tarvex.sqlite"; }
    history::UploadHistory& History() { return *m_history; }
    // The database's bytes with its log written back.
    std::uintmax_t Bytes() {
        m_history.reset();  // the last connection to close folds the log into the file
        const std::uintmax_t bytes = fs::file_size(File());
        m_history = std::move(history::UploadHistory::Open(File()).history);
        return bytes;
    }

  private:
    fs::path m_dir;
    std::unique_ptr<history::UploadHistory> m_history;
};

// Records as an RV7B meter fills them: a power and a REF text per wavelength, varied.
history::StoredPowerRecords FullPage(DeviceType type) {
    power::PowerRecords records(type);
    records.Clear();
    records.SetRecordCount(records.Capacity());
    char text[16];
    for (int r = 0; r < records.Capacity(); ++r) {
        power::RecordTexts texts;
        for (int w = 0; w < records.Stride(); ++w) {
            std::snprintf(text, sizeof text, "-%d.%02ddBm", 10 + (r + w) % 30, (r * 7 + w) % 100);
            texts.power[w] = text;
            std::snprintf(text, sizeof text, "-%d.%02ddBm", 5 + r % 20, (r * 3 + w) % 100);
            texts.ref[w] = text;
        }
        records.Store(r, texts);
    }
    return history::StorePowerRecords(records);
}

history::UploadFacts Facts(int i) {
    history::UploadFacts facts;
    facts.model = DeviceType::RV7B;
    facts.family = "aa";
    facts.port = "/dev/ttyUSB0";
    facts.note = "Cabinet " + std::to_string(i % 97);
    facts.when = std::chrono::sys_seconds(std::chrono::seconds(1700000000 + 60 * i));
    return facts;
}

void WriteFullPageUpload(benchmark::State& state) {
    ScratchHistory scratch;
    const history::StoredPowerRecords page = FullPage(DeviceType::RV7B);
    int i = 0;
    for (auto _ : state) {
        const auto id = scratch.History().AddPowerRecords(Facts(i++), page);
        if (!id) state.SkipWithError(id.error.c_str());
    }
    state.counters["records"] = static_cast<double>(page.records.size());
}
BENCHMARK(WriteFullPageUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

void ListTenThousandUploads(benchmark::State& state) {
    ScratchHistory scratch;
    history::StoredPowerRecords one;
    one.recordCount = 1;
    for (int i = 0; i < 10000; ++i) scratch.History().AddPowerRecords(Facts(i), one);
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto uploads =
            scratch.History().List(history::UploadKind::PowerRecords, DeviceType::RV7B);
        listed = uploads.value ? uploads.value->size() : 0;
    }
    state.counters["uploads"] = static_cast<double>(listed);
}
BENCHMARK(ListTenThousandUploads)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten full pages (10 000 records) of a model; the file's bytes as a counter.
void BytesPerTenThousandRecords(benchmark::State& state) {
    const auto type = static_cast<DeviceType>(state.range(0));
    const history::StoredPowerRecords page = FullPage(type);
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        ScratchHistory scratch;
        const std::uintmax_t empty = scratch.Bytes();
        for (int i = 0; i < 10000 / static_cast<int>(page.records.size()); ++i) {
            scratch.History().AddPowerRecords(Facts(i), page);
        }
        bytes = scratch.Bytes() - empty;
    }
    state.SetLabel(ModelName(type));
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BytesPerTenThousandRecords)
    ->Arg(static_cast<int>(DeviceType::RV7B))
    ->Arg(static_cast<int>(DeviceType::RQ8A))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
