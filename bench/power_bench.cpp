// Optical Power upload at real link time against the meter stand-in at line rate: 1000 records
// (900 on RQ7A) per wire variant, in both pacings. Fast (replies taken the moment they are
// complete) is over its line floor: per exchange the request (or the stand-in's turn-around) and
// the reply on the line and the link's guard (bench/floors.h). Paced (the described waits) is
// over the floor the meter's documented waits and the line allow. Then the speed-up, and the
// process's peak memory (RSS) with the records held.
// Goal: fast at most 1.15 x its floor; at least 1.8 x faster than paced where the line allows it.
//
//   bench_power [--page] [--records N] [slot|text|frames|q]...   (default: all four in turn)
//
// --page runs the upload through the Optical Power page, shown (offscreen unless a display is
// set), with its grid painting each record as it arrives; the time then runs from the first
// request after the port search to the Upload button coming back.
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "floors.h"
#include "meter/meterlink.h"
#include "meter/pacing.h"
#include "meter/pagehost.h"
#include "pages/power/powerpage.h"
#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "resources/ids.h"
#include "sim/meterbrain.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "ui/messagebox.h"

namespace {

using namespace tarvex;
using Clock = std::chrono::steady_clock;

constexpr double kBitMs19200 = 1000.0 / 19200;
constexpr double kBitMs9600 = 1000.0 / 9600;
constexpr int kBitsPerByte = 11;  // 8N2 and a start bit

// A page that only counts: every call returns at once; records reach the tables directly.
class QuietHost : public IPageHost {
  public:
    MessageAnswer ShowMessage(const std::string& text, MessageButtons, MessageIcon) override {
        message = text;
        return MessageAnswer::Ok;
    }
    void EnableButtons(std::span<const int>, bool) override {}
    void EndOperation(std::span<const int>) override {}
    std::optional<std::string> EditText(int) override { return std::string(); }
    void SetText(int, const std::string&) override {}
    void ShowControl(int, bool) override {}
    void SetProgressRange(int, int, int) override {}
    void SetProgressPos(int, int) override {}
    bool RunOnPage(std::function<void()> call) override {
        call();
        return true;
    }
    std::string message;
};

// Every SendAndWait waits 10 ms more once the reply has begun, before the settle time starts.
constexpr int kAfterFirstReplyMs = 10;

// The floor of one exchange: the request on the line, then the longer of the wait after the
// reply began (10 ms and the settle time) and the reply on the line, then the pause after it.
struct Exchange {
    int requestBytes;
    int replyBytes;
    int settleMs;
    int pauseMs;
};

struct Floor {
    double tightMs = 0;  // settle, pauses, request and reply line time, the reply inside the settle
    int exchanges = 0;
};

void Add(Floor& floor, const Exchange& e, double bitMs, int times = 1) {
    const double request = e.requestBytes * kBitsPerByte * bitMs;
    const double reply = e.replyBytes * kBitsPerByte * bitMs;
    const int waits = kAfterFirstReplyMs + e.settleMs;
    floor.tightMs += times * (request + std::max<double>(waits, reply) + e.pauseMs);
    floor.exchanges += times;
}

struct Variant {
    const char* name;
    DeviceType type;
    sim::Model model;
    sim::Family family;
    int records;
};

const Variant kVariants[] = {
    {"slot", DeviceType::RQ7A, sim::Model::RQ7A, sim::Family::AaFrames, 900},
    {"text", DeviceType::RQ8A, sim::Model::RQ8A, sim::Family::Text, 1000},
    {"frames", DeviceType::RQ8C, sim::Model::RQ8C, sim::Family::TwoLetterFrames, 1000},
    {"q", DeviceType::RV7B, sim::Model::RV7B, sim::Family::AaFrames, 1000},
};

Floor FloorOf(const Variant& v, int records, const sim::MeterData& data) {
    Floor floor;
    switch (v.type) {
        case DeviceType::RQ7A:
            Add(floor, {40, 40, 0, 0}, kBitMs19200, 1 + 60 + records);
            break;
        case DeviceType::RV7B:
            Add(floor, {79, 79, 0, 200}, kBitMs9600, 1 + records);
            break;
        default:
            if (v.family == sim::Family::Text) {
                const int countReply = static_cast<int>(std::to_string(records).size()) + 3;
                Add(floor, {120, countReply, 200, 0}, kBitMs9600);
                for (const std::string& line : data.textRecords) {
                    Add(floor, {120, static_cast<int>(line.size()) + 2, 300, 0}, kBitMs9600);
                }
            } else {
                Add(floor, {20, 56, 200, 0}, kBitMs9600);
                Add(floor, {20, 56, 200, 1}, kBitMs9600, 1 + records);
            }
    }
    return floor;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One upload: the records read, the wall time from the first request after the port search,
// and its floor for the pacing it ran at.
struct Upload {
    int records = 0;
    double wallMs = 0;
    double floorMs = 0;
    int exchanges = 0;
    std::string message;
};

// The fast floor of the exchanges the stand-in logged, as a meter of the same data answers them.
double LineFloorMs(const Variant& v, const sim::MeterSim& meter, int records) {
    sim::MeterBrain brain(v.model, v.family, sim::MakeMeterData(v.model, records, 1));
    double ms = 0;
    for (const sim::ReceivedRequest& request : meter.Requests()) {
        const sim::Answer answer = brain.Respond(request.bytes);
        if (request.kind == "probe") continue;
        // The AA record reads have no settle time, so no guard either.
        ms += bench::FastExchangeMs(request.bytes.size(), answer.reply ? answer.reply->size() : 0,
                                    BaudRateOf(v.type), v.family != sim::Family::AaFrames);
    }
    return ms;
}

Upload Timed(const Variant& v, const sim::MeterSim& meter, int records, bool paced) {
    Upload upload;
    if (paced) {
        const Floor floor = FloorOf(v, records, meter.Data());
        upload.floorMs = floor.tightMs;
        upload.exchanges = floor.exchanges;
    } else {
        upload.floorMs = LineFloorMs(v, meter, records);
    }
    return upload;
}

// The upload through the page on screen; returns once the Upload button is enabled again.
Upload RunOnPage(const Variant& v, int records, bool paced) {
    AskDescribedPacing(paced);
    sim::MeterSim meter({v.model, v.family, records, 1, true, {}});
    const test::PortSetup ports({meter.PortPath()});
    std::string message;
    ui::SetMessageBoxHandler([&](QWidget*, const QString& text, auto, auto) {
        message = text.toStdString();
        return MessageAnswer::Ok;
    });
    CPowerPage page(
        v.type, [] { return HeaderFields{}; }, nullptr, ports.SysfsRoot());
    page.resize(1100, 700);
    page.show();
    auto* button = qobject_cast<QAbstractButton*>(page.Control(ids::kPowerUpload));
    button->click();
    // The upload ends when the button comes back; its message follows.
    QEventLoop loop;
    QTimer poll;
    std::optional<Clock::time_point> ended;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ended && button->isEnabled()) ended = Clock::now();
        if (ended && !message.empty()) loop.quit();
    });
    poll.start(20);
    loop.exec();
    const auto end = *ended;
    Clock::time_point start = end;
    for (const auto& request : meter.Requests()) {
        if (request.kind != "probe") {
            start = request.time;
            break;
        }
    }
    Upload upload = Timed(v, meter, records, paced);
    upload.records = page.Records().RecordCount();
    upload.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    upload.message = message;
    ui::SetMessageBoxHandler({});
    return upload;
}

