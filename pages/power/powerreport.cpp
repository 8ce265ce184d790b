/*
 * Turns a heading, a table and chart series into the bytes of a PDF built in memory.
 * PowerReportPdf cleans the heading's texts, then a printer object measures fonts, heading and
 * columns, plans which rows or charts go on which page, and only then paints. Planning first is
 * what lets the running head of page 1 already state the page total. The heading code runs once to
 * measure and once to paint, so the space reserved for it matches the space it takes. If the
 * painter fails, the result is an empty byte array.
 */
#include "pages/power/powerreport.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "pages/power/bandtint.h"
#include "pages/power/powerchart.h"
#include "files/printabletext.h"

namespace {

using tarvex::power::ChartSeries;
using tarvex::power::RangeMark;
using tarvex::power::ReportTable;

// The writer is set to this resolution and SetUp asks for the paint area in it, so both count in
// the same dots. A4 landscape inside its 12 mm margins comes to about 3224 by 2197 of them.
constexpr int kResolution = 300;   // dots per inch of the page's coordinates
constexpr int kBodyPoints = 8;
constexpr int kTitlePoints = 14;
constexpr int kChartsPerPage = 2;
constexpr double kRowSpacing = 1.35;  // row height in lines of the body font
const QColor kRuleColor(0x90, 0x90, 0x90);
const QColor kHeaderFill(0xE4, 0xE4, 0xE4);
const QColor kStripeFill(0xF4, 0xF4, 0xF4);

// What one page holds: rows of the table, or charts.
struct PagePlan {
    bool charts = false;
    // An index into the table's rows, or into the chart series when `charts` is true.
    int first = 0;
    int count = 0;
};

// Holds the writer, heading, table and charts by reference, so all four must outlive it. Print
// runs SetUp before anything else because the other methods work from the measures it leaves in
// the members.
class ReportPrinter {
  public:
    ReportPrinter(QPdfWriter& writer, const ReportHeading& heading, const ReportTable& table,
                  const std::vector<ChartSeries>& charts)
        : m_writer(writer), m_heading(heading), m_table(table), m_charts(charts) {}

    bool Print();

  private:
    void SetUp();
    std::vector<PagePlan> PlanPages() const;
    int RowsBelow(double top) const;
    double TableTop(bool firstPage) const;
    void PrintPage(const PagePlan& plan, int number, int total);

    double RunningHead(int number, int total);
    double HeadingBlock(double top, bool paint);
    void ColumnWidths();
    void TableHeader(double top);
    void TableRow(double top, int row);
    double BandLines(double top, bool paint);
    void Cell(const QRectF& cell, const QString& text, RangeMark mark);
    void BandCell(const QRectF& cell, const QString& text, tarvex::power::Band band);
    void Charts(const PagePlan& plan, double top);

    QPdfWriter& m_writer;
    const ReportHeading& m_heading;
    const ReportTable& m_table;
    const std::vector<ChartSeries>& m_charts;
    QPainter m_painter;
    QRectF m_page;
    QFont m_body;
    QFont m_bold;
    double m_line = 0.0;
    double m_rowHeight = 0.0;
    // Height of the heading block alone, measured from a top of 0; TableTop adds it for the first
    // page only.
    double m_headingHeight = 0.0;
    std::vector<double> m_columnWidths;
};

// Beginning the painter opens the first page, so newPage is called only between pages; a call
// before the first would leave a blank sheet in front. False means that the painter could not
// begin or could not finish.
bool ReportPrinter::Print() {
    if (!m_painter.begin(&m_writer)) return false;
    SetUp();
    const std::vector<PagePlan> pages = PlanPages();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) m_writer.newPage();
        PrintPage(pages[i], static_cast<int>(i) + 1, static_cast<int>(pages.size()));
    }
    return m_painter.end();
}

