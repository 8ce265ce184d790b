#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "meter/devicetype.h"

class CIconButton;
class CVirtualGridCtrl;
#include "ui/headerfields.h"

// What the two table pages share: the device type they show, their template size (Arial 9 pt
// dialog units), the main window's header fields, read when a file is written, and how a table
// is saved as a CSV file.
class CTablePage : public QWidget {
    Q_OBJECT

  public:
    CTablePage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, int widthUnits,
               int heightUnits, QWidget* parent);

    // Asks where to save, proposing `proposedName`; nothing when the operator cancels.
    using FileChooser = std::function<std::optional<QString>(const QString& proposedName)>;

    HeaderFields ReadHeaderFields() const { return m_readHeader(); }
    tarvex::DeviceType DeviceType() const { return m_deviceType; }
    // Tests put a given path in place of the save-file dialog.
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // And in place of the open-file dialog (the proposed name is empty).
    void SetOpenFileChooser(FileChooser chooser) { m_chooseOpenFile = std::move(chooser); }

  protected:
    static QFont TemplateFont();
    // The grid the mouse wheel scrolls: one row per notch, anywhere over the page.
    void SetWheelGrid(QAbstractScrollArea* grid) { m_wheelGrid = grid; }
    void wheelEvent(QWheelEvent* event) override;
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
    // Save: asks for a file (proposing `stem` and today's date), writes what `contents` makes of
    // the header fields, and tells the operator when the file could not be written. True when
    // the file was written.
    bool SaveCsv(const std::string& stem,
                 const std::function<std::string(const HeaderFields&)>& contents);
    // The kind of file a Save writes: the name's extension and the file dialog's filter.
    struct FileKind {
        const char* extension;  // ".csv"
        const char* filter;
    };
    // Save as SaveCsv does, for a file of `kind`; when `contents` makes nothing, no file is
    // written and the operator is told `unmade`.
    bool SaveFile(const std::string& stem, const FileKind& kind,
                  const std::function<std::optional<std::string>(const HeaderFields&)>& contents,
                  const QString& unmade = {});

    // Asks which file of `kind` to open; nothing when the operator cancels.
    std::optional<QString> AskForFileToOpen(const FileKind& kind);

  private:
    std::optional<QString> AskForFile(const QString& proposedName, const FileKind& kind);

    const tarvex::DeviceType m_deviceType;
    const HeaderFieldReader m_readHeader;
    QAbstractScrollArea* m_wheelGrid = nullptr;
    FileChooser m_chooseFile;  // the save-file dialog unless a test gives its own
    FileChooser m_chooseOpenFile;  // the open-file dialog unless a test gives its own
};
