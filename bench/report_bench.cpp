// The Optical Power report of a full page of records, per model (1000 records; 900 on RQ7A, its
// slot limit), offscreen: the time to make the PDF (median of a few runs), its size and pages,
// and the time to paint the Chart view once at 800 × 1200 pixels.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "meter/wire.h"
#include "pages/power/gridbands.h"
#include "pages/power/powerchart.h"
#include "pages/power/powerchartview.h"
#include "pages/power/powerreport.h"

namespace {

using tarvex::DeviceType;
using namespace tarvex::power;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 3;

// Readings of every kind the meter gives: dBm, relative dB with a reference, and range marks.
PowerRecords FullPage(DeviceType type) {
    PowerRecords records(type);
    const int count = std::min(1000, records.Capacity());
    for (int r = 0; r < count; ++r) {
        RecordTexts texts;
        for (int w = 0; w < records.Stride(); ++w) {
            const double dbm = -45.0 + (r * 7 + w * 13) % 60;
            texts.power[w] = r % 17 == 0   ? std::string(r % 2 ? "HI" : "LO")
                             : r % 3 == 0 ? tarvex::wire::FormatFixed2(dbm + 3) + "dB"
                                          : tarvex::wire::FormatFixed2(dbm) + "dBm";
            texts.ref[w] = r % 3 == 0 ? "-3.00dBm" : "-";
        }
        texts.mode = r % 2 ? "CW" : "Burst";
        records.Store(r, texts);
    }
    records.SetRecordCount(count);
    return records;
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::printf("%-5s %8s %12s %10s %8s %14s\n", "model", "records", "PDF ms", "PDF KiB", "pages",
                "chart view ms");
    for (const DeviceType type :
         {DeviceType::RQ7A, DeviceType::RQ8A, DeviceType::RV7B, DeviceType::RQ8C}) {
        const PowerRecords records = FullPage(type);
        const ReportHeading heading{"Acme", "Jo", "bench", ModelName(type), "2026-01-01"};
        std::vector<double> times;
        QByteArray pdf;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            pdf = PowerReportPdf(heading, ReportTableOf(records), ChartSeriesOf(records));
            times.push_back(Milliseconds(Clock::now() - start));
        }
        std::sort(times.begin(), times.end());
        const GridBands bands(records);
        CPowerChartView view(records, bands, nullptr);
        view.widget()->resize(800, 1200);
        QImage canvas(800, 1200, QImage::Format_ARGB32_Premultiplied);
        const auto start = Clock::now();
        view.widget()->render(&canvas);
        const double chartMs = Milliseconds(Clock::now() - start);
        std::printf("%-5s %8d %12.1f %10.1f %8lld %14.1f\n", ModelName(type), records.RecordCount(),
                    times[kRuns / 2], pdf.size() / 1024.0, pdf.count("/Type /Page\n"), chartMs);
    }
    return 0;
}