// The order matters: the line height needs the body font, and both HeadingBlock and ColumnWidths
// need the page size, the fonts and the line height.
void ReportPrinter::SetUp() {
    m_page = QRectF(QPointF(0, 0), m_writer.pageLayout().paintRectPixels(kResolution).size());
    m_body = QFont(QStringLiteral("Arial"), kBodyPoints);
    m_bold = m_body;
    m_bold.setBold(true);
    m_painter.setFont(m_body);
    // Measured against the writer, not the screen: 8 points at 300 dots per inch are 8 × 300 / 72,
    // about 33 dots, and the layout is in those dots.
    m_line = QFontMetricsF(m_body, &m_writer).height();
    m_rowHeight = m_line * kRowSpacing;
    m_headingHeight = HeadingBlock(0.0, false);
    ColumnWidths();
}

// The first page carries the heading above the table; every table page repeats the column
// header; the charts follow, a few to a page.
std::vector<PagePlan> ReportPrinter::PlanPages() const {
    std::vector<PagePlan> pages;
    const int rows = static_cast<int>(m_table.rows.size());
    int next = 0;
    // The body runs at least once, so an empty table still gets a first page with the heading and
    // the column header.
    do {
        // At least one row per page, even when a long note leaves no room under the heading; with
        // 0 rows `next` would not advance and the loop would never end.
        const int fits = std::max(1, RowsBelow(TableTop(pages.empty())));
        // With room for 20 rows on the first page and 30 on later ones, 60 rows split into 20, 30
        // and 10.
        const int count = std::min(fits, rows - next);
        pages.push_back({false, next, count});
        next += count;
    } while (next < rows);
    // Five charts at two a page give pages of 2, 2 and 1.
    for (int chart = 0; chart < static_cast<int>(m_charts.size()); chart += kChartsPerPage) {
        const int count = std::min(kChartsPerPage, static_cast<int>(m_charts.size()) - chart);
        pages.push_back({true, chart, count});
    }
    return pages;
}

// Must add up to the same height that PrintPage uses above the first row: the running head's two
// lines, the heading on page 1, and two rows of column header. A change in one needs the same
// change in the other, or rows run off the page.
double ReportPrinter::TableTop(bool firstPage) const {
    const double runningHead = m_line * 2.0;
    return runningHead + (firstPage ? m_headingHeight : 0.0) + 2 * m_rowHeight;
}

// Rounds down so that no row is cut by the bottom edge. The result can be zero or negative when
// `top` is near or past that edge; PlanPages raises it to 1.
int ReportPrinter::RowsBelow(double top) const {
    return static_cast<int>(std::floor((m_page.height() - top) / m_rowHeight));
}

void ReportPrinter::PrintPage(const PagePlan& plan, int number, int total) {
    double top = RunningHead(number, total);
    // PlanPages puts a table page first, so the heading never lands on a chart page.
    if (number == 1) top = HeadingBlock(top, true);
    if (plan.charts) return Charts(plan, top);
    TableHeader(top);
    top += 2 * m_rowHeight;
    for (int row = plan.first; row < plan.first + plan.count; ++row, top += m_rowHeight) {
        TableRow(top, row);
    }
}

// The report, model and date on the left, the page number on the right, over a rule.
double ReportPrinter::RunningHead(int number, int total) {
    const QRectF line(0, 0, m_page.width(), m_line * 1.4);
    m_painter.setFont(m_body);
    m_painter.setPen(Qt::black);
    // Both texts go into one arg call, so a "%2" inside the model's name is printed as it is and
    // not replaced by the date.
    m_painter.drawText(line, Qt::AlignLeft | Qt::AlignTop,
                       QStringLiteral("Optical Power report  %1  %2")
                           .arg(m_heading.model, m_heading.date));
    m_painter.drawText(line, Qt::AlignRight | Qt::AlignTop,
                       QStringLiteral("Page %1 of %2").arg(number).arg(total));
    m_painter.setPen(QPen(kRuleColor, m_line / 14));
    m_painter.drawLine(QPointF(0, line.bottom()), QPointF(m_page.width(), line.bottom()));
    // The rule lies at 1.4 lines; the remaining 0.6 is the gap above what follows.
    return m_line * 2.0;
}

