#include "app/tarvexdlg.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <algorithm>
#include <array>
#include <vector>

#include "app/aboutdlg.h"
#include "app/manualwindow.h"
#include "app/pagearea.h"
#include "meter/pacing.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "ui/appsettings.h"
#include "ui/dialogunits.h"
#include "ui/entabctrl.h"
#include "ui/iconbutton.h"
#include "ui/icons.h"
#include "ui/messagebox.h"
#include "ui/modelnames.h"
#include "ui/readabletext.h"
#include "ui/statusline.h"

namespace {

// Pages sit inside the tab body with these insets (pixels), as the tab control always had them.
constexpr int kPageLeftInset = 3;
constexpr int kPageRightInset = 5;
constexpr int kPageBottomInset = 5;
// Header fields, in dialog units: each label ends before its edit begins.
constexpr int kLabelLeft = 9;
constexpr int kEditLeft = 71;
constexpr int kEditWidth = 400;
constexpr int kGroupLeft = 5;
constexpr int kGroupWidth = 474;
constexpr int kGroupInset =
    kGroupLeft + kGroupWidth - (kEditLeft + kEditWidth);  // right of the edits
// The smallest window, in dialog units: the header fields whole, and a tab body that shows the
// page's buttons and a few rows; the page scrolls in it.
constexpr int kMinimumWidth = 484;
constexpr int kMinimumHeight = 181;
// What a window manager's frame and title bar take beyond the window itself (pixels), so that a
// window opened on a small screen fits it whole.
constexpr QSize kFrameAllowance(16, 40);

namespace ids = tarvex::ids;

// The pages by their tab index.
constexpr int kThresholdTab = 0;
constexpr int kPowerTab = 1;
constexpr int kAdjustTab = 2;
// Each page's section of the manual, by tab index.
constexpr const char* kManualSections[] = {"THE THRESHOLD PAGE", "THE OPTICAL POWER PAGE",
                                           "THE ADJUST VALUE PAGE"};

// Where the keyboard goes when a page is shown, never a header field: the first of the page's
// controls here that is enabled (its grid, while an operation keeps the first button disabled).
const std::vector<int> kFocusOrder[] = {
    {ids::kThresholdUpload, ids::kThresholdGrid},
    {ids::kPowerUpload, ids::kPowerGrid},
    {ids::kAdjustUpload, ids::kAdjustSet, ids::kAdjustReset},
};

// Keys that press a button of the page shown, on the pages that have that button.
struct PageKey {
    QKeyCombination keys;
    int page;
    int button;
};
constexpr PageKey kPageKeys[] = {
    {Qt::CTRL | Qt::Key_S, kThresholdTab, ids::kThresholdSave},
    {Qt::CTRL | Qt::Key_S, kPowerTab, ids::kPowerSave},
    {Qt::CTRL | Qt::Key_O, kThresholdTab, ids::kThresholdOpen},
    {Qt::CTRL | Qt::Key_P, kPowerTab, ids::kPowerReport},
    {Qt::CTRL | Qt::Key_B, kPowerTab, ids::kPowerBands},
};

// A page's button as a key or the closing question may press it: enabled, and not the Stop of
// an operation it started (that operation already does what the press asks for).
bool Pressable(const QPushButton* button) {
    const auto* icon = qobject_cast<const CIconButton*>(button);
    return button != nullptr && button->isEnabled() && (icon == nullptr || !icon->ShowsStop());
}

}  // namespace

