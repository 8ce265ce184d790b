// A full repaint of a 16-column owner-data grid of 1000 × 600 pixels next to QTableView over an
// equivalent model (same texts, size and font), offscreen, as the median of many repaints. The
// four widgets take turns, so a busy machine slows them alike:
//  - the ratio grid / QTableView at 1000 and at 100000 rows (goal: at most 0.5);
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

// Both kinds of widget take their column count and size from these constants, so they show the
// same picture. With 90 pixels a column, 16 columns need 1440, more than the 1000 pixels of width,
// so the right-hand columns lie outside the painted area.
constexpr int kColumns = 16;
constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr int kRepaints = 100;

// Shared by the owner and the model, so both widgets format and draw the same strings. Row 3,
// column 2 gives -0.75, then the column: "-0.75.2".
QString CellText(int col, int row) {
    return QStringLiteral("%1.%2").arg(-row * 0.25, 0, 'f', 2).arg(col);
}

class CountingOwner : public IGridOwner {
  public:
    void OnGridNotify(GRIDNOTIFY& record) override {
        // Counts every notification, whatever its code, not just those that ask for text.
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
        // An invalid QVariant for the other roles leaves the view to its own defaults for font,
        // colours and alignment.
        return role == Qt::DisplayRole ? QVariant(CellText(index.column(), index.row()))
                                       : QVariant();
    }

  private:
    int m_rows;
};

// Milliseconds of rendering `widget` completely into `image`.
double RepaintMs(QWidget& widget, QImage& image) {
    const auto start = std::chrono::steady_clock::now();
    widget.render(&image);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; for an
// even count this is the upper of the two middle values, index 50 of 100.
double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Median repaint times of `widgets`, repainted in turn.
std::vector<double> MedianRepaintMs(const std::vector<QWidget*>& widgets) {
    // One image serves every repaint, so its allocation stays out of the timings.
    QImage image(QSize(kWidth, kHeight), QImage::Format_ARGB32_Premultiplied);
    std::vector<std::vector<double>> times(widgets.size());
    // The rounds are the outer loop, which is what makes the widgets alternate. A slow first paint
    // is one sample of 100 and hardly moves the median.
    for (int i = 0; i < kRepaints; ++i) {
        for (std::size_t w = 0; w < widgets.size(); ++w)
            times[w].push_back(RepaintMs(*widgets[w], image));
    }
    std::vector<double> medians;
    for (const auto& each : times) medians.push_back(Median(each));
    return medians;
}

class Grid {
  public:
    Grid(int rows, const QFont& font) : m_grid(&m_owner, 1) {
        m_grid.setFont(font);
        for (int c = 0; c < kColumns; ++c) m_grid.AddColumn(QString::number(c), 90, 0);
        m_grid.SetRowHeight(20);
        m_grid.SetRowCount(rows);
        m_grid.resize(kWidth, kHeight);
        m_grid.Refresh();
    }
    QWidget* Widget() { return &m_grid; }

    double RequestsPerCell() {
        // The timed repaints have already raised the counter, so it restarts here to cover exactly
        // one render.
        m_owner.requests = 0;
        QImage image(m_grid.size(), QImage::Format_ARGB32_Premultiplied);
        m_grid.render(&image);
        const int cells = m_grid.VisSize().height() * m_grid.VisSize().width();
        // With no visible cells the result is 0 instead of a division by zero.
        return cells > 0 ? double(m_owner.requests) / cells : 0;
    }

  private:
    // Declared before the grid that is given its address, so it is constructed first and destroyed
    // last.
    CountingOwner m_owner;
    CVirtualGridCtrl m_grid;
};

class Table {
  public:
    Table(int rows, const QFont& font) : m_model(rows) {
        m_view.setFont(font);
        m_view.setModel(&m_model);
        // Row height 20 and column width 90 match the values Grid sets, so both widgets fit a
        // similar number of cells into the same area.
        m_view.verticalHeader()->setDefaultSectionSize(20);
        m_view.verticalHeader()->hide();
        m_view.horizontalHeader()->setDefaultSectionSize(90);
        m_view.resize(kWidth, kHeight);
    }
    QWidget* Widget() { return &m_view; }

  private:
    // setModel does not take ownership; declared first, the model outlives the view that points to
    // it.
    TextModel m_model;
    QTableView m_view;
};

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin during construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QFont font = QApplication::font();
    Grid grid(1000, font);
    Grid large(100000, font);
    Table table(1000, font);
    Table largeTable(100000, font);
    // The medians come back in the order of this list, and the indexes 0 to 3 below depend on it.
    const std::vector<double> ms =
        MedianRepaintMs({grid.Widget(), large.Widget(), table.Widget(), largeTable.Widget()});
    std::printf("full repaint, %d x %d px, %d columns, median of %d:\n", kWidth, kHeight, kColumns,
                kRepaints);
    std::printf("  grid, 1000 rows:        %.3f ms\n", ms[0]);
    std::printf("  grid, 100000 rows:      %.3f ms (x%.2f of 1000 rows; goal: the same)\n", ms[1],
                ms[1] / ms[0]);
    std::printf("  QTableView, 1000:       %.3f ms\n", ms[2]);
    std::printf("  QTableView, 100000:     %.3f ms\n", ms[3]);
    std::printf(
        "  ratio grid / QTableView: %.2f at 1000 rows, %.2f at 100000 (goal: at most 0.5)\n",
        ms[0] / ms[2], ms[1] / ms[3]);
    std::printf("  owner requests per visible cell: %.2f (goal: about 6)\n",
                grid.RequestsPerCell());
    return 0;
}