// The title, the operator's lines and the report's facts, then a key to the marks. Measures
// without painting when `paint` is false; returns where the block ends.
double ReportPrinter::HeadingBlock(double top, bool paint) {
    QFont title = m_bold;
    title.setPointSize(kTitlePoints);
    const double titleHeight = QFontMetricsF(title, &m_writer).height() * 1.4;
    if (paint) {
        m_painter.setFont(title);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(0, top, m_page.width(), titleHeight), Qt::AlignLeft,
                           QStringLiteral("Optical Power report"));
    }
    double y = top + titleHeight;
    const QFontMetricsF metrics(m_body, &m_writer);
    const double labelWidth = metrics.horizontalAdvance(QStringLiteral("Records: ")) + m_line;
    const QString records = QString::number(m_table.rows.size());
    const std::pair<const char*, QString> lines[] = {
        {"Company:", m_heading.company}, {"User:", m_heading.user}, {"Note:", m_heading.note},
        {"Model:", m_heading.model},     {"Date:", m_heading.date}, {"Records:", records}};
    m_painter.setFont(m_body);
    for (const auto& [label, value] : lines) {
        const QRectF valueArea(labelWidth, y, m_page.width() - labelWidth, m_page.height());
        // A long value wraps and pushes the lines below it down, which also leaves fewer table
        // rows on the first page.
        const QRectF used =
            metrics.boundingRect(valueArea, Qt::TextWordWrap | Qt::AlignLeft, value);
        if (paint) {
            m_painter.drawText(QRectF(0, y, labelWidth, m_line), Qt::AlignLeft,
                               QString::fromUtf8(label));
            m_painter.drawText(valueArea, Qt::TextWordWrap | Qt::AlignLeft, value);
        }
        // An empty value measures less than a line, so its label still gets a full one; a note of
        // three lines takes three.
        y += std::max(m_line, used.height());
    }
    y = BandLines(y, paint) + m_line * 0.5;
    const std::pair<RangeMark, const char*> key[] = {
        {RangeMark::Below, "LO, LOW, Low: below the meter's range"},
        {RangeMark::Above, "HI, High: above the meter's range"}};
    double x = 0.0;
    const QFontMetricsF boldMetrics(m_bold, &m_writer);
    for (const auto& [mark, text] : key) {
        const QString caption = QString::fromUtf8(text);
        // Measured in bold because Cell draws marks in bold. The extra line of width covers Cell's
        // insets of a third of a line on either side, so the caption isn't shortened.
        const double width = boldMetrics.horizontalAdvance(caption) + m_line;
        if (paint) Cell(QRectF(x, y, width, m_rowHeight), caption, mark);
        x += width + m_line;
    }
    return y + m_rowHeight * 1.5;
}

// The bands' position, limits and counts under the report's facts, with a key to the band tints.
double ReportPrinter::BandLines(double top, bool paint) {
    // Without bands the block takes no height, and the mark key moves up.
    if (m_heading.bands.isEmpty()) return top;
    double y = top + m_line * 0.5;
    m_painter.setFont(m_body);
    for (const QString& line : m_heading.bands) {
        if (paint) {
            m_painter.setPen(Qt::black);
            m_painter.drawText(QRectF(0, y, m_page.width(), m_line), Qt::AlignLeft,
                               (line == m_heading.bands.front() ? QStringLiteral("Bands: ")
                                                                : QStringLiteral("    ")) +
                                   line);
        }
        y += m_line;
    }
    double x = 0.0;
    const QFontMetricsF boldMetrics(m_bold, &m_writer);
    for (const tarvex::power::Band band : tarvex::power::kBands) {
        const QString caption = QString::fromUtf8(tarvex::power::BandName(band));
        const double width = boldMetrics.horizontalAdvance(caption) + m_line;
        if (paint) BandCell(QRectF(x, y + m_line * 0.2, width, m_rowHeight), caption, band);
        x += width + m_line;
    }
    // The key's tint ends 0.2 + 1.35 = 1.55 lines below y, and 1.2 rows are 1.62 lines, so what
    // follows clears it.
    return y + m_rowHeight * 1.2;
}

