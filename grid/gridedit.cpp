/*
 * Edits the grid's current cell in place, with an optional button and pick list beside the text.
 * UpdateContents loads the cell's text and settles the edit style, and UpdateStyle creates or
 * drops the button to match; the button's signals come back to ButtonPressed and ButtonReleased.
 * Questions to the owner share one pattern: Notify hands out the grid's record, the column's own
 * value goes in as the default, Send lets the owner replace it, and the answer is read afterwards.
 * Keys, clicks and loss of focus all consult m_bDroppedDown, because an open list changes what
 * they do.
 */
#include "grid/gridedit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "grid/virtualgridctrl.h"

// ---- button

CGridButton::CGridButton(CGridEdit* edit) : QPushButton(edit), m_pEdit(edit) {
    // Pressing the button must leave the focus in the editor: losing it would run focusOutEvent
    // there.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QPushButton::pressed, edit, &CGridEdit::ButtonPressed);
    connect(this, &QPushButton::released, edit, &CGridEdit::ButtonReleased);
}

void CGridButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(pressed ? QPalette::Dark : QPalette::Light));
    painter.drawLine(0, 0, width() - 1, 0);
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().color(pressed ? QPalette::Light : QPalette::Dark));
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
    painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    // The figure moves a pixel right and down while pressed.
    const QPoint centre = rect().center() + (pressed ? QPoint(1, 1) : QPoint());
    const QColor figure = palette().color(QPalette::ButtonText);
    // Style 1 draws three 2 by 2 dots, starting 5 and 1 pixels left of the centre and 3 right of
    // it.
    if (m_pEdit->EditStyle() == 1) {
        for (int dot = -1; dot <= 1; ++dot) {
            painter.fillRect(centre.x() + 4 * dot - 1, centre.y(), 2, 2, figure);
        }
    } else {
        // The arrow points down: its four rows are 7, 5, 3 and 1 pixels wide.
        for (int row = 0; row < 4; ++row) {
            const int half = 3 - row;
            painter.fillRect(centre.x() - half, centre.y() - 1 + row, 2 * half + 1, 1, figure);
        }
    }
}

// ---- editor

CGridEdit::CGridEdit(CVirtualGridCtrl* grid) : QLineEdit(grid->viewport()), m_pGrid(grid) {
    setFrame(false);
    setFont(grid->font());
    hide();
}

void CGridEdit::UpdateContents(GridCell cell) {
    const CGridColumn* column = m_pGrid->GetColumn(cell.col);
    const int alignment = column != nullptr ? column->m_nAlignment : 0;
    // At the top, as the cells paint their text.
    setAlignment(Qt::AlignTop | (alignment == 1   ? Qt::AlignRight
                                 : alignment == 2 ? Qt::AlignHCenter
                                                  : Qt::AlignLeft));
    setText(m_pGrid->GetCellText(cell.col, cell.row));
    selectAll();
    // A read-only grid does not ask for a style, so the editor keeps the one it had.
    if (!m_pGrid->m_bReadOnly) {
        GRIDNOTIFY& record = m_pGrid->Notify(gridcodes::VGN_GETEDITSTYLE, cell);
        record.editStyle = column != nullptr ? column->m_nEditStyle : 0;
        m_pGrid->Send();
        UpdateStyle(record.editStyle);
    }
}

void CGridEdit::UpdateStyle(int editStyle) {
    m_nEditStyle = editStyle;
    // Styles outside 1 to 3 have no button; an existing one is destroyed.
    if (m_nEditStyle >= 1 && m_nEditStyle <= 3) {
        if (!m_Button) m_Button = std::make_unique<CGridButton>(this);
        const int buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        m_Button->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
        m_Button->show();
    } else {
        m_Button.reset();
    }
    // The right margin depends on whether there is a button, so it is worked out again after each
    // change of style.
    ApplyTextMargins();
}

void CGridEdit::SetTextIndent(QPoint indent, int rightIndent) {
    m_textIndent = indent;
    m_nTextRightIndent = rightIndent;
    ApplyTextMargins();
}

void CGridEdit::ApplyTextMargins() {
    // A line edit keeps a margin of its own around the text: 2 pixels at the sides, 1 above.
    constexpr int kOwnSide = 2;
    constexpr int kOwnTop = 1;
    // The line edit's own margin is taken off the wanted indent: a right indent of 5 without a
    // button gives 3, while a button 16 wide gives 17, one pixel of gap included. Negative results
    // become 0 below.
    const int right = m_Button ? m_Button->width() + 1 : m_nTextRightIndent - kOwnSide;
    setTextMargins(std::max(0, m_textIndent.x() - kOwnSide),
                   std::max(0, m_textIndent.y() - kOwnTop), std::max(0, right), 0);
}

void CGridEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // The button is placed from the editor's width and height, so a new size needs a new
    // placement.
    if (m_Button) UpdateStyle(m_nEditStyle);
}