CTarvexDlg::CTarvexDlg(tarvex::DeviceType deviceType, QWidget* parent, const std::string& sysfsRoot,
                       CAppSettings* settings, std::shared_ptr<CPageHistory> history)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_settings(settings) {
    setWindowTitle(QStringLiteral("Tarvex V2.1.1"));
    setWindowIcon(ResourceIcon(128));
    const DialogUnits units(font());
    m_statusLine = new CStatusLine(ui::ModelName(deviceType), this);
    // The template's size with the status line under it.
    const int statusHeight = m_statusLine->sizeHint().height();
    resize(units.X(550), units.Y(346) + statusHeight);
    setMinimumSize(units.X(kMinimumWidth), units.Y(kMinimumHeight) + statusHeight);
    BuildHeader();

    m_tabPages = new CEnTabCtrl(this);
    m_tabPages->setObjectName(QString::number(tarvex::ids::kTabs));
    m_tabPages->setGeometry(units.Rect(0, 81, 549, 262));
    m_tabPages->InsertItem(0, QStringLiteral("Threshold"));
    m_tabPages->InsertItem(1, QStringLiteral("Optical Power"));
    if (deviceType == tarvex::DeviceType::RQ8A || deviceType == tarvex::DeviceType::RQ8C) {
        m_tabPages->InsertItem(2, QStringLiteral("Adjust value"));
    }
    BuildPages(deviceType, sysfsRoot, history);
    connect(m_tabPages, &CBaseTabCtrl::selectionChanged, this, &CTarvexDlg::ShowPage);
    AddShortcuts();

    // The tab look: no look option is set, so the plain look on the button-face colour.
    m_tabPages->SetBkgndColor(palette().color(QPalette::Button));
    m_tabPages->EnableDraw(0);
    m_tabPages->EnableCustomLook(true, 0);

    const QRect tabs = m_tabPages->geometry();
    m_tabMargins =
        QMargins(tabs.left(), tabs.top(), width() - tabs.right() - 1, height() - tabs.bottom() - 1);
    RestoreSettings();
    m_statusLine->Follow(m_pageThreshold, &m_pageThreshold->Status());
    m_statusLine->Follow(m_pagePower, &m_pagePower->Status());
    m_statusLine->Follow(m_pageAdjust, &m_pageAdjust->Status());
    FitTheScreen();
    ShowPage(RememberedPage());
}

// The page shown when the window last closed, where this model has it.
int CTarvexDlg::RememberedPage() const {
    const int page = m_settings != nullptr ? m_settings->LastPage() : kThresholdTab;
    return page < m_tabPages->GetItemCount() ? page : kThresholdTab;
}

// What cannot be read leaves the template's size and empty fields.
void CTarvexDlg::RestoreSettings() {
    if (m_settings == nullptr) return;
    const HeaderFields fields = m_settings->OperatorFields();
    const std::pair<int, QString> texts[] = {
        {ids::kCompany, fields.company}, {ids::kUser, fields.user}, {ids::kNote, fields.note}};
    for (const auto& [id, text] : texts) HeaderEdit(id)->setText(text);
    restoreGeometry(m_settings->WindowGeometry());
    m_pageThreshold->UseSettings(m_settings);
    m_pagePower->UseSettings(m_settings);
}

// The template's size, or the size kept from the last run, where the screen has room for it (a
// smaller window scrolls its page); a place kept from the last run, wholly on the screen.
void CTarvexDlg::FitTheScreen() {
    const QRect available = screen()->availableGeometry();
    setMinimumSize(minimumSize().boundedTo(available.size() - kFrameAllowance));
    resize(size().boundedTo(available.size() - kFrameAllowance));
    if (!testAttribute(Qt::WA_Moved)) return;  // the window manager places it
    const QRect frame(pos(), size() + kFrameAllowance);
    move(std::clamp(frame.left(), available.left(), available.right() + 1 - frame.width()),
         std::clamp(frame.top(), available.top(), available.bottom() + 1 - frame.height()));
}

void CTarvexDlg::KeepSettings() {
    if (m_settings == nullptr) return;
    m_settings->SetOperatorFields(ReadHeaderFields());
    m_settings->SetWindowGeometry(saveGeometry());
    m_settings->SetLastPage(m_tabPages->GetCurSel());
    m_settings->Sync();
}

void CTarvexDlg::BuildHeader() {
    const DialogUnits units(font());
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("header"));
    group->setGeometry(units.Rect(kGroupLeft, 7, kGroupWidth, 70));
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
        QPalette colours = label->palette();  // on the window's fixed grey, in every theme
        colours.setColor(QPalette::WindowText,
                         ui::ReadableText(colours.color(QPalette::WindowText), m_crBack));
        label->setPalette(colours);
        label->setGeometry(units.Rect(kLabelLeft, field.top + 2, kEditLeft - kLabelLeft - 1, 8));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(field.editId));
        edit->setGeometry(units.Rect(kEditLeft, field.top, kEditWidth, 14));
        label->setBuddy(edit);  // the edit's name for assistive technology
    }
}

