// The virtual grid against a small owner, offscreen: layout, painting, navigation and editing.
#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QtTest>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "grid/gridedit.h"
#include "grid/gridtextcache.h"
#include "grid/virtualgridctrl.h"
#include "gui/cellcontrast.h"
#include "thresholds/thresholdmodel.h"

// Exercises the grid control by feeding it simulated keys, clicks and mouse moves and then reading
// its state or the pixels it painted. A fixture joins a small owner to a grid of five columns and
// thirty rows; the grid asks the owner for texts and colours, and the owner records what it was
// asked and which edits it received. Expected numbers follow from the fixture's fixed sizes, so a
// changed width or height there shifts many results. The text cache is also tested by itself,
// against plain QPainter drawing.
Q_DECLARE_METATYPE(GridCell)

namespace {

// With ten rows on screen this makes the cell area 200 pixels high.
constexpr int kRowHeight = 20;
// Thirty rows against ten visible ones leave twenty to scroll, so the highest possible first row
// is 20.
constexpr int kRows = 30;
const QColor kOwnerGreen(20, 160, 60);

// A page in miniature: texts "c<col>r<row>" unless set, cell (2, 1) painted green, edits answered
// with the text in brackets, and a count of every request.
class SmallOwner : public IGridOwner {
  public:
    // Answers are written back into the record, which the grid reads after the call. Each request
    // is counted by its code before it is handled, including codes that get no answer.
    void OnGridNotify(GRIDNOTIFY& record) override {
        ++counts[record.hdr.code];
        const std::pair cell{record.col, record.row};
        switch (record.hdr.code) {
            case gridcodes::LVN_GETDISPINFOW:
                // A request may want texts, colours or both, and the mask says which; a part that
                // was not asked for is left untouched.
                if (record.mask & kMaskText) {
                    ++textRequests;
                    // Only text requests enter this set, so it shows which cells the grid wanted
                    // to draw, without repeats.
                    asked.insert(cell);
                    const auto found = texts.find(cell);
                    record.text = found != texts.end()
                                      ? found->second
                                      : QStringLiteral("c%1r%2").arg(record.col).arg(record.row);
                }
                if ((record.mask & kMaskColors) && cell == std::pair{2, 1}) {
                    record.pDC->background = kOwnerGreen;
                }
                // The maps are consulted after the fixed green cell, so a background set for cell
                // (2, 1) would replace the green.
                if (const auto fixed = backgrounds.find(cell);
                    (record.mask & kMaskColors) && fixed != backgrounds.end()) {
                    record.pDC->background = fixed->second;
                }
                if (const auto colour = textColours.find(cell);
                    (record.mask & kMaskColors) && colour != textColours.end()) {
                    record.pDC->text = colour->second;
                }
                if (const auto font = fonts.find(cell);
                    (record.mask & kMaskColors) && font != fonts.end()) {
                    record.pDC->font = font->second;
                }
                break;
            case gridcodes::kGetLastDataRow:
                // Without a value of its own the owner leaves the row as the grid filled it in,
                // which keeps the grid's own last row as the answer.
                if (lastDataRow) record.row = *lastDataRow;
                break;
            case gridcodes::LVN_SETDISPINFOW:
                // The text is recorded as typed, before the brackets are added, so tests can tell
                // what the editor sent from what the owner made of it.
                applied.push_back({cell, record.text});
                texts[cell] = QLatin1Char('[') + record.text + QLatin1Char(']');
                // The changed text is handed back so that the grid can show the owner's version:
                // typing 75 ends as "[75]".
                record.text = texts[cell];
                break;
            default:
                break;
        }
    }

    // Keys are column first, then row, as in GridCell.
    std::map<std::pair<int, int>, QString> texts;
    std::map<std::pair<int, int>, QColor> backgrounds;  // fixed cell colours, as a page gives them
    std::map<std::pair<int, int>, QColor> textColours;
    std::map<std::pair<int, int>, QFont> fonts;
    std::vector<std::pair<std::pair<int, int>, QString>> applied;
    std::set<std::pair<int, int>> asked;
    // Keyed by notification code; a code that never came reads as zero.
    std::map<int, int> counts;
    int textRequests = 0;
    std::optional<int> lastDataRow;  // the answer to kGetLastDataRow; none leaves the grid's
};

// The grid as both pages build it: a fixed "No." column, then two wavelength groups of two
// columns each under a two-level header, dotted lines, exactly ten rows on screen.
struct GridFixture {
    // The grid keeps the owner's address from construction on, so the owner has to exist first.
    GridFixture() : grid(&owner, 1002) {
        // The widths add up to 34 + 4 x 75 = 334 pixels, the sum that the expected section and
        // column positions rest on.
        grid.AddColumn(QString(), 34, 0);
        for (int i = 0; i < 4; ++i) grid.AddColumn(QString(), 75, 0);
        grid.GetColumn(0)->SetFixedSize(true);
        grid.GetColumn(0)->SetTabStop(false);
        // One fixed column means that the cursor's leftmost place is column 1, not column 0.
        grid.GetFixed().SetCount(1);
        auto& top = grid.GetHeader().GetSections();
        top.GetSection(0)->SetCaption(QString());
        // The caption goes on a child section, leaving the level above it empty, so that column 0
        // lines up with the two-level groups beside it.
        CGridHeaderSection* number = top.GetSection(0)->AddSection();
        number->SetCaption(QStringLiteral("No."));
        number->SetAlignment(2);
        BuildGroups();
        grid.SetRowHeight(kRowHeight);
        grid.SetGridStyle(grid.GetGridStyle() | CVirtualGridCtrl::kDottedLines);
        grid.SetRowCount(kRows);
        // The header's height is known only after its levels are built, so it is read after
        // BuildGroups.
        const int header = grid.GetHeader().Height();
        // The extra 60 pixels leave room for the vertical scroll bar and a strip right of the last
        // column. The height is exact: header, ten rows and the frame on both sides, so no row is
        // partly visible.
        grid.resize(34 + 4 * 75 + 60, header + 10 * kRowHeight + 2 * grid.frameWidth());
        grid.show();
        // Keys go to the widget that has the focus, so the grid's window must be active and the
        // grid focused before a test types.
        QApplication::setActiveWindow(&grid);
        grid.setFocus();
        grid.Refresh();
    }

    // Top-level sections 1 and 2 ("1310nm", "1490nm"), each over two child columns.
    void BuildGroups() {
        // Sections after the first are removed before the groups are added, so the result is one
        // number section and two groups whatever stood there before.
        auto& top = grid.GetHeader().GetSections();
        while (top.GetCount() > 1) top.RemoveLast();
        for (const char* wavelength : {"1310nm", "1490nm"}) {
            CGridHeaderSection* group = top.Add();
            group->SetCaption(QString::fromLatin1(wavelength));
            group->SetAlignment(2);
            for (const char* child : {"Pass", "Warn"}) {
                CGridHeaderSection* leaf = group->AddSection();
                leaf->SetCaption(QString::fromLatin1(child));
                leaf->SetAlignment(2);
            }
        }
        grid.GetHeader().Synchronize();
    }

    // The header is painted in the viewport too, so cell and section rectangles can be used
    // directly as image coordinates. That holds at a scale of 1; at higher scales the image is in
    // device pixels.
    QImage Render() { return grid.viewport()->grab().toImage(); }

    void Type(const QString& keys) {
        // Each key after the previous one has been handled, as keys arrive from the keyboard.
        for (QChar key : keys) {
            // The focus is looked up anew for each key: the first goes to the grid and opens the
            // editor, the following ones to the editor. Only characters that exist in Latin-1 can
            // be sent.
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
            QCoreApplication::processEvents();
        }
    }

