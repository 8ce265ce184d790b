#pragma once

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <memory>
#include <string>

#include "meter/devicetype.h"
#include "ui/headerfields.h"

// Asked when the window closes with edits that were never set into the meter, one page at a
// time: Set goes to the page and sets them (the window stays), Discard goes on closing.
inline constexpr const char* kCloseWithUnsentThresholds =
    "The threshold table has edits that were not set into the meter. Set them now, or discard "
    "them and close Tarvex?";
inline constexpr const char* kCloseWithUnsentFactors =
    "The adjust factors have edits that were not set into the meter. Set them now, or discard "
    "them and close Tarvex?";

class CAdjustvalueDlg;
class CManualWindow;
class CPageArea;
class CPageHistory;
class CAppSettings;
class CEnTabCtrl;
class CThresholdPage;
class CPowerPage;
class CStatusLine;
class QLineEdit;

// The main window: Company, User and Note over a tab control with the Threshold, Optical Power
// and (RQ8A, RQ8C) Adjust value pages, with a status line under them that says what the page
// shown does with the meter. Only closing the window (or Ctrl+Q) ends it; Enter and Escape do
// not (Escape stops the shown page's running operation). Closing cancels any running meter
// operation. With settings, the window comes back where it was, on the page it showed, with the
// operator fields as they were.
class CTarvexDlg : public QDialog {
    Q_OBJECT

  public:
    // `sysfsRoot`: where the pages read the port list ("/sys" outside tests). `settings`: what
    // the window remembers between runs (nothing without them). `history`: where the pages keep
    // their uploads (nothing is kept without it).
    explicit CTarvexDlg(tarvex::DeviceType deviceType, QWidget* parent = nullptr,
                        const std::string& sysfsRoot = "/sys", CAppSettings* settings = nullptr,
                        std::shared_ptr<CPageHistory> history = {});

    HeaderFields ReadHeaderFields() const;
    QLineEdit* HeaderEdit(int id) const;
    CEnTabCtrl* Tabs() const { return m_tabPages; }
    CThresholdPage* ThresholdPage() const { return m_pageThreshold; }
    CPowerPage* PowerPage() const { return m_pagePower; }
    CAdjustvalueDlg* AdjustPage() const { return m_pageAdjust; }
    CStatusLine* StatusLine() const { return m_statusLine; }
    void ShowAbout();
    // The manual, at the section of the page shown (F1).
    void ShowManual();
    CManualWindow* Manual() const { return m_manual; }

    void reject() override;  // Escape: nothing

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void BuildHeader();
    void BuildPages(tarvex::DeviceType deviceType, const std::string& sysfsRoot,
                    const std::shared_ptr<CPageHistory>& history);
    void ShowPage(int index);
    void FocusPage(int index);
    void FitHeaderFields();
    void FitTablePages();
    QRect PageRect() const;
    void AddShortcuts();
    void PressPageButton(QKeyCombination keys);
    QWidget* PageControl(int page, int id) const;
    void RestoreSettings();
    void FitTheScreen();
    int RememberedPage() const;
    void KeepSettings();

    const QColor m_crBack{128, 128, 128};
    CEnTabCtrl* m_tabPages = nullptr;
    CPageArea* m_pageArea = nullptr;  // the tab body: the pages, scrolled where it is too small
    CManualWindow* m_manual = nullptr;  // made at the first F1
    CThresholdPage* m_pageThreshold = nullptr;
    CPowerPage* m_pagePower = nullptr;
    CAdjustvalueDlg* m_pageAdjust = nullptr;
    CStatusLine* m_statusLine = nullptr;  // at the bottom, under the tab control
    QMargins m_tabMargins;  // the tab control's left/top and its distance to the right/bottom
    CAppSettings* const m_settings;
};
