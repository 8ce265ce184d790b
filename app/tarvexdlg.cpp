#include "app/tarvexdlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QShortcut>

#include "app/aboutdlg.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "ui/dialogunits.h"
#include "ui/entabctrl.h"
#include "ui/icons.h"

namespace {

// Pages sit inside the tab body with these insets (pixels), as the tab control always had them.
constexpr int kPageLeftInset = 3;
constexpr int kPageRightInset = 5;
constexpr int kPageBottomInset = 5;
// Header fields, in dialog units: each label ends before its edit begins.
constexpr int kLabelLeft = 9;
constexpr int kEditLeft = 71;

}  // namespace

CTarvexDlg::CTarvexDlg(tarvex::DeviceType deviceType, QWidget* parent, const std::string& sysfsRoot)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Tarvex V2.1.1"));
    setWindowIcon(ResourceIcon(128));
    const DialogUnits units(font());
    resize(units.X(550), units.Y(346));
    // Smaller than its template, the window would cut off its header fields and pages.
    setMinimumSize(size());
    BuildHeader();

    m_tabPages = new CEnTabCtrl(this);
    m_tabPages->setObjectName(QString::number(tarvex::ids::kTabs));
    m_tabPages->setGeometry(units.Rect(0, 81, 549, 262));
    m_tabPages->InsertItem(0, QStringLiteral("Threshold"));
    m_tabPages->InsertItem(1, QStringLiteral("Optical Power"));
    if (deviceType == tarvex::DeviceType::RQ8A || deviceType == tarvex::DeviceType::RQ8C) {
        m_tabPages->InsertItem(2, QStringLiteral("Adjust value"));
    }
    BuildPages(deviceType, sysfsRoot);
    connect(m_tabPages, &CBaseTabCtrl::selectionChanged, this, &CTarvexDlg::ShowPage);
    AddShortcuts();

    // The tab look: no look option is set, so the plain look on the button-face colour.
    m_tabPages->SetBkgndColor(palette().color(QPalette::Button));
    m_tabPages->EnableDraw(0);
    m_tabPages->EnableCustomLook(true, 0);

    const QRect tabs = m_tabPages->geometry();
    m_tabMargins =
        QMargins(tabs.left(), tabs.top(), width() - tabs.right() - 1, height() - tabs.bottom() - 1);
    ShowPage(0);
}

void CTarvexDlg::BuildHeader() {
    namespace ids = tarvex::ids;
    const DialogUnits units(font());
    auto* group = new QGroupBox(this);
    group->setGeometry(units.Rect(5, 7, 474, 70));
    struct Field {
        int labelId;
        const char* caption;
        int editId;
        int top;
    };
    const Field fields[] = {{ids::kCompanyLabel, "Company Name:", ids::kCompany, 18},
                            {ids::kUserLabel, "User Name:", ids::kUser, 38},
                            {ids::kNoteLabel, "Note:", ids::kNote, 58}};
    for (const Field& field : fields) {
        auto* label = new QLabel(QString::fromUtf8(field.caption), this);
        label->setObjectName(QString::number(field.labelId));
        label->setGeometry(units.Rect(kLabelLeft, field.top + 2, kEditLeft - kLabelLeft - 1, 8));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(field.editId));
        edit->setGeometry(units.Rect(kEditLeft, field.top, 400, 14));
        label->setBuddy(edit);  // the edit's name for assistive technology
    }
}

void CTarvexDlg::BuildPages(tarvex::DeviceType deviceType, const std::string& sysfsRoot) {
    const HeaderFieldReader readHeader = [this] { return ReadHeaderFields(); };
    m_pageThreshold = new CThresholdPage(deviceType, readHeader, m_tabPages, sysfsRoot);
    m_pagePower = new CPowerPage(deviceType, readHeader, m_tabPages, sysfsRoot);
    m_pageAdjust = new CAdjustvalueDlg(deviceType, m_tabPages, sysfsRoot);
    const QRect body = PageRect();
    for (QWidget* page :
         {static_cast<QWidget*>(m_pageThreshold), static_cast<QWidget*>(m_pagePower),
          static_cast<QWidget*>(m_pageAdjust)}) {
        page->setGeometry(body);
    }
}

HeaderFields CTarvexDlg::ReadHeaderFields() const {
    return {HeaderEdit(tarvex::ids::kCompany)->text(), HeaderEdit(tarvex::ids::kUser)->text(),
            HeaderEdit(tarvex::ids::kNote)->text()};
}

QLineEdit* CTarvexDlg::HeaderEdit(int id) const {
    return findChild<QLineEdit*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CTarvexDlg::ShowPage(int index) {
    m_tabPages->SetCurSel(index);
    m_pageThreshold->setVisible(index == 0);
    m_pagePower->setVisible(index == 1);
    m_pageAdjust->setVisible(index == 2);
}

void CTarvexDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CTarvexDlg::reject() {}

void CTarvexDlg::closeEvent(QCloseEvent* event) {
    done(QDialog::Rejected);
    event->accept();
}

void CTarvexDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event->accept();  // the window closes only by its close box
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// The tab control keeps its place and its distances to the right and bottom edges; the two
// table pages fill its body. (Qt windows may be dragged to any size, so this follows every
// resize, not only maximising and restoring.)
void CTarvexDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_tabPages == nullptr) return;
    m_tabPages->setGeometry(m_tabMargins.left(), m_tabMargins.top(),
                            width() - m_tabMargins.left() - m_tabMargins.right(),
                            height() - m_tabMargins.top() - m_tabMargins.bottom());
    FitTablePages();
}

void CTarvexDlg::FitTablePages() {
    m_pageThreshold->setGeometry(PageRect());
    m_pagePower->setGeometry(PageRect());
}

// Inside the tab body's frame, on every side.
QRect CTarvexDlg::PageRect() const {
    return m_tabPages->BodyRect().adjusted(kPageLeftInset, 0, -kPageRightInset, -kPageBottomInset);
}

// F1 opens the About box (the context menu keeps it too); Ctrl+Tab and Ctrl+Page Down go to the
// next page, Ctrl+Shift+Tab and Ctrl+Page Up to the previous one, wherever the focus is.
void CTarvexDlg::AddShortcuts() {
    const auto add = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence(Qt::Key_F1), [this] { ShowAbout(); });
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageDown)}) {
        add(keys, [this] { m_tabPages->SelectNeighbour(1); });
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)}) {
        add(keys, [this] { m_tabPages->SelectNeighbour(-1); });
    }
}

void CTarvexDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_crBack);
}

// Linux window managers own the system menu, so the About entry lives in the window's context
// menu.
void CTarvexDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&About Tarvex..."), this, &CTarvexDlg::ShowAbout);
    menu.exec(event->globalPos());
}