    // Declared before the grid, so it is built first and destroyed last, and the grid's pointer to
    // it stays valid for the grid's whole life.
    SmallOwner owner;
    CVirtualGridCtrl grid;
};

// The top left of the dark (text) pixels inside `area`; the top is taken over the first few
// columns only, so a text cursor at the end of the text cannot count.
QPoint TextTopLeft(const QImage& image, const QRect& area) {
    // The value just past the right edge stands for "nothing found yet", and the outer loop stops
    // after the first column with a dark pixel. Dark means a brightness below 80 of 255.
    int left = area.right() + 1;
    for (int x = area.left(); x <= area.right() && left > area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y).value() < 80) left = x;
    int top = area.bottom() + 1;
    // At most four columns are searched. If no dark pixel was found, left already lies past the
    // area, the loop does not run, and the result is the point just outside the bottom right
    // corner.
    for (int x = left; x <= std::min(left + 3, area.right()); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y).value() < 80) top = std::min(top, y);
    return {left, top};
}

// What `draw` paints in black on white into an image of `size`.
QImage Painted(QSize size, const QFont& font, const std::function<void(QPainter&)>& draw) {
    // Both the cache and the plain drawing go through here with equal size, font and pen, so a
    // difference between two images can come only from how the text was drawn.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without the fill two equal drawings could differ.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    draw(painter);
    return image;
}

// One step of a text cache's life: a text drawn in a box with a font.
struct TextStep {
    // Steps are written as brace lists, so the order of these members is part of their use: text,
    // box, flags, elide, point size.
    QString text;
    QRect box;
    int flags = Qt::AlignLeft;
    bool elide = false;
    int pointSize = 9;
};

// What the cache paints for `step`, with whatever `cache` kept from earlier steps.
QImage CachedText(CGridTextCache& cache, const TextStep& step) {
    // The caller owns the cache, which lets one cache serve several steps and carry its entries
    // from one to the next.
    QFont font = QApplication::font();
    font.setPointSize(step.pointSize);
    return Painted({160, 40}, font, [&](QPainter& painter) {
        // The font is announced before each drawing, since steps change the point size while the
        // cache lives on.
        cache.UseFont(painter, font);
        cache.DrawText(painter, step.box, step.flags, step.elide, step.text);
    });
}

// What QPainter::drawText paints for `step`.
QImage DrawnText(const TextStep& step) {
    QFont font = QApplication::font();
    font.setPointSize(step.pointSize);
    return Painted({160, 40}, font, [&](QPainter& painter) {
        // The reference shortens the text itself, to the width of the box, in the font the painter
        // already carries.
        const QString shown = step.elide ? painter.fontMetrics().elidedText(
                                               step.text, Qt::ElideRight, step.box.width())
                                         : step.text;
        // Single-line drawing treats a line break as a space, so the text with a break and a tab
        // stays on one line in the reference.
        painter.drawText(step.box, step.flags | Qt::TextSingleLine, shown);
    });
}

// A change to a grid, made once after it has painted and once before it ever did.
struct GridChange {
    // The setup runs before the first painting on both grids; only the moment of the change
    // differs between them.
    const char* name;
    std::function<void(GridFixture&)> setup;
    std::function<void(GridFixture&)> change;
};

// The list is built once and handed out by reference, so the index stored in a data row and the
// entry used by the test refer to the same object.
const std::vector<GridChange>& GridChanges() {
    static const std::vector<GridChange> changes = {
        {"owner's text", [](GridFixture&) {},
         [](GridFixture& f) {
             // The owner's map is changed behind the grid's back, so the new text shows only if
             // the grid asks again on the next painting.
             f.owner.texts[{2, 3}] = QStringLiteral("-7.25");
         }},
        {"grid font", [](GridFixture&) {},
         [](GridFixture& f) {
             // Three points larger than the current font, whatever that is, so the change shows
             // under any default font.
             QFont font = f.grid.font();
             font.setPointSize(font.pointSize() + 3);
             f.grid.setFont(font);
         }},
        {"owner's cell font", [](GridFixture&) {},
         [](GridFixture& f) {
             // This font belongs to one cell and reaches the grid through the colour request,
             // while the grid's own font stays as it is.
             QFont bold = f.grid.font();
             bold.setBold(true);
             f.owner.fonts[{2, 3}] = bold;
         }},
        {"column width",
         [](GridFixture& f) {
             // The text has to be cut at both widths, 75 and 50, or narrowing the column would not
             // move the place where it is shortened.
             f.owner.texts[{2, 3}] = QStringLiteral("a text much longer than its cell");
         },
         [](GridFixture& f) { f.grid.GetColumn(2)->SetWidth(50); }},
        {"column alignment", [](GridFixture&) {},
         [](GridFixture& f) { f.grid.GetColumn(2)->SetAlignment(1); }},
        {"header caption", [](GridFixture&) {},
         [](GridFixture& f) {
             f.grid.GetHeader().GetSections().GetSection(1)->SetCaption(QStringLiteral("1625nm"));
         }},
    };
    return changes;
}
}  // namespace

// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace
// that holds the type.
Q_DECLARE_METATYPE(TextStep)

class VirtualGridTest : public QObject {
    Q_OBJECT

  private slots:
    void headerHasTwoLevelsInStepWithTheColumns() {
        GridFixture f;
        CGridHeader& header = f.grid.GetHeader();
        // Two levels of 17 pixels each give the 34 pixels that the cell area starts below.
        QCOMPARE(header.Levels(), 2);
        QCOMPARE(header.Height(), 2 * 17);
        auto& top = header.GetSections();
        QCOMPARE(top.GetCount(), 3);
        const CGridHeaderSection* group = top.GetSection(1);
        // The group begins after the 34 pixel number column and spans its two children, 2 x 75 =
        // 150.
        QCOMPARE(group->m_rcBounds, QRect(34, 0, 150, 17));
        QCOMPARE(group->GetSections().GetSection(0)->m_rcBounds, QRect(34, 17, 75, 17));
        QCOMPARE(group->GetSections().GetSection(1)->m_nColumnIndex, 2);
        // The group covers columns 1 and 2 and carries the index of the latter, the same as its
        // last child.
        QCOMPARE(group->m_nColumnIndex, 2);
        f.grid.GetColumn(1)->SetWidth(90);
        // Widening one child from 75 to 90 must widen the group at once: 90 + 75 = 165, without
        // the test synchronizing the header again.
        QCOMPARE(group->m_rcBounds.width(), 165);
    }

    void renderingShowsOwnerColoursLinesCaptionsAndFocus() {
        GridFixture f;
        // Highlight and focus rectangle depend on the window being active, so the picture is taken
        // only after that.
        QVERIFY(QTest::qWaitForWindowActive(&f.grid));
        f.grid.SetCursorCell({3, 4}, true, true);
        const QImage image = f.Render();

        const QRect green = f.grid.CellRect({2, 1});
        QCOMPARE(image.pixelColor(green.center()), kOwnerGreen);
        QVERIFY(image.pixelColor(f.grid.CellRect({2, 2}).center()) != kOwnerGreen);

        // Dotted vertical line at the right edge of column 1: line and background alternate.
        const int x = f.grid.ColumnRight(1) - 1;
        const int y = f.grid.CellRect({1, 5}).top() + 4;
        // Neighbouring pixels differ and the next but one is equal again, which is a pattern of
        // one dot on, one off. A solid line would fail the first check.
        QVERIFY(image.pixelColor(x, y) != image.pixelColor(x, y + 1));
        QCOMPARE(image.pixelColor(x, y), image.pixelColor(x, y + 2));

        // Captions in both header levels: dark text pixels inside each section.
        const auto hasText = [&image](const QRect& rect) {
            for (int yy = rect.top(); yy <= rect.bottom(); ++yy)
                for (int xx = rect.left(); xx <= rect.right(); ++xx)
                    if (image.pixelColor(xx, yy).value() < 80) return true;
            return false;
        };
        auto& top = f.grid.GetHeader().GetSections();
        // The insets of 8, 2 and 3 pixels keep the section's borders out of the search, as a dark
        // border would pass for text.
        QVERIFY(hasText(f.grid.SectionRect(top.GetSection(1)).adjusted(8, 2, -8, -3)));
        QVERIFY(hasText(f.grid.SectionRect(top.GetSection(1)->GetSections().GetSection(0))
                            .adjusted(8, 2, -8, -3)));
        // The section above "No." has an empty caption. It serves as the control: finding text
        // here would mean that the insets let a border through.
        QVERIFY(!hasText(f.grid.SectionRect(top.GetSection(0)).adjusted(8, 2, -8, -3)));

        // The focused cell is highlighted, with the dotted focus rectangle on its edge.
        const QRect focus = f.grid.CellRect({3, 4});
        const QColor highlight = f.grid.palette().color(QPalette::Highlight);
        // The pixel lies three rows below the cell's top, where the highlight shows without the
        // focus line on the edge.
        QCOMPARE(image.pixelColor(focus.center().x(), focus.top() + 3), highlight);
        int marked = 0;
        for (int xx = focus.left() + 2; xx < focus.right() - 2; ++xx) {
            // The focus line is dotted, so only part of the top edge differs from the highlight.
            // More than five of the roughly seventy pixels is enough to tell it from a stray one.
            marked += image.pixelColor(xx, focus.top()) != highlight;
        }
        QVERIFY(marked > 5);
    }