bool CGridEdit::Accepts(const QString& typed) const {
    if (m_pGrid->CellReadOnly(m_pGrid->m_CellEditing)) return false;
    // Typed text replaces the selection, so selected characters do not count: with 15 characters,
    // one more is refused unless at least one is selected.
    const qsizetype kept = text().size() - selectedText().size();
    return kept + typed.size() <= kMaxTyped;
}

void CGridEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With the list open, Enter only takes the choice and editing goes on; it needs
            // another Enter to end the edit.
            if (m_bDroppedDown) {
                CloseUp(true);
            } else {
                m_pGrid->EndEdit(false);
            }
            return;
        case Qt::Key_Escape:
            if (m_bDroppedDown) {
                CloseUp(false);
                return;
            }
            [[fallthrough]];
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Escape cancels the edit; a single line has nowhere to go up or down: either way the
            // cell stays as it was.
            m_pGrid->CloseEditor();
            if (m_pGrid->m_bAlwaysEdit) m_pGrid->OpenEditor(true);
            return;
        default:
            break;
    }
    // Tested apart from typing, since the paste shortcut's own text is not printable and would
    // slip past the test below.
    if (event->matches(QKeySequence::Paste) && !Accepts(QGuiApplication::clipboard()->text())) {
        return;  // refused: it would make the text too long
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !Accepts(typed)) return;  // refused
    QLineEdit::keyPressEvent(event);
}

void CGridEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    QWidget* next = QApplication::focusWidget();
    // Focus going to the editor's own button or list does not count as leaving the cell.
    if (next != nullptr && (next == m_Button.get() || next == m_pDropList.get())) return;
    if (m_bDroppedDown) CloseUp(false);
    // Applied after the focus has settled, as the grid always handled a leaving editor.
    QMetaObject::invokeMethod(
        m_pGrid,
        [grid = QPointer(m_pGrid)] {
            if (grid) grid->EditorLeft();
        },
        Qt::QueuedConnection);
}

// Swallowed so that the line edit's standard menu stays shut; its Paste would not go through
// keyPressEvent and the length test there.
void CGridEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CGridEdit::mousePressEvent(QMouseEvent* event) {
    if (m_bDroppedDown) CloseUp(false);
    QLineEdit::mousePressEvent(event);
}

void CGridEdit::ButtonPressed() {
    if (m_nEditStyle == 2 || m_nEditStyle == 3) {
        if (m_bDroppedDown) {
            CloseUp(false);
        } else {
            DropDown();
        }
    }
}

void CGridEdit::ButtonReleased() {
    if (m_nEditStyle == 1) {
        m_pGrid->Notify(gridcodes::VGN_EDITBUTTONCLICK, m_pGrid->GetCursorCell());
        m_pGrid->Send();
    }
}

void CGridEdit::DropDown() {
    if (!m_pDropList) {
        m_pDropList = std::make_unique<CGridListBox>(m_pGrid->viewport());
        m_pDropList->setFocusPolicy(Qt::NoFocus);
        connect(m_pDropList.get(), &QListWidget::itemClicked, this, [this] { CloseUp(true); });
    }
    const GridCell cell = m_pGrid->GetCursorCell();
    GRIDNOTIFY& record = m_pGrid->Notify(gridcodes::VGN_GETPICKLIST, cell);
    const CGridColumn* column = m_pGrid->GetColumn(cell.col);
    record.pickList = column != nullptr ? column->m_PickList : QStringList();
    m_pGrid->Send();
    m_pDropList->clear();
    m_pDropList->addItems(record.pickList);
    // Preselected so that Enter has a row to take; an empty list has no current item, and CloseUp
    // then leaves the text alone.
    if (m_pDropList->count() > 0) m_pDropList->setCurrentRow(0);

    const QRect cellRect = m_pGrid->CellRect(cell);
    const QFontMetrics metrics(font());
    // The 100 pixels hold only for an empty list; otherwise the widest item decides, and the
    // cell's width is the minimum either way.
    int width = 100;
    if (!record.pickList.isEmpty()) {
        width = 0;
        for (const QString& item : record.pickList)
            width = std::max(width, metrics.horizontalAdvance(item));
    }
    width = std::max(width, cellRect.width());
    const int itemHeight = metrics.height();
    const int rows = static_cast<int>(std::min<qsizetype>(record.pickList.size(), m_nDropDownRows));
    // With items 16 pixels high, three give 54, an empty list gets one row's 22, and eight or more
    // give 128, leaving the rest to scrolling.
    const int height =
        rows >= m_nDropDownRows ? m_nDropDownRows * itemHeight : std::max(rows, 1) * itemHeight + 6;
    m_pDropList->setGeometry(cellRect.right() - 1 - width, cellRect.bottom() - 1, width, height);
    m_pDropList->show();
    m_pDropList->raise();
    m_bDroppedDown = true;
}

void CGridEdit::CloseUp(bool accept) {
    // Past this line the list exists, since only DropDown sets the flag, after creating it.
    if (!m_bDroppedDown) return;
    m_bDroppedDown = false;
    if (accept && m_pDropList->currentItem() != nullptr) {
        setText(m_pDropList->currentItem()->text());
        selectAll();
    }
    m_pDropList->hide();
}