void CTarvexDlg::BuildPages(tarvex::DeviceType deviceType, const std::string& sysfsRoot,
                            const std::shared_ptr<CPageHistory>& history) {
    const HeaderFieldReader readHeader = [this] { return ReadHeaderFields(); };
    m_pageArea = new CPageArea(m_tabPages);
    QWidget* holder = m_pageArea->Holder();
    m_pageThreshold = new CThresholdPage(deviceType, readHeader, holder, sysfsRoot);
    m_pagePower = new CPowerPage(deviceType, readHeader, holder, sysfsRoot);
    // The bands read the Threshold page's table as it stands when they are chosen.
    m_pagePower->SetThresholdTableSource([this] { return &m_pageThreshold->Table(); });
    m_pageAdjust = new CAdjustvalueDlg(deviceType, holder, sysfsRoot);
    m_pageThreshold->UseHistory(history);
    m_pagePower->UseHistory(history);
    m_pageAdjust->UseHistory(history, readHeader);
    // The Adjust value page takes the body's first size and keeps it.
    m_pageAdjust->resize(PageRect().size());
    m_pageArea->AddPage(m_pageThreshold, true);
    m_pageArea->AddPage(m_pagePower, true);
    m_pageArea->AddPage(m_pageAdjust, false);
    m_pageArea->setGeometry(PageRect());
}

HeaderFields CTarvexDlg::ReadHeaderFields() const {
    return {HeaderEdit(tarvex::ids::kCompany)->text(), HeaderEdit(tarvex::ids::kUser)->text(),
            HeaderEdit(tarvex::ids::kNote)->text()};
}