    // Each row gives a start cell, a key and the cell where the cursor must end; several rows
    // expect no move at all.
    void keysMoveTheCursor_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("navOptions");
        QTest::addColumn<int>("toCol");
        QTest::addColumn<int>("toRow");
        // The rows below show two of the bits: without 0x01, as in 0x28, the arrow key does
        // nothing, and with 0x02 added the Tab key moves the cursor.
        const int nav = 0x29;
        QTest::newRow("left") << 2 << 5 << int(Qt::Key_Left) << 0 << nav << 1 << 5;
        // Column 0 is fixed, so moving left from column 1 has nowhere to go and must not change
        // the row either.
        QTest::newRow("left stops before the fixed column")
            << 1 << 5 << int(Qt::Key_Left) << 0 << nav << 1 << 5;
        QTest::newRow("right") << 2 << 5 << int(Qt::Key_Right) << 0 << nav << 3 << 5;
        QTest::newRow("right at the last column")
            << 4 << 5 << int(Qt::Key_Right) << 0 << nav << 4 << 5;
        QTest::newRow("up at the top") << 2 << 0 << int(Qt::Key_Up) << 0 << nav << 2 << 0;
        QTest::newRow("down") << 2 << 5 << int(Qt::Key_Down) << 0 << nav << 2 << 6;
        // One row of the old page stays in view: with ten rows visible the cursor goes from 5 to 5
        // + 9 = 14.
        QTest::newRow("page down moves 9 of 10 rows")
            << 2 << 5 << int(Qt::Key_PageDown) << 0 << nav << 2 << 14;
        // 25 + 9 would be 34, past the end, so the cursor stops at the last row, 29.
        QTest::newRow("page down near the end")
            << 2 << 25 << int(Qt::Key_PageDown) << 0 << nav << 2 << 29;
        QTest::newRow("page down at the last row")
            << 2 << 29 << int(Qt::Key_PageDown) << 0 << nav << 2 << 29;
        QTest::newRow("page up") << 2 << 14 << int(Qt::Key_PageUp) << 0 << nav << 2 << 5;
        // 3 - 9 would be negative and ends at row 0.
        QTest::newRow("page up near the top")
            << 2 << 3 << int(Qt::Key_PageUp) << 0 << nav << 2 << 0;
        // Home goes to the first column after the fixed one, not to column 0.
        QTest::newRow("home") << 3 << 5 << int(Qt::Key_Home) << 0 << nav << 1 << 5;
        QTest::newRow("end") << 1 << 5 << int(Qt::Key_End) << 0 << nav << 4 << 5;
        QTest::newRow("ctrl+home")
            << 3 << 5 << int(Qt::Key_Home) << int(Qt::ControlModifier) << nav << 1 << 0;
        QTest::newRow("ctrl+end") << 1 << 5 << int(Qt::Key_End) << int(Qt::ControlModifier) << nav
                                  << 4 << 29;
        QTest::newRow("tab with 0x02") << 2 << 5 << int(Qt::Key_Tab) << 0 << (nav | 0x02) << 3 << 5;
        // Tab from the last column continues in the first free column of the next row, here from
        // (4, 5) to (1, 6).
        QTest::newRow("tab wraps to the next row")
            << 4 << 5 << int(Qt::Key_Tab) << 0 << (nav | 0x02) << 1 << 6;
        QTest::newRow("tab without 0x02") << 2 << 5 << int(Qt::Key_Tab) << 0 << nav << 2 << 5;
        QTest::newRow("no keyboard option") << 2 << 5 << int(Qt::Key_Down) << 0 << 0x28 << 2 << 5;
    }
    void keysMoveTheCursor() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, navOptions);
        QFETCH(int, toCol);
        QFETCH(int, toRow);
        GridFixture f;
        // The page key rows count on ten visible rows; if the fixture's size were off, this fails
        // first and names the cause.
        QCOMPARE(f.grid.VisSize().height(), 10);
        f.grid.SetNavOptions(navOptions);
        f.grid.SetCursorCell({col, row}, true, true);
        // The start cell is confirmed, as a cursor that never got there could otherwise end at the
        // expected place by chance.
        QCOMPARE(f.grid.GetCursorCell(), (GridCell{col, row}));
        QTest::keyClick(&f.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.grid.GetCursorCell(), (GridCell{toCol, toRow}));
    }

    // An owner whose data ends before the grid's rows: Ctrl+End goes to its last row of data,
    // from above it and from below; Ctrl+Home and plain End are as before.
    void ctrlEndStopsAtTheOwnersLastDataRow_data() {
        QTest::addColumn<int>("lastDataRow");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // GridCell serves as a column type through the metatype declaration at the top.
        QTest::addColumn<GridCell>("to");
        const int ctrl = int(Qt::ControlModifier);
        const int end = int(Qt::Key_End);
        QTest::newRow("from above") << 12 << 5 << end << ctrl << GridCell{4, 12};
        QTest::newRow("from below") << 12 << 20 << end << ctrl << GridCell{4, 12};
        QTest::newRow("from the row itself") << 12 << 12 << end << ctrl << GridCell{4, 12};
        // Row 0 is a valid target even when the owner has no data, so the cursor never gets a
        // negative row.
        QTest::newRow("no data: the first row") << 0 << 20 << end << ctrl << GridCell{4, 0};
        // The owner's answer is limited to the grid's rows: 99 becomes 29.
        QTest::newRow("beyond the rows: the last") << 99 << 5 << end << ctrl << GridCell{4, 29};
        QTest::newRow("ctrl+home") << 12 << 20 << int(Qt::Key_Home) << ctrl << GridCell{1, 0};
        // Without Ctrl the row is kept, even when it lies below the owner's last data row.
        QTest::newRow("plain end") << 12 << 20 << end << 0 << GridCell{4, 20};
    }
    void ctrlEndStopsAtTheOwnersLastDataRow() {
        QFETCH(int, lastDataRow);
        QFETCH(int, fromRow);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(GridCell, to);
        GridFixture f;
        f.owner.lastDataRow = lastDataRow;
        f.grid.SetCursorCell({2, fromRow}, true, true);
        QTest::keyClick(&f.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.grid.GetCursorCell(), to);
    }

    void typingOpensTheEditorAndEnterApplies() {
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.grid.SetCursorCell({2, 3}, true, true);
        // The first key both opens the editor and becomes its whole content; the cell's old text
        // is replaced, not extended.
        f.Type(QStringLiteral("7"));
        QVERIFY(f.grid.IsEditing());
        QCOMPARE(f.grid.Editor()->text(), QStringLiteral("7"));
        f.Type(QStringLiteral("5"));
        // Enter is sent to the editor, which has the focus by now, not to the grid.
        QTest::keyClick(f.grid.Editor(), Qt::Key_Return);
        QCOMPARE(f.owner.applied.size(), size_t(1));
        QCOMPARE(f.owner.applied[0].first, (std::pair{2, 3}));
        QCOMPARE(f.owner.applied[0].second, QStringLiteral("75"));
        QVERIFY(!f.grid.IsEditing());
        QCOMPARE(f.grid.GetCellText(2, 3), QStringLiteral("[75]"));
        // The editor widget outlives the edit and takes over the owner's answer, so its text can
        // still be read after closing.
        QCOMPARE(f.grid.Editor()->text(), QStringLiteral("[75]"));  // the owner's answer
    }

    // Escape cancels the edit; a single line has nowhere to go up or down: the cell stays as it
    // was, the cursor where it was.
    void leavingKeysDiscardTheEdit_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("up") << int(Qt::Key_Up);
        QTest::newRow("down") << int(Qt::Key_Down);
    }
    void leavingKeysDiscardTheEdit() {
        QFETCH(int, key);
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.grid.SetCursorCell({2, 3}, true, true);
        // The text is remembered before typing, since the editor replaces it with the first key.
        const QString before = f.grid.GetCellText(2, 3);
        f.Type(QStringLiteral("9"));
        QTest::keyClick(f.grid.Editor(), Qt::Key(key));
        QCoreApplication::processEvents();
        QVERIFY(!f.grid.IsEditing());
        // An empty list shows that the owner was not even asked, which is stronger than the cell
        // merely looking the same.
        QVERIFY(f.owner.applied.empty());
        QCOMPARE(f.grid.GetCellText(2, 3), before);
        QCOMPARE(f.grid.GetCursorCell(), (GridCell{2, 3}));
    }

    void clickingAnotherCellAppliesFirst() {
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.grid.SetCursorCell({2, 3}, true, true);
        f.Type(QStringLiteral("4"));
        // The click has to do two things in order: apply the open edit to its own cell (2, 3),
        // then move the cursor to (3, 5). In the wrong order the 4 would land in the clicked cell.
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.CellRect({3, 5}).center());
        QCoreApplication::processEvents();
        QCOMPARE(f.owner.applied.size(), size_t(1));
        QCOMPARE(f.owner.applied[0].first, (std::pair{2, 3}));
        QCOMPARE(f.owner.applied[0].second, QStringLiteral("4"));
        QCOMPARE(f.grid.GetCursorCell(), (GridCell{3, 5}));
    }

    void editorTakesAtMost15TypedCharacters() {
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.grid.SetCursorCell({2, 3}, true, true);
        // Sixteen characters are typed and the last one, the 6, must be dropped.
        f.Type(QStringLiteral("1234567890123456"));
        QCOMPARE(f.grid.Editor()->text(), QStringLiteral("123456789012345"));

        // A longer text from the owner is shown whole.
        QTest::keyClick(f.grid.Editor(), Qt::Key_Down);
        f.owner.texts[{3, 3}] = QStringLiteral("12345678901234567890");
        f.grid.SetCursorCell({3, 3}, true, true);
        // The double click opens the editor with the cell's text instead of a typed character. The
        // limit is for typing alone, so all twenty characters appear.
        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.CellRect({3, 3}).center());
        QVERIFY(f.grid.IsEditing());
        QCOMPARE(f.grid.Editor()->text(), QStringLiteral("12345678901234567890"));
    }

    void readOnlyGridIgnoresTyping() {
        GridFixture f;
        // The fixture does not switch editing on, so this also fixes the default: a grid is
        // read-only until told otherwise.
        f.grid.SetCursorCell({2, 3}, true, true);
        f.Type(QStringLiteral("7"));
        QVERIFY(!f.grid.IsEditing());
    }

    void fixedColumnNeverTakesTheCursor() {
        GridFixture f;
        f.grid.SetCursorCell({3, 4}, true, true);
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.CellRect({0, 6}).center());
        // A click on the fixed column selects the clicked row but puts the cursor in the first
        // free column.
        QCOMPARE(f.grid.GetCursorCol(), 1);
        QCOMPARE(f.grid.GetCursorRow(), 6);
        // Setting the cursor from code is corrected in the same way as a click: (0, 2) becomes (1,
        // 2).
        f.grid.SetCursorCell({0, 2}, true, true);
        QCOMPARE(f.grid.GetCursorCell(), (GridCell{1, 2}));
    }

    void zeroWidthAndHiddenColumnsAreNeverHit() {
        GridFixture f;
        // One column has no width and the other is switched off; both have to vanish from hit
        // testing and from keyboard movement.
        f.grid.GetColumn(2)->SetWidth(0);
        f.grid.GetColumn(3)->SetVisible(false);
        const int x = f.grid.ColumnLeft(2);
        QCOMPARE(f.grid.ColumnRight(2), x);
        // The left edge of column 2 is now also that of column 4, and the point must belong to the
        // column that can be seen.
        QCOMPARE(f.grid.ColumnAtX(x), 4);  // columns 2 and 3 take no room
        f.grid.SetCursorCell({1, 0}, true, true);
        QTest::keyClick(&f.grid, Qt::Key_Right);
        QCOMPARE(f.grid.GetCursorCol(), 4);
        f.grid.SetCursorCell({3, 0}, true, true);
        // Which column receives the cursor instead is left open here; it just may not be the
        // hidden one.
        QVERIFY(f.grid.GetCursorCol() != 3);
    }

    void rowHeightZeroAndRowCountLimits() {
        GridFixture f;
        // A negative count is taken as zero, and with no rows there is nothing to scroll.
        f.grid.SetRowCount(-5);
        QCOMPARE(f.grid.GetRowCount(), 0);
        QVERIFY(!f.grid.verticalScrollBar()->isEnabled());
        f.grid.SetRowCount(kRows);
        // A height of zero is allowed and must not lead to a division by it: no rows are visible,
        // no point hits a row, and the scroll range is empty.
        f.grid.SetRowHeight(0);
        QCOMPARE(f.grid.VisSize().height(), 0);
        QCOMPARE(f.grid.RowAtY(f.grid.CellsRect().top() + 5), -1);
        QCOMPARE(f.grid.verticalScrollBar()->maximum(), 0);
        f.grid.SetRowCount(INT_MAX);
        // The largest count is two below INT_MAX, which leaves room for adding to a row number
        // without overflow.
        QCOMPARE(f.grid.GetRowCount(), 2147483645);
        f.grid.SetRowHeight(kRowHeight);
        // With a row height the count is limited so that pixel positions still fit an int:
        // 2147483645 / 20 - 2 = 107374180 rows, or 2147483600 pixels. Raising the height alone
        // reduces the count that was set before.
        QCOMPARE(f.grid.GetRowCount(), 2147483645 / kRowHeight - 2);
    }

    void fixedCountIsClamped() {
        GridFixture f;
        f.grid.GetFixed().SetCount(99);
        // At least one of the five columns stays unfixed, so 99 becomes 4.
        QCOMPARE(f.grid.GetFixed().GetCount(), 4);
        f.grid.GetFixed().SetCount(-3);
        QCOMPARE(f.grid.GetFixed().GetCount(), 0);
        SmallOwner owner;
        // Without columns the limit is zero; taking one from the column count must not yield a
        // negative number.
        CVirtualGridCtrl empty(&owner, 1);
        empty.GetFixed().SetCount(2);
        QCOMPARE(empty.GetFixed().GetCount(), 0);
    }

    // Only cells in the region being painted are asked for, each about six times.
    void paintingAsksOnlyForCellsInTheRegion() {
        GridFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.grid));
        // A full painting first gets outstanding updates out of the way, so that the records
        // cleared next hold only what the following repaint asks.
        f.grid.viewport()->repaint();
        f.owner.asked.clear();
        f.owner.counts.clear();
        // Three pixels are taken off on each side so that the region touches no neighbouring cell
        // and no shared grid line.
        const QRect cell = f.grid.CellRect({2, 7}).adjusted(3, 3, -3, -3);
        f.grid.viewport()->repaint(cell);
        QCOMPARE(f.owner.asked, (std::set<std::pair<int, int>>{{2, 7}}));

        f.owner.counts.clear();
        f.grid.viewport()->repaint();
        // The added 1 stands for the fixed column. With four other columns in view that makes 10 x
        // 5 = 50 cells, so between 250 and 350 requests are accepted.
        const int visible = f.grid.VisSize().height() * (f.grid.VisSize().width() + 1);
        // The total covers all notification codes, not text requests alone, so a new kind of
        // request per cell can push it over the limit.
        int total = 0;
        for (const auto& [code, count] : f.owner.counts) total += count;
        QVERIFY(total >= 5 * visible && total <= 7 * visible);
    }

    void titleTipShowsACutText() {
        GridFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.grid));
        f.owner.texts[{2, 2}] = QStringLiteral("a text much longer than its cell");
        const QRect cell = f.grid.CellRect({2, 2});
        QTest::mouseMove(f.grid.viewport(), cell.center());
        // The tip may be a child of the viewport or a window of its own, so both places are
        // searched.
        auto* tip = f.grid.viewport()->findChild<CTitleTip*>();
        if (tip == nullptr) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<CTitleTip*>(widget)) tip = found;
        }
        QVERIFY(tip != nullptr);
        QVERIFY(tip->Showing());
        // Trimmed, because only the words matter here and not the padding around them.
        QCOMPARE(tip->Text().trimmed(), QStringLiteral("a text much longer than its cell"));
        // Moving to a cell whose text fits must hide the tip, not just leave it over the old cell.
        QTest::mouseMove(f.grid.viewport(), f.grid.CellRect({2, 5}).center());
        QVERIFY(!tip->Showing());
        QTest::mouseMove(f.grid.viewport(), f.grid.CellRect({3, 5}).center());
        QVERIFY(!tip->Showing());  // a text that fits needs no tip
    }

    void titleTipSitsOnTheCellTextWithABorder() {
        GridFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.grid));
        // Letters of one height, so the tip's text top compares with the cell's.
        f.owner.texts[{2, 2}] = QString(40, QLatin1Char('a'));
        const QRect cell = f.grid.CellRect({2, 2});
        // The position is taken relative to the cell's corner, so it can be compared with one
        // measured in the tip's own image.
        const QPoint cellText = TextTopLeft(f.Render(), cell) - cell.topLeft();
        QTest::mouseMove(f.grid.viewport(), cell.center());
        CTitleTip* tip = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<CTitleTip*>(widget)) tip = found;
        QVERIFY(tip != nullptr && tip->Showing());
        // The tip lies exactly over the cell, corner on corner, so its text covers the cut text
        // instead of standing beside it.
        QCOMPARE(tip->pos(), f.grid.viewport()->mapToGlobal(cell.topLeft()));
        const QImage image = tip->grab().toImage();
        // One pixel is left out all round, since the tip's border would otherwise be found as
        // text.
        const QPoint tipText = TextTopLeft(image, image.rect().adjusted(1, 1, -1, -1));
        // The tip's text starts higher than the cell's by the grid's top indent.
        QCOMPARE(tipText.y(), cellText.y() - f.grid.m_nTextTopIndent);
        const QColor border = tip->palette().color(QPalette::ToolTipText);
        // Two opposite corners and a point on the top and left edges are sampled, which together
        // touch all four sides.
        for (const QPoint corner : {QPoint(0, 0), image.rect().bottomRight(),
                                    QPoint(image.width() / 2, 0), QPoint(0, image.height() / 2)})
            QCOMPARE(image.pixelColor(corner), border);
    }

    void flatHeaderBottomLineRunsToTheRightEdge() {
        GridFixture f;
        const QImage image = f.Render();
        // The header is 34 pixels high, so its last row is 33 and the dark line is expected in row
        // 32, with the light one below it.
        const int bottom = f.grid.GetHeader().Height() - 1;
        const int underSection = f.grid.ColumnRight(3) - 20;
        const int beyondSections = f.grid.ColumnRight(4) + 10;
        // The second sample lies 10 pixels right of the last column; this makes sure that the
        // viewport reaches that far and is not cut off by the scroll bar.
        QVERIFY(beyondSections < f.grid.viewport()->width());
        const QColor dark = f.grid.palette().color(QPalette::Dark);
        QCOMPARE(image.pixel(underSection, bottom - 1), dark.rgb());
        QCOMPARE(image.pixel(beyondSections, bottom - 1), dark.rgb());
        QCOMPARE(image.pixel(beyondSections, bottom),
                 f.grid.palette().color(QPalette::Light).rgb());
    }

    void editorTextStaysWhereTheCellPaintsIt() {
        GridFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.grid));
        f.grid.SetAllowEdit(true);
        f.grid.SetAllowSelect(false);  // no highlight: the cell's text stays dark on white
        f.grid.SetCursorCell({3, 4}, true, true);
        const QRect cell = f.grid.CellRect({3, 4});
        const QRect inside = cell.adjusted(0, 0, -1, -1);  // without the cell's grid lines
        const QImage before = f.Render();
        // Here this call is what opens the editor, as the next check confirms; no text is typed,
        // so the editor holds the cell's own text.
        f.grid.EndEdit(true);
        QVERIFY(f.grid.IsEditing());
        auto* edit = f.grid.findChild<CGridEdit*>();
        QVERIFY(edit != nullptr);
        // A selection would paint its own background over the text. The text cursor is moved to
        // the end, where TextTopLeft does not look for the top.
        edit->deselect();
        edit->end(false);
        const QImage editing = f.Render();
        // If the editor's margins differed from the cell's by even one pixel, the text would jump
        // when editing begins, and this comparison would show it.
        QCOMPARE(TextTopLeft(editing, inside), TextTopLeft(before, inside));
        // The cell's grid lines stay painted under the open editor.
        for (int x = cell.left(); x <= cell.right(); ++x)
            QCOMPARE(editing.pixelColor(x, cell.bottom()), before.pixelColor(x, cell.bottom()));
        // The right edge is compared pixel by pixel like the bottom one, since an editor one pixel
        // too wide would cover the dotted line.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            QCOMPARE(editing.pixelColor(cell.right(), y), before.pixelColor(cell.right(), y));
    }

    void tabbingInShowsTheCursor() {
        GridFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.grid));
        // The other field is a child of the grid, so the focus can leave the grid while the window
        // stays active.
        QLineEdit elsewhere(&f.grid);
        elsewhere.show();
        elsewhere.setFocus();
        f.grid.SetCursorCell({2, 3}, false, true);
        const QColor highlight = f.grid.palette().color(QPalette::Highlight);
        // Six pixels above the middle of a 20 pixel row keeps the sample in the background and
        // away from the letters.
        const QPoint inCell = f.grid.CellRect({2, 3}).center() + QPoint(0, -6);
        // The cursor cell is set but not highlighted while the focus is elsewhere, so the change
        // seen afterwards comes from the focus alone.
        QVERIFY(f.Render().pixelColor(inCell) != highlight);
        f.grid.setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QCOMPARE(f.Render().pixelColor(inCell), highlight);
    }

    void troughClickMovesOneVisiblePage() {
        GridFixture f;
        QScrollBar* bar = f.grid.verticalScrollBar();
        // The scroll bar's page is the full ten rows, whereas the page keys move the cursor by
        // nine.
        QCOMPARE(bar->pageStep(), 10);
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(f.grid.VisOrigin().row, 10);
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(f.grid.VisOrigin().row, 0);
        // A real click low in the trough, below the handle.
        const QPoint low(bar->width() / 2, bar->height() - bar->width() - 4);
        // The point stays above the bar's lower end by the bar's width and four pixels, which
        // leaves room for an arrow button there. The result must match the triggered page step.
        QTest::mouseClick(bar, Qt::LeftButton, {}, low);
        QCOMPARE(f.grid.VisOrigin().row, 10);
    }

    // Run at 100 %, and by CTest at 150 % and 200 % (QT_SCALE_FACTOR).
    void dottedLinesStayDotsAtEveryScale() {
        GridFixture f;
        // The image is in device pixels, and that is wanted here: dots that merge at a fractional
        // scale can be seen only there.
        const QImage image = f.grid.viewport()->grab().toImage();
        const qreal scale = image.devicePixelRatio();
        // A horizontal line in device pixels: its first device row under cell (2, 3).
        const QRect cell = f.grid.CellRect({2, 3});
        // Rounding up finds the first device row that belongs wholly to the line: a bottom of 113
        // at 150 % gives 169.5, so row 170.
        const int y = static_cast<int>(std::ceil(cell.bottom() * scale));
        const QColor line = f.grid.GridLineColor();
        const QColor back = f.grid.palette().color(QPalette::Base);
        // Two pixels are left out at each end, so the vertical lines at the cell's edges do not
        // disturb the pattern.
        const int from = static_cast<int>(std::ceil(cell.left() * scale)) + 2;
        const int to = static_cast<int>((cell.right() - 2) * scale);
        for (int x = from; x < to; ++x) {
            const QColor here = image.pixelColor(x, y);
            // Each pixel must be exactly the line colour or the background; a blend of both would
            // mean that the dots were smoothed by scaling.
            QVERIFY2(here == line || here == back, qPrintable(QStringLiteral("x %1").arg(x)));
            // Together with the check before it, this leaves strict alternation as the only
            // pattern that passes.
            QVERIFY2(
                image.pixelColor(x + 1, y) != here,
                qPrintable(
                    QStringLiteral("two equal device pixels at x %1, scale %2").arg(x).arg(scale)));
        }
    }

    void assistiveTechnologyReadsTheCurrentCell() {
        GridFixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.grid));
        f.owner.texts[{3, 5}] = QStringLiteral("-18.00");
        f.grid.SetCursorCell({3, 4}, true, true);
        // The last step is made with a key, so the current cell reported must be the one reached
        // by it, row 5, and not the one set from code.
        QTest::keyClick(&f.grid, Qt::Key_Down);

        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&f.grid);
        QVERIFY(table != nullptr);
        QCOMPARE(table->role(), QAccessible::Table);
        QAccessibleInterface* cell = table->focusChild();
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("-18.00"));
        // Rows are spoken from 1, so index 5 becomes "Row 6". Column 3 is the first child of the
        // second group, hence "1490nm Pass".
        QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Row 6, 1490nm Pass"));
        QAccessibleTableCellInterface* position = cell->tableCellInterface();
        QVERIFY(position != nullptr);
        QCOMPARE(position->rowIndex(), 5);
        QCOMPARE(position->columnIndex(), 3);
        // The current cell is child 0 whatever its place in the table; its real position comes
        // from the row and column index.
        QCOMPARE(table->indexOfChild(cell), 0);
        // Screen readers work in screen coordinates, so the cell's corner has to be converted from
        // the viewport's.
        QCOMPARE(cell->rect().topLeft(),
                 f.grid.viewport()->mapToGlobal(f.grid.CellRect({3, 5}).topLeft()));
    }

    void headerEdgesResizeColumns() {
        GridFixture f;
        // The grip is two pixels inside the column's right edge and near the bottom of the header,
        // in the lower level. It is computed anew for each use because the edge moves with the
        // width.
        const auto edge = [&f](int col) {
            return QPoint(f.grid.ColumnRight(col) - 2, f.grid.GetHeader().Height() - 4);
        };
        const QPoint start = edge(2);
        QTest::mousePress(f.grid.viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(f.grid.viewport(), start + QPoint(30, 0));
        QTest::mouseRelease(f.grid.viewport(), Qt::LeftButton, {}, start + QPoint(30, 0));
        // The width follows the drag exactly: 75 + 30 = 105.
        QCOMPARE(f.grid.GetColumn(2)->m_nWidth, 105);

        // Double click: the widest visible text ("c2r9" and the like), within the maximum.
        f.grid.GetColumn(2)->SetMaxWidth(500);
        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, edge(2));
        const int best = f.grid.GetColumn(2)->m_nWidth;
        // The column shrinks below its original 75, as the visible texts are short, yet stays wide
        // enough to hold them.
        QVERIFY(best < 75 && best > 12);
        f.grid.GetColumn(2)->SetMaxWidth(20);
        // With the maximum at 20 the best width for this text is out of reach, so the double click
        // must stop at the maximum.
        f.owner.texts[{2, 0}] = QStringLiteral("a very wide text indeed");
        f.grid.GetColumn(2)->SetWidth(20);
        QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, edge(2));
        QCOMPARE(f.grid.GetColumn(2)->m_nWidth, 20);

        // The fixed-size column 0 cannot be dragged from its own edge.
        const QPoint fixedEdge = edge(0);
        // The same gesture that widened column 2 has to leave a column of fixed size at its 34
        // pixels.
        QTest::mousePress(f.grid.viewport(), Qt::LeftButton, {}, fixedEdge);
        QTest::mouseMove(f.grid.viewport(), fixedEdge + QPoint(20, 0));
        QTest::mouseRelease(f.grid.viewport(), Qt::LeftButton, {}, fixedEdge + QPoint(20, 0));
        QCOMPARE(f.grid.GetColumn(0)->m_nWidth, 34);
    }

    void gridStyleBitsDecideWhereLinesEnd() {
        GridFixture f;
        f.grid.SetRowCount(3);  // rows end well above the bottom of the control
        // Setting the style outright drops the fixture's dotted bit. With solid lines a single
        // pixel decides whether a line is there.
        f.grid.SetGridStyle(CVirtualGridCtrl::kHorzLines | CVirtualGridCtrl::kVertLines);
        const int x = f.grid.ColumnRight(2) - 1;
        // The sample is 45 pixels below the last row, well inside the empty part of the control.
        const int belowRows = f.grid.RowTop(3) + 2 * kRowHeight + 5;
        const QColor window = f.grid.palette().color(QPalette::Base);
        QCOMPARE(f.Render().pixelColor(x, belowRows), window);

        f.grid.SetGridStyle(CVirtualGridCtrl::kHorzLines | CVirtualGridCtrl::kVertLines |
                            CVirtualGridCtrl::kVertToEdge);
        QVERIFY(f.Render().pixelColor(x, belowRows) != window);

        // 0x10: horizontal lines every row height below the last row too.
        const int lineY = f.grid.RowTop(5) - 1;
        // The line to be tested would close row 4, which does not exist with three rows, so only
        // the fill style can draw it.
        const int midX = f.grid.CellRect({2, 0}).center().x();
        QCOMPARE(f.Render().pixelColor(midX, lineY), window);
        // The bit for vertical lines to the edge is left out, so the pixel found can come only
        // from the horizontal fill.
        f.grid.SetGridStyle(CVirtualGridCtrl::kHorzLines | CVirtualGridCtrl::kVertLines |
                            CVirtualGridCtrl::kFillRows);
        QVERIFY(f.Render().pixelColor(midX, lineY) != window);
    }

    void emptyTableShowsNoCellsAndOpensNoEditor() {
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.grid.SetRowCount(0);
        QVERIFY(!f.grid.verticalScrollBar()->isEnabled());
        QCOMPARE(f.grid.VisSize().height(), 0);
        // The record is cleared after the rows are gone, as the fixture's first painting has
        // already asked for cells.
        f.owner.asked.clear();
        f.Render();
        QVERIFY(f.owner.asked.empty());
        // Editing is allowed here, so the only reason for no editor is that there is no cell to
        // edit.
        f.Type(QStringLiteral("5"));
        QVERIFY(!f.grid.IsEditing());
    }

    void editorLeavingTheGridApplies() {
        GridFixture f;
        // A field inside the same window takes the focus, as another control on a page would.
        QLineEdit elsewhere(&f.grid);
        elsewhere.show();
        f.grid.SetAllowEdit(true);
        f.grid.SetCursorCell({4, 2}, true, true);
        f.Type(QStringLiteral("12"));
        elsewhere.setFocus();
        QCoreApplication::processEvents();
        // Losing the focus counts as finishing the edit, not as cancelling it: the 12 reaches the
        // owner without Enter.
        QCOMPARE(f.owner.applied.size(), size_t(1));
        QCOMPARE(f.owner.applied[0].second, QStringLiteral("12"));
        QVERIFY(!f.grid.IsEditing());
    }

    void switchingEditingOffClosesTheEditor() {
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.grid.SetCursorCell({4, 2}, true, true);
        f.Type(QStringLiteral("3"));
        QVERIFY(f.grid.IsEditing());
        f.grid.SetAllowEdit(false);
        QVERIFY(!f.grid.IsEditing());
        // Switching editing off discards the open edit, unlike a lost focus, which applies it; the
        // owner must not receive the 3.
        QVERIFY(f.owner.applied.empty());
    }

    void headerClickNamesTheSection() {
        GridFixture f;
        std::vector<CGridHeaderSection*> clicked;
        QObject::connect(&f.grid, &CVirtualGridCtrl::headerClicked,
                         [&clicked](CGridHeaderSection* section) { clicked.push_back(section); });
        // This is the second child of the first group, "Warn" under "1310nm", so the click has to
        // find the lower level and not just the group.
        CGridHeaderSection* warn =
            f.grid.GetHeader().GetSections().GetSection(1)->GetSections().GetSection(1);
        QTest::mouseClick(f.grid.viewport(), Qt::LeftButton, {}, f.grid.SectionRect(warn).center());
        // A click is reported twice, once to the owner as a notification and once as a signal, and
        // both have to happen exactly once.
        QCOMPARE(f.owner.counts[gridcodes::VGN_HEADERCLICK], 1);
        QCOMPARE(clicked, std::vector<CGridHeaderSection*>{warn});
    }

    void scrollingDownToTheEndKeepsTheLastPageFull() {
        GridFixture f;
        // 1000 is far beyond the range; the bar limits it so that the last ten of thirty rows fill
        // the view, beginning at row 20.
        f.grid.verticalScrollBar()->setValue(1000);
        QCOMPARE(f.grid.VisOrigin().row, kRows - 10);
        QCOMPARE(f.grid.VisSize().height(), 10);
        f.grid.SetCursorCell({2, 0}, true, true);
        // Placing the cursor on a row out of view scrolls the grid to it.
        QCOMPARE(f.grid.VisOrigin().row, 0);
    }

    // The copy keys put the current cell's text on the clipboard; with Shift the current row's
    // texts, tab-separated, the number column and the owner's own texts included. The keys start
    // no edit.
    void copyKeysCopyTheCurrentCellOrRow_data() {
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("copied");
        // Five cells joined by tabs, with no tab after the last; column 0 is part of the row
        // although it cannot hold the cursor.
        const QString row = QStringLiteral("c0r3\tc1r3\t-12.50\tc3r3\tc4r3");
        QTest::newRow("Ctrl+C") << (Qt::CTRL | Qt::Key_C) << QStringLiteral("-12.50");
        QTest::newRow("Ctrl+Insert") << (Qt::CTRL | Qt::Key_Insert) << QStringLiteral("-12.50");
        QTest::newRow("Ctrl+Shift+C") << (Qt::CTRL | Qt::SHIFT | Qt::Key_C) << row;
    }
    void copyKeysCopyTheCurrentCellOrRow() {
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, copied);
        GridFixture f;
        f.grid.SetAllowEdit(true);
        f.owner.texts[{2, 3}] = QStringLiteral("-12.50");
        f.grid.SetCursorCell({2, 3}, true, true);
        // The clipboard is given a known text first, so that a leftover from an earlier row cannot
        // pass for a copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(&f.grid, keys.key(), keys.keyboardModifiers());
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        // Editing is allowed, so a copy key treated as typing would have opened the editor with a
        // letter.
        QVERIFY(!f.grid.IsEditing());
        // The check for copy keys must agree with what the grid does, so each combination that
        // copied is put to it as well.
        QVERIFY(CVirtualGridCtrl::IsCopyKey(
            QKeyEvent(QEvent::KeyPress, keys.key(), keys.keyboardModifiers())));
    }

    // The text cache paints exactly what drawText paints, also when it draws from what it kept.
    void textCachePaintsAsDrawText_data() {
        QTest::addColumn<TextStep>("step");
        // The box has white space round it in the 160 x 40 image, so that paint outside the box
        // shows up as a difference.
        const QRect box(10, 8, 70, 17);
        const int top = Qt::AlignTop;
        const QString longText = QStringLiteral("a text much longer than its box");
        QTest::newRow("left") << TextStep{"-12.50", box, top | Qt::AlignLeft, false, 9};
        QTest::newRow("right") << TextStep{"-12.50", box, top | Qt::AlignRight, false, 9};
        QTest::newRow("centred") << TextStep{"-12.50", box, top | Qt::AlignHCenter, false, 9};
        QTest::newRow("centred vertically") << TextStep{
            "1310nm", box.adjusted(0, 0, 0, 10), Qt::AlignVCenter | Qt::AlignHCenter, false, 9};
        QTest::newRow("elided") << TextStep{longText, box, top | Qt::AlignLeft, true, 9};
        QTest::newRow("too wide, right: clipped")
            << TextStep{longText, box, top | Qt::AlignRight, false, 9};
        // The box is only 17 - 9 = 8 pixels high for letters of 14 points, so parts above or below
        // must be cut as drawText cuts them.
        QTest::newRow("too tall: clipped")
            << TextStep{"Jgq", box.adjusted(0, 0, 0, -9), top | Qt::AlignLeft, false, 14};
        // An "f" reaches past its advance: the text is placed by its advance, clipped by its ink.
        QTest::newRow("overhanging last letter, right")
            << TextStep{"Leaf", box, top | Qt::AlignRight, false, 9};
        QTest::newRow("overhanging last letter, centred")
            << TextStep{"Leaf", box, top | Qt::AlignHCenter, false, 9};
        QTest::newRow("trailing spaces, right")
            << TextStep{"  8.5  ", box, top | Qt::AlignRight, false, 9};
        QTest::newRow("line break and tab")
            << TextStep{"a\nb\tc", box, top | Qt::AlignLeft, false, 9};
        QTest::newRow("right-to-left text")
            << TextStep{QStringLiteral("\u05E2\u05D1 12"), box, top | Qt::AlignLeft, false, 9};
        // An empty text must leave the image white and cause no trouble when it is elided.
        QTest::newRow("empty") << TextStep{"", box, top | Qt::AlignLeft, true, 9};
        // Three pixels hold not even the ellipsis, so the outcome depends on clipping alone.
        QTest::newRow("no room for any letter")
            << TextStep{longText, QRect(10, 8, 3, 17), top | Qt::AlignLeft, true, 9};
    }
    void textCachePaintsAsDrawText() {
        QFETCH(TextStep, step);
        // A new cache for each row makes the first drawing fill it and the second one use what was
        // kept; both must match the reference.
        CGridTextCache cache;
        const QImage expected = DrawnText(step);
        QCOMPARE(CachedText(cache, step), expected);
        QCOMPARE(CachedText(cache, step), expected);  // from what it kept
    }

    // Whatever the cache kept for one text, font or width never shows for another.
    void textCacheFollowsTextFontAndWidth() {
        const QRect box(10, 8, 70, 17);
        const QString longText = QStringLiteral("a text much longer than its box");
        // Neighbouring steps change the text, the size, the alignment, the width or the
        // shortening, so an entry reused by mistake would show the previous step's picture. The
        // last step returns to the first.
        const std::vector<TextStep> steps = {
            {"-12.50", box, Qt::AlignLeft, true, 9},
            {"-12.75", box, Qt::AlignLeft, true, 9},
            {"-12.75", box, Qt::AlignLeft, true, 12},
            {"-12.75", box, Qt::AlignRight, true, 12},
            {longText, box, Qt::AlignLeft, true, 12},
            {longText, box.adjusted(0, 0, -30, 0), Qt::AlignLeft, true, 12},
            {longText, box.adjusted(0, 0, -30, 0), Qt::AlignLeft, false, 12},
            {"-12.50", box, Qt::AlignLeft, true, 9},
        };
        // One cache serves the whole list, since the mistake looked for can happen only between
        // entries of the same cache.
        CGridTextCache cache;
        for (const TextStep& step : steps) {
            const QImage expected = DrawnText(step);
            QVERIFY2(CachedText(cache, step) == expected,
                     qPrintable(step.text + QStringLiteral(" at %1 pt").arg(step.pointSize)));
        }
        // Eight steps leave six entries: alignment only moves a kept text and needs none of its
        // own, and the last step finds the first one's entry. A higher count would mean needless
        // entries, a lower one that different texts share one.
        QCOMPARE(cache.Count(), int(steps.size()) - 2);  // the right-aligned and the last repeat
    }

    // A change after the grid has painted shows exactly as the same change made before it ever
    // painted: nothing the grid keeps between repaints outlives a text, font or width.
    void changesAfterPaintingShowAsBeforeIt_data() {
        // Rows carry an index into the shared list rather than the functions themselves.
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < GridChanges().size(); ++i)
            QTest::newRow(GridChanges()[i].name) << int(i);
    }
    void changesAfterPaintingShowAsBeforeIt() {
        QFETCH(int, index);
        const GridChange& change = GridChanges()[index];
        QImage before;
        QImage changed;
        {
            // The block ends the first grid's life before the second is built, so two windows do
            // not compete for focus and activation, which also show in the picture.
            GridFixture f;
            change.setup(f);
            before = f.Render();
            change.change(f);
            changed = f.Render();
        }
        // A change without visible effect would make the comparison below pass for nothing, so it
        // must first be seen to alter the picture.
        QVERIFY(changed != before);
        GridFixture fresh;
        change.setup(fresh);
        change.change(fresh);
        // The whole picture is compared pixel by pixel, header included, so a stale caption is
        // found as surely as a stale cell.
        QCOMPARE(changed, fresh.Render());
    }

    // An owner's text colour is painted as given where it reads on the cell, else black or
    // white, cell by cell, however the neighbouring cells' colours were judged.
    void ownerTextColourShowsWhereItReads_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("painted");
        const QColor white(Qt::white);
        const QColor darkBlue(0x10, 0x20, 0x60);
        QTest::newRow("dark red on white") << QColor(0x90, 0, 0) << white << QColor(0x90, 0, 0);
        QTest::newRow("pale yellow on white")
            << QColor(0xFF, 0xF0, 0xA0) << white << QColor(Qt::black);
        QTest::newRow("white on dark blue") << white << darkBlue << white;
        // Both colours are dark, so the given one is replaced, here by white, which reads better
        // on dark blue than black.
        QTest::newRow("dark grey on dark blue") << QColor(0x40, 0x40, 0x40) << darkBlue << white;
    }
    void ownerTextColourShowsWhereItReads() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(QColor, painted);
        GridFixture f;
        // Without selection no highlight can cover the colours being measured.
        f.grid.SetAllowSelect(false);
        // The left neighbour has the same text and background but no text colour of its own. A
        // verdict kept for one cell and used for the other would show as a wrong colour.
        for (const int col : {2, 3}) f.owner.texts[{col, 3}] = QStringLiteral("-88.88");
        f.owner.backgrounds[{2, 3}] = background;  // its neighbour keeps the theme's colours
        f.owner.backgrounds[{3, 3}] = background;
        f.owner.textColours[{3, 3}] = text;
        const QImage image = f.Render();
        // Only exact matches count, so the blended pixels at the edges of letters are ignored. The
        // last row and column are left out because the grid lines run there.
        const auto count = [&image](const QRect& cell, const QColor& colour) {
            int found = 0;
            for (int y = cell.top(); y < cell.bottom(); ++y)
                for (int x = cell.left(); x < cell.right(); ++x)
                    found += image.pixelColor(x, y) == colour;
            return found;
        };
        QVERIFY(count(f.grid.CellRect({3, 3}), painted) > 0);
        // When the colour is replaced, not one pixel of the original may remain.
        if (painted != text) QCOMPARE(count(f.grid.CellRect({3, 3}), text), 0);
    }

    // Under a dark theme (light text colour) a cell the owner paints in a fixed light colour
    // keeps dark text, and one in a fixed dark colour light text: every fixed colour the pages
    // use reads at 4.5:1 or better, measured on the painted cell. The theme's own cells keep the
    // theme's text colour.
    void textReadsOnEveryFixedCellColourUnderADarkTheme_data() {
        QTest::addColumn<QColor>("background");
        using namespace tarvex::threshold;
        // The constants hold red in the lowest byte and blue in the third, the reverse of the
        // usual RGB order. For example 0x00FFFF gives red 255, green 255 and blue 0, which is
        // yellow.
        const auto colour = [](std::uint32_t bgr) {
            return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
        };
        QTest::newRow("ordered grey") << colour(kOrderedColour);
        QTest::newRow("out of order") << colour(kDisorderedColour);
        QTest::newRow("read back differently") << colour(kDifferingColour);
        // The dark colour checks the other direction, where the light text of the theme should be
        // able to stay.
        QTest::newRow("dark blue") << QColor(0x10, 0x20, 0x60);
    }
    void textReadsOnEveryFixedCellColourUnderADarkTheme() {
        QFETCH(QColor, background);
        GridFixture f;
        // The palette is changed on a grid that already exists, so the theme's colours must be
        // read when painting.
        f.grid.setPalette(tarvex::test::DarkPalette());
        f.owner.backgrounds[{3, 2}] = background;
        f.owner.texts[{3, 2}] = QStringLiteral("-88.88");
        f.owner.texts[{3, 3}] = QStringLiteral("-88.88");
        // The cursor is moved away from both measured cells, because its highlight would replace
        // their background.
        f.grid.SetCursorCell({1, 6}, true, true);
        const QImage image = f.Render();

        const auto fixed = tarvex::test::MeasureCell(image, f.grid.CellRect({3, 2}));
        // The measured background must be the owner's colour first of all, since a good ratio on
        // some other background would prove nothing.
        QCOMPARE(fixed.background, background);
        // 4.5 to 1 is the contrast that the WCAG guidelines ask for normal text at level AA.
        QVERIFY2(fixed.ratio >= 4.5, qPrintable(QString::number(fixed.ratio)));
        const auto themed = tarvex::test::MeasureCell(image, f.grid.CellRect({3, 3}));
        // The cell below has no colour from the owner, so it must show the dark theme's base and
        // still read as well.
        QCOMPARE(themed.background, tarvex::test::DarkPalette().color(QPalette::Base));
        QVERIFY(themed.ratio >= 4.5);
    }
};

// The macro brings its own main, so this test is a program by itself and cannot be linked with
// another test that does the same.
QTEST_MAIN(VirtualGridTest)
#include "virtualgrid_test.moc"