// Each column as wide as its widest text, then all widened (or narrowed) to fill the page.
void ReportPrinter::ColumnWidths() {
    // Bold metrics, since captions and marks are drawn bold; plain text then fits as well.
    const QFontMetricsF metrics(m_bold, &m_writer);
    m_columnWidths.assign(m_table.ColumnCount(), 0.0);
    int col = 0;
    for (const auto& group : m_table.groups) {
        for (const std::string& caption : group.columns) {
            m_columnWidths[col++] = metrics.horizontalAdvance(QString::fromStdString(caption));
        }
    }
    for (const auto& row : m_table.rows) {
        // Both bounds are checked, so a row shorter or longer than the column list is measured
        // only as far as the two overlap.
        for (std::size_t c = 0; c < row.size() && c < m_columnWidths.size(); ++c) {
            m_columnWidths[c] = std::max(m_columnWidths[c],
                                         metrics.horizontalAdvance(QString::fromStdString(row[c])));
        }
    }
    double total = 0.0;
    // The added line is padding and keeps the total above zero even if all texts are empty.
    // Without columns neither loop runs, so nothing is divided by zero.
    for (double& width : m_columnWidths) total += (width += m_line);
    // If the padded widths add up to half the page, each column doubles; if to twice the page,
    // each halves and Cell shortens texts that no longer fit.
    for (double& width : m_columnWidths) width *= m_page.width() / total;
}

// Fills two rows: group captions above, column captions below. The columns are drawn first because
// their widths add up to the span of the group's caption; `col` runs on across groups, as in
// ColumnWidths.
void ReportPrinter::TableHeader(double top) {
    double x = 0.0;
    int col = 0;
    m_painter.setFont(m_bold);
    for (const auto& group : m_table.groups) {
        double groupWidth = 0.0;
        for (const std::string& caption : group.columns) {
            const QRectF cell(x + groupWidth, top + m_rowHeight, m_columnWidths[col++], m_rowHeight);
            m_painter.fillRect(cell, kHeaderFill);
            m_painter.setPen(Qt::black);
            m_painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(caption));
            groupWidth += cell.width();
        }
        const QRectF span(x, top, groupWidth, m_rowHeight);
        m_painter.fillRect(span, kHeaderFill);
        m_painter.drawText(span, Qt::AlignCenter, QString::fromStdString(group.caption));
        m_painter.setPen(QPen(kRuleColor, m_line / 14));
        m_painter.drawRect(span);
        m_painter.drawRect(QRectF(x, top + m_rowHeight, groupWidth, m_rowHeight));
        x += groupWidth;
    }
}

void ReportPrinter::TableRow(double top, int row) {
    // Striped by the row's index in the whole table, not its place on the page. Painted before the
    // cells, because it would cover them.
    if (row % 2 == 1) m_painter.fillRect(QRectF(0, top, m_page.width(), m_rowHeight), kStripeFill);
    double x = 0.0;
    const auto& cells = m_table.rows[row];
    for (std::size_t col = 0; col < cells.size(); ++col) {
        const QRectF cell(x, top, m_columnWidths[col], m_rowHeight);
        const QString text = QString::fromStdString(cells[col]);
        // The cell's text alone decides: a band's name gets the band's tint, and anything else is
        // checked for a range mark.
        if (const auto band = tarvex::power::BandNamed(cells[col])) {
            BandCell(cell, text, *band);
        } else {
            Cell(cell, text, tarvex::power::RangeMarkOf(cells[col]));
        }
        x += cell.width();
    }
    // Drawn after the cells so that their tints don't hide the line.
    m_painter.setPen(QPen(kRuleColor, m_line / 20));
    m_painter.drawLine(QPointF(0, top + m_rowHeight), QPointF(m_page.width(), top + m_rowHeight));
}