QLineEdit* CTarvexDlg::HeaderEdit(int id) const {
    return findChild<QLineEdit*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// The new page shows and takes the keyboard before the old one hides, so the focus never passes
// through a header field (which would select its text for the next key to replace).
void CTarvexDlg::ShowPage(int index) {
    m_tabPages->SetCurSel(index);
    const QList<QWidget*> pages{m_pageThreshold, m_pagePower, m_pageAdjust};
    pages.value(index)->show();
    FocusPage(index);
    for (int page = 0; page < pages.size(); ++page) {
        if (page != index) pages[page]->hide();
    }
}

void CTarvexDlg::FocusPage(int index) {
    if (m_tabPages->hasFocus()) return;  // the operator is going through the tabs with the arrows
    for (const int id : kFocusOrder[index]) {
        QWidget* control = PageControl(index, id);
        if (control != nullptr && control->isEnabled()) {
            control->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    m_tabPages->setFocus(Qt::OtherFocusReason);
}

QWidget* CTarvexDlg::PageControl(int page, int id) const {
    switch (page) {
        case kThresholdTab:
            return m_pageThreshold->Control(id);
        case kPowerTab:
            return m_pagePower->Control(id);
        case kAdjustTab:
            return m_pageAdjust->Button(id);
        default:
            return nullptr;
    }
}

// A button that waits for its page's running operation stays as it is.
void CTarvexDlg::PressPageButton(QKeyCombination keys) {
    for (const PageKey& entry : kPageKeys) {
        if (entry.keys != keys || entry.page != m_tabPages->GetCurSel()) continue;
        auto* button = qobject_cast<QPushButton*>(PageControl(entry.page, entry.button));
        if (Pressable(button)) button->click();
    }
}

// One window, opened again at the section of the page shown.
void CTarvexDlg::ShowManual() {
    if (m_manual == nullptr) m_manual = new CManualWindow(this);
    m_manual->ShowSection(QString::fromUtf8(kManualSections[m_tabPages->GetCurSel()]));
}

void CTarvexDlg::ShowAbout() {
    CAboutDlg about(this);
    about.exec();
}

void CTarvexDlg::reject() {}

void CTarvexDlg::closeEvent(QCloseEvent* event) {
    // Typed limits or factors that never reached the meter would go unsaid with the window.
    const struct {
        bool unsent;
        int tab;
        int setButton;
        const char* question;
    } pages[] = {
        {m_pageThreshold != nullptr && m_pageThreshold->HasUnsentEdits(), kThresholdTab,
         tarvex::ids::kThresholdSet, kCloseWithUnsentThresholds},
        {m_pageAdjust != nullptr && m_pageAdjust->HasUnsentEdits(), kAdjustTab,
         tarvex::ids::kAdjustSet, kCloseWithUnsentFactors},
    };
    for (const auto& page : pages) {
        if (!page.unsent) continue;
        const tarvex::MessageAnswer answer = ui::ShowMessageBox(
            this, QString::fromUtf8(page.question), tarvex::MessageButtons::SetDiscardCancel,
            tarvex::MessageIcon::Exclamation);
        if (answer == tarvex::MessageAnswer::Discard) continue;
        event->ignore();
        if (answer == tarvex::MessageAnswer::Ok) {
            ShowPage(page.tab);
            auto* set = qobject_cast<QPushButton*>(PageControl(page.tab, page.setButton));
            if (Pressable(set)) set->click();
        }
        return;
    }
    KeepSettings();
    done(QDialog::Rejected);
    event->accept();
}

void CTarvexDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // Esc stops the shown page's running operation, where the page did not see it.
            if (event->key() == Qt::Key_Escape) {
                for (CTablePage* page : std::array<CTablePage*, 2>{m_pageThreshold, m_pagePower})
                    if (page->isVisible()) page->StopOperation();
            }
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
    FitHeaderFields();
    m_tabPages->setGeometry(m_tabMargins.left(), m_tabMargins.top(),
                            width() - m_tabMargins.left() - m_tabMargins.right(),
                            height() - m_tabMargins.top() - m_tabMargins.bottom());
    FitTablePages();
    const int statusHeight = m_statusLine->sizeHint().height();
    m_statusLine->setGeometry(0, height() - statusHeight, width(), statusHeight);
}

// The header fields keep their template's width; only a window narrower than the header (a
// large font on a small screen) narrows the edits, so that each stays whole in view.
void CTarvexDlg::FitHeaderFields() {
    const DialogUnits units(font());
    auto* group = findChild<QGroupBox*>(QStringLiteral("header"), Qt::FindDirectChildrenOnly);
    const int groupRight = std::min(group->x() + units.X(kGroupWidth), width() - group->x());
    group->resize(groupRight - group->x(), group->height());
    for (const int id : {ids::kCompany, ids::kUser, ids::kNote}) {
        QLineEdit* edit = HeaderEdit(id);
        edit->resize(std::min(units.X(kEditWidth), groupRight - units.X(kGroupInset) - edit->x()),
                     edit->height());
    }
}

void CTarvexDlg::FitTablePages() { m_pageArea->setGeometry(PageRect()); }

// Inside the tab body's frame, on every side.
QRect CTarvexDlg::PageRect() const {
    return m_tabPages->BodyRect().adjusted(kPageLeftInset, 0, -kPageRightInset, -kPageBottomInset);
}

// F1 opens the manual at the page's section (the context menu keeps the About box); Ctrl+Tab and
// Ctrl+Page Down go to the next page, Ctrl+Shift+Tab and Ctrl+Page Up to the previous one, wherever
// the focus is. Ctrl+Q closes the window as its close box does; Ctrl+S, Ctrl+O and Ctrl+P press
// Save, Open and Report on the page shown.
void CTarvexDlg::AddShortcuts() {
    const auto add = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence(Qt::Key_F1), [this] { ShowManual(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
    std::vector<QKeyCombination> pageKeys;
    for (const PageKey& entry : kPageKeys) {
        if (std::find(pageKeys.begin(), pageKeys.end(), entry.keys) != pageKeys.end()) continue;
        pageKeys.push_back(entry.keys);
        add(QKeySequence(entry.keys), [this, keys = entry.keys] { PressPageButton(keys); });
    }
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}) {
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
// menu, with the manual.
void CTarvexDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // Reads taken as soon as they are complete, or every exchange at the meter's own pace.
    QAction* paced = menu.addAction(QStringLiteral("&Described pacing (slower)"));
    paced->setCheckable(true);
    paced->setChecked(tarvex::DescribedPacingAsked());
    connect(paced, &QAction::toggled, this, [this](bool on) {
        tarvex::AskDescribedPacing(on);
        if (m_settings != nullptr) m_settings->SetDescribedPacing(on);
    });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Manual\tF1"), this, &CTarvexDlg::ShowManual);
    menu.addAction(QStringLiteral("&About Tarvex..."), this, &CTarvexDlg::ShowAbout);
    menu.exec(event->globalPos());
}
