// Optical Power upload at real link time against the meter stand-in at line rate: 1000 records
// (900 on RQ7A) per wire variant. Prints the wall time over the floor the meter's documented
// waits and the line allow, and the process's peak memory (RSS) with the records held.
//
//   bench_power [--page] [slot|text|frames|q]...   (default: all four, one after another)
//
// --page runs the upload through the Optical Power page, shown (offscreen unless a display is
// set), with its grid painting each record as it arrives; the time then runs from the first
// request after the port search to the Upload button coming back.
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "meter/meterlink.h"
#include "meter/pagehost.h"
#include "pages/power/powerpage.h"
#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "resources/ids.h"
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
    double sumMs = 0;    // settle + pauses + request and reply line time, added up
    double tightMs = 0;  // the same with the reply overlapping the settle
    int exchanges = 0;
};

void Add(Floor& floor, const Exchange& e, double bitMs, int times = 1) {
    const double request = e.requestBytes * kBitsPerByte * bitMs;
    const double reply = e.replyBytes * kBitsPerByte * bitMs;
    const int waits = kAfterFirstReplyMs + e.settleMs;
    floor.sumMs += times * (request + waits + reply + e.pauseMs);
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

Floor FloorOf(const Variant& v, const sim::MeterData& data) {
    Floor floor;
    switch (v.type) {
        case DeviceType::RQ7A:
            Add(floor, {40, 40, 0, 0}, kBitMs19200, 1 + 60 + v.records);
            break;
        case DeviceType::RV7B:
            Add(floor, {79, 79, 0, 200}, kBitMs9600, 1 + v.records);
            break;
        default:
            if (v.family == sim::Family::Text) {
                const int countReply = static_cast<int>(std::to_string(v.records).size()) + 3;
                Add(floor, {120, countReply, 200, 0}, kBitMs9600);
                for (const std::string& line : data.textRecords) {
                    Add(floor, {120, static_cast<int>(line.size()) + 2, 300, 0}, kBitMs9600);
                }
            } else {
                Add(floor, {20, 56, 200, 0}, kBitMs9600);
                Add(floor, {20, 56, 200, 1}, kBitMs9600, 1 + v.records);
            }
    }
    return floor;
}

long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Report(const Variant& v, int records, const Floor& floor, double wallMs,
            const std::string& message) {
    std::printf(
        "%-6s %4d records, %5d exchanges: wall %8.0f ms; floor (waits + line, summed) %8.0f ms "
        "-> ratio %.3f; floor with replies inside the settle %8.0f ms -> ratio %.3f; "
        "peak RSS %ld kB; \"%s\"\n",
        v.name, records, floor.exchanges, wallMs, floor.sumMs, wallMs / floor.sumMs, floor.tightMs,
        wallMs / floor.tightMs, PeakRssKb(), message.c_str());
    std::fflush(stdout);
}

// The upload through the page on screen; returns once the Upload button is enabled again.
void RunOnPage(const Variant& v) {
    sim::MeterSim meter({v.model, v.family, v.records, 1, true, {}});
    const test::PortSetup ports({meter.PortPath()});
    std::string message;
    ui::SetMessageBoxHandler([&](QWidget*, const QString& text, auto, auto) {
        message = text.toStdString();
        return MessageAnswer::Ok;
    });
    CPowerPage page(v.type, [] { return HeaderFields{}; }, nullptr, ports.SysfsRoot());
    page.resize(1100, 700);
    page.show();
    auto* upload = qobject_cast<QAbstractButton*>(page.Control(ids::kPowerUpload));
    upload->click();
    // The upload ends when the button comes back; its message follows.
    QEventLoop loop;
    QTimer poll;
    std::optional<Clock::time_point> ended;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ended && upload->isEnabled()) ended = Clock::now();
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
    const double wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    Report(v, page.Records().RecordCount(), FloorOf(v, meter.Data()), wallMs, message);
    ui::SetMessageBoxHandler({});
}

void Run(const Variant& v) {
    sim::MeterSim meter({v.model, v.family, v.records, 1, true, {}});
    const test::PortSetup ports({meter.PortPath()});
    CMeterLink link(v.type, PageKind::OpticalPower, ports.SysfsRoot());
    QuietHost host;
    power::PowerRecords records(v.type);
    power::PowerUpload upload(link, host, records);
    {
        const auto inUse = link.Use();
        if (!link.ConnectMeter()) {
            std::printf("%-6s no meter found\n", v.name);
            return;
        }
    }
    const Floor floor = FloorOf(v, meter.Data());
    const auto start = Clock::now();
    upload.UploadRecords();  // reuses the port found above: no search in the timing
    const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    Report(v, records.RecordCount(), floor, wallMs, host.message);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> chosen(argv + 1, argv + argc);
    const bool onPage = std::erase(chosen, "--page") > 0;
    if (onPage && qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    if (onPage) app = std::make_unique<QApplication>(argc, argv);
    for (const Variant& v : kVariants) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), v.name) == chosen.end()) {
            continue;
        }
        if (onPage) {
            RunOnPage(v);
        } else {
            Run(v);
        }
    }
    return 0;
}