Upload Run(const Variant& v, int records, bool paced) {
    AskDescribedPacing(paced);
    sim::MeterSim meter({v.model, v.family, records, 1, true, {}});
    const test::PortSetup ports({meter.PortPath()});
    CMeterLink link(v.type, PageKind::OpticalPower, ports.SysfsRoot());
    QuietHost host;
    power::PowerRecords read(v.type);
    power::PowerUpload operation(link, host, read);
    {
        const auto inUse = link.Use();
        if (!link.ConnectMeter()) return {};
    }
    meter.ClearRequests();  // the floor counts the upload's exchanges, not the search's
    const auto start = Clock::now();
    operation.UploadRecords();  // reuses the port found above: no search in the timing
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Upload upload = Timed(v, meter, records, paced);
    upload.records = read.RecordCount();
    upload.wallMs = wallMs;
    upload.message = host.message;
    return upload;
}

void Report(const Variant& v, const Upload& fast, const Upload& paced) {
    std::printf("%-6s %4d %9.0f %9.0f %6.3f %9.0f %9.0f %6.3f %8.2f %8ld  \"%s\"\n", v.name,
                fast.records, fast.wallMs, fast.floorMs, fast.wallMs / fast.floorMs, paced.wallMs,
                paced.floorMs, paced.wallMs / paced.floorMs, paced.wallMs / fast.wallMs,
                PeakRssKb(), fast.message.c_str());
    if (fast.message != paced.message)
        std::printf("%-6s paced: \"%s\"\n", v.name, paced.message.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> chosen(argv + 1, argv + argc);
    const bool onPage = std::erase(chosen, "--page") > 0;
    std::optional<int> records;
    if (auto at = std::find(chosen.begin(), chosen.end(), "--records");
        at != chosen.end() && at + 1 != chosen.end()) {
        records = std::stoi(*(at + 1));
        chosen.erase(at, at + 2);
    }
    if (onPage && qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    if (onPage) app = std::make_unique<QApplication>(argc, argv);
    std::printf("%-6s %4s %9s %9s %6s %9s %9s %6s %8s %8s  %s\n", "upload", "recs", "fast ms",
                "floor", "ratio", "paced ms", "floor", "ratio", "speed-up", "RSS kB", "message");
    for (const Variant& v : kVariants) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), v.name) == chosen.end()) {
            continue;
        }
        const int count = records.value_or(v.records);
        const auto run = onPage ? RunOnPage : Run;
        const Upload fast = run(v, count, false);
        const Upload paced = run(v, count, true);
        Report(v, fast, paced);
    }
    std::printf("goal: fast ratio <= 1.15; speed-up >= 1.8 where the line allows it\n");
    return 0;
}