// A mark stands out in its colour, bold on a tint of it; other texts are plain.
void ReportPrinter::Cell(const QRectF& cell, const QString& text, RangeMark mark) {
    const QRectF inner = cell.adjusted(m_line / 3, 0, -m_line / 3, 0);
    if (mark == RangeMark::None) {
        m_painter.setFont(m_body);
        m_painter.setPen(Qt::black);
    } else {
        m_painter.fillRect(cell, ReportMarkFill(mark));
        m_painter.setFont(m_bold);
        m_painter.setPen(RangeMarkColor(mark));
    }
    // Measured with the font just set, so a bold mark is shortened by its bold width.
    const QString shown = QFontMetricsF(m_painter.font(), &m_writer)
                              .elidedText(text, Qt::ElideRight, inner.width());
    m_painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// A band on its tint, as the grid shows it.
void ReportPrinter::BandCell(const QRectF& cell, const QString& text, tarvex::power::Band band) {
    m_painter.fillRect(cell, BandTint(band));
    m_painter.setFont(m_body);
    m_painter.setPen(BandText(band, Qt::black));
    m_painter.drawText(cell.adjusted(m_line / 3, 0, -m_line / 3, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
}

void ReportPrinter::Charts(const PagePlan& plan, double top) {
    // The page is always split into kChartsPerPage slots, so a lone last chart keeps the size of
    // the others.
    const double height = (m_page.height() - top) / kChartsPerPage;
    m_painter.setFont(m_body);
    for (int i = 0; i < plan.count; ++i) {
        const QRectF area(0, top + i * height, m_page.width(), height - m_line);
        // The window comes from the table's row count, not from the series' own points, so the
        // charts share one record range and can be compared.
        PaintPowerChart(m_painter, area, m_charts[plan.first + i],
                        WholeWindow(static_cast<int>(m_table.rows.size())));
    }
}

// A text of the heading with its control characters as '?' (line breaks stay).
QString Printable(const QString& text) {
    return QString::fromStdString(tarvex::text::Printable(text.toStdString(), "\n"));
}

ReportHeading Printable(const ReportHeading& heading) {
    QStringList bands;
    for (const QString& line : heading.bands) bands << Printable(line);
    // Filled by position: the order must follow ReportHeading's fields, and as five of them are
    // plain strings the compiler would not notice a swap.
    return {Printable(heading.company), Printable(heading.user), Printable(heading.note),
            Printable(heading.model),   Printable(heading.date), bands};
}

}  // namespace

// A light tint of the mark's colour, so the text in full colour stays readable on it.
QColor ReportMarkFill(RangeMark mark) {
    // Four fifths white and one fifth colour: pure red (1, 0, 0) becomes (1, 0.8, 0.8). Channels
    // stay between 0.8 and 1.
    const QColor full = RangeMarkColor(mark);
    return QColor::fromRgbF(0.8f + 0.2f * full.redF(), 0.8f + 0.2f * full.greenF(),
                            0.8f + 0.2f * full.blueF());
}

QByteArray PowerReportPdf(const ReportHeading& typed, const ReportTable& table,
                          const std::vector<ChartSeries>& charts) {
    // A local copy that outlives the printer, which keeps only a reference to it.
    const ReportHeading heading = Printable(typed);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the buffer's bytes are read.
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Optical Power report"));
        writer.setCreator(QStringLiteral("Tarvex"));
        if (!ReportPrinter(writer, heading, table, charts).Print()) return {};
    }
    return buffer.data();
}
