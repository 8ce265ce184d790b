#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "grid/gridtypes.h"

class CVirtualGridCtrl;
class CGridEdit;

// The editor's button: an ellipsis (style 1) or a drop-down arrow (styles 2 and 3).
class CGridButton : public QPushButton {
    Q_OBJECT

  public:
    explicit CGridButton(CGridEdit* edit);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CGridEdit* m_pEdit;
};

// The drop-down pick list of styles 2 and 3.
class CGridListBox : public QListWidget {
    Q_OBJECT

  public:
    explicit CGridListBox(QWidget* parent) : QListWidget(parent) {}
};

// The in-place editor over the current cell. The operator types at most 15 characters (a longer
// text from the owner is shown whole); Enter applies, Up and Down close without applying.
class CGridEdit : public QLineEdit {
    Q_OBJECT

  public:
    static constexpr int kMaxTyped = 15;

    explicit CGridEdit(CVirtualGridCtrl* grid);

    // Fills the editor from the cell and the column (text, alignment) and sets its style.
    void UpdateContents(GridCell cell);
    void UpdateStyle(int editStyle);
    // Places the text where the cell paints it: `indent` from the cell's top left, `rightIndent`
    // from its right edge (the button, when there is one, takes the right side instead).
    void SetTextIndent(QPoint indent, int rightIndent);
    int EditStyle() const { return m_nEditStyle; }
    CGridButton* Button() const { return m_Button.get(); }
    CGridListBox* DropList() const { return m_pDropList.get(); }
    bool DroppedDown() const { return m_bDroppedDown; }
    void DropDown();
    void CloseUp(bool accept);
    void ButtonPressed();
    void ButtonReleased();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool Accepts(const QString& typed) const;
    void ApplyTextMargins();

    CVirtualGridCtrl* m_pGrid;
    int m_nEditStyle = 0;
    QPoint m_textIndent;
    int m_nTextRightIndent = 0;
    int m_nDropDownRows = 8;
    bool m_bDroppedDown = false;
    std::unique_ptr<CGridListBox> m_pDropList;
    std::unique_ptr<CGridButton> m_Button;
};
