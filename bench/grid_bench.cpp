// A full repaint of a 16-column owner-data grid of 1000 × 600 pixels next to QTableView over an
// equivalent model (same texts, size and font), offscreen, as the median of many repaints:
//  - the ratio grid / QTableView (goal: at most 1.0);
//  - the grid's cost at 1000 and at 100000 rows (goal: the same);
//  - owner requests per visible cell (goal: about 6).
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "grid/virtualgridctrl.h"

namespace {

constexpr int kColumns = 16;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr int kRepaints = 60;

QString CellText(int col, int row) {
    return QStringLiteral("%1.%2").arg(-row * 0.25, 0, 'f', 2).arg(col);
}

class CountingOwner : public IGridOwner {
  public:
    void OnGridNotify(GRIDNOTIFY& record) override {
        ++requests;
        if (record.hdr.code == gridcodes::LVN_GETDISPINFOW && (record.mask & kMaskText)) {
            record.text = CellText(record.col, record.row);
        }
    }
    long requests = 0;
};

class TextModel : public QAbstractTableModel {
  public:
    explicit TextModel(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& = {}) const override { return m_rows; }
    int columnCount(const QModelIndex& = {}) const override { return kColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(CellText(index.column(), index.row()))
                                       : QVariant();
    }

  private:
    int m_rows;
};

// Median milliseconds of rendering `widget` completely into an image.
double MedianRepaintMs(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    for (int i = 0; i < kRepaints; ++i) {
        const auto start = std::chrono::steady_clock::now();
        widget.render(&image);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct GridRun {
    double ms;
    double requestsPerCell;
};

GridRun MeasureGrid(int rows, const QFont& font) {
    CountingOwner owner;
    CVirtualGridCtrl grid(&owner, 1);
    grid.setFont(font);
    for (int c = 0; c < kColumns; ++c) grid.AddColumn(QString::number(c), 90, 0);
    grid.SetRowHeight(20);
    grid.SetRowCount(rows);
    grid.resize(kWidth, kHeight);
    grid.Refresh();
    const double ms = MedianRepaintMs(grid);
    owner.requests = 0;
    QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
    grid.render(&image);
    const int cells = grid.VisSize().height() * grid.VisSize().width();
    return {ms, cells > 0 ? double(owner.requests) / cells : 0};
}

double MeasureTableView(int rows, const QFont& font) {
    TextModel model(rows);
    QTableView view;
    view.setFont(font);
    view.setModel(&model);
    view.verticalHeader()->setDefaultSectionSize(20);
    view.verticalHeader()->hide();
    view.horizontalHeader()->setDefaultSectionSize(90);
    view.resize(kWidth, kHeight);
    return MedianRepaintMs(view);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QFont font = QApplication::font();
    const GridRun grid = MeasureGrid(1000, font);
    const GridRun large = MeasureGrid(100000, font);
    const double table = MeasureTableView(1000, font);
    std::printf("full repaint, %d x %d px, %d columns, median of %d:\n", kWidth, kHeight, kColumns,
                kRepaints);
    std::printf("  grid, 1000 rows:     %.3f ms\n", grid.ms);
    std::printf("  grid, 100000 rows:   %.3f ms (x%.2f of 1000 rows; goal: the same)\n", large.ms,
                large.ms / grid.ms);
    std::printf("  QTableView, 1000:    %.3f ms\n", table);
    std::printf("  ratio grid / QTableView: %.2f (goal: at most 1.0)\n", grid.ms / table);
    std::printf("  owner requests per visible cell: %.2f (goal: about 6)\n", grid.requestsPerCell);
    return 0;
}
