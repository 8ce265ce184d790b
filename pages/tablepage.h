#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QDate>
#include <QFont>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "meter/devicetype.h"
#include "pages/pagehistory.h"
#include "ui/headerfields.h"

class CAppSettings;
class QHelpEvent;
class QLabel;
class CIconButton;
class CVirtualGridCtrl;

// What the two table pages share: the device type they show, their template size (Arial 9 pt
// dialog units), the main window's header fields, read when a file is written, and how a table
// is saved and opened, starting in the folder last used for that kind of file.
class CTablePage : public QWidget {
    Q_OBJECT

  public:
    CTablePage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, int widthUnits,
               int heightUnits, QWidget* parent);

    // What the page remembers between runs: the folder last used for each kind of file (the
    // Optical Power page also keeps whether its Chart view is shown). Nothing without them.
    void UseSettings(CAppSettings* settings);
    // The upload history the pages share; without one (tests that give none) the page keeps
    // nothing and its History says so.
    void UseHistory(std::shared_ptr<CPageHistory> history) { m_history = std::move(history); }

    // A kind of file a page saves or opens.
    struct FileKind {
        const char* name;       // the settings' name for the folder last used ("threshold-csv")
        const char* stem;       // the proposed name before its date ("Threshold data")
        const char* extension;  // ".csv"
        const char* filter;     // the file dialog's
    };
    static constexpr const char* kCsvFilter = "csv (comma separated files)(*.csv)";
    // What a Save says once its file is written.
    static constexpr const char* kSaveFinished = "Save File Finished!";

    // The name proposed for a file of `kind` saved on `date`: the stem, the date as yyyymmdd
    // (so 15 January and 5 November never give the same name), the extension.
    static QString ProposedFileName(const FileKind& kind, QDate date);

    // What a heading of the page's grid stands for, told as the tooltip over it.
    struct HeadingTip {
        const char* caption;
        const char* tip;
    };

    // Asks where to save, proposing `proposedName` (in the folder last used, when one is
    // known); nothing when the operator cancels.
    using FileChooser = std::function<std::optional<QString>(const QString& proposedName)>;

    // The operator's Stop (its button or Esc): the page's running operation ends after the
    // exchange or threshold row in flight, and the page says what it has. False when none runs
    // that can be stopped.
    virtual bool StopOperation() { return false; }

    HeaderFields ReadHeaderFields() const { return m_readHeader(); }
    tarvex::DeviceType DeviceType() const { return m_deviceType; }
    // Tests put a given path in place of the save-file dialog.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // And in place of the open-file dialog (given the folder last used, or nothing).
    void SetOpenFileChooser(FileChooser chooser) { m_chooseOpenFile = std::move(chooser); }

  protected:
    static QFont TemplateFont();
    // The grey both table pages are painted in, whatever the desktop theme.
    static QColor Background() { return {128, 128, 128}; }
    void paintEvent(QPaintEvent* event) override;
    // The grid the mouse wheel scrolls: one row per notch, anywhere over the page.
    void SetWheelGrid(QAbstractScrollArea* grid) { m_wheelGrid = grid; }
    void wheelEvent(QWheelEvent* event) override;
    // Esc stops the running operation (a grid editor takes it first to cancel its edit).
    void keyPressEvent(QKeyEvent* event) override;
    // Built before it had its size, a grid scrolled to keep its cursor cell in a viewport too
    // small for it: after the page's layout, the table is shown from its first row and column.
    static void ShowTableFromItsStart(CVirtualGridCtrl* grid);
    // One of the buttons over the table: a transparent icon button (the page's grey shows
    // through, so the white hover caption stays readable) at `left` dialog units.
    struct IconButtonLayout {
        const char* caption;
        int left;
        int hoverIcon;
        int normalIcon;
    };
    CIconButton* AddIconButton(const IconButtonLayout& layout);
    // The status line over the table at `rect`, hidden until an operation or a kept upload
    // shows a text in it: on the grey, in a colour that reads there under every theme. It
    // reaches to the page's right edge, with room for a second line.
    QLabel* AddStatusLine(const QRect& rect);
    void resizeEvent(QResizeEvent* event) override;
    // Save: asks for a file of `kind`, proposing its stem and today's date in the folder last
    // used for that kind, and writes what `contents` makes of the header fields. When `contents`
    // makes nothing, no file is written and the operator is told `unmade`; when the file cannot
    // be written, why. True when the file was written.
    bool SaveFile(const FileKind& kind,
                  const std::function<std::optional<std::string>(const HeaderFields&)>& contents,
                  const QString& unmade = {});
    bool SaveCsv(const FileKind& kind,
                 const std::function<std::string(const HeaderFields&)>& contents);

    // Asks which file of `kind` to open, starting in the folder last used for that kind;
    // nothing when the operator cancels.
    std::optional<QString> AskForFileToOpen(const FileKind& kind);

    // Keeps the upload that just ended on `link` (`complete` unless it ended early) through
    // `add`, given the upload's facts.
    using UploadAdder = std::function<tarvex::history::Result<std::int64_t>(
        tarvex::history::UploadHistory&, const tarvex::history::UploadFacts&)>;
    void KeepUpload(const tarvex::CMeterLink& link, bool complete, const UploadAdder& add);
    // Keeps the write into the meter that just ended on `link`, when it sent something, with the
    // header fields as they were when it started; `said`: a failure is told over the window (not
    // while it closes, when the header's edits may be gone already).
    void KeepWrite(const tarvex::CMeterLink& link, const std::optional<tarvex::WriteReport>& write,
                   const HeaderFields& header, bool said = true);
    // "History": lists the kept uploads of `kind` of this page's model, and its writes into
    // `writes` when given, newest first, with `countCaption` over their counts; the one the
    // operator opens goes to `open`, with the history it is read from; `open` gives why it could
    // not open it, or nothing.
    using KeptOpener = std::function<std::string(tarvex::history::UploadHistory&,
                                                 const tarvex::history::KeptUpload&)>;
    void ShowHistory(tarvex::history::UploadKind kind, const QString& countCaption,
                     const KeptOpener& open,
                     std::optional<tarvex::WriteTarget> writes = std::nullopt);
    // A kept upload was deleted from History (the page may be showing it).
    virtual void KeptDeleted(std::int64_t /*id*/) {}
    // When a kept upload was made, in local time ("2026-12-14 11:02:03").
    static QString KeptWhen(const tarvex::history::KeptUpload& upload);
    // The status line's mark of a kept upload shown in place of the meter's, and of one since
    // deleted from the history.
    static QString KeptMark(const tarvex::history::KeptUpload& upload);
    static QString DeletedKeptMark(const tarvex::history::KeptUpload& upload);

    // Over a header section of `grid` whose caption `tips` holds: its tooltip, shown; true then.
    static bool ShowHeadingTip(CVirtualGridCtrl* grid, const QHelpEvent& event,
                               std::span<const HeadingTip> tips);

    // The settings were given (the page may read what it keeps there).
    virtual void SettingsGiven() {}
    CAppSettings* Settings() const { return m_settings; }

  private:
    std::optional<QString> AskForFileToSave(const FileKind& kind);
    std::optional<QString> SaveDialog(const QString& proposedPath, const FileKind& kind);
    std::optional<QString> OpenDialog(const QString& folder, const FileKind& kind);
    QString LastFolder(const FileKind& kind) const;
    void FitStatusLine();
    void KeepFolder(const FileKind& kind, const std::optional<QString>& path);

    const tarvex::DeviceType m_deviceType;
    const HeaderFieldReader m_readHeader;
    QAbstractScrollArea* m_wheelGrid = nullptr;
    FileChooser m_chooseFile;  // the save-file dialog unless a test gives its own
    FileChooser m_chooseOpenFile;  // the open-file dialog unless a test gives its own
    CAppSettings* m_settings = nullptr;
    std::shared_ptr<CPageHistory> m_history;
    QLabel* m_statusLine = nullptr;
    QRect m_statusPlace;  // where AddStatusLine put it, before it reached to the right edge
};
