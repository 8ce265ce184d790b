#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class CVirtualGridCtrl;
class CGridHeaderSection;
class QPainter;

// A cell address; a negative member makes it invalid, (-1, -1) is no cell.
struct GridCell {
    int col = -1;
    int row = -1;

    bool IsValid() const { return col >= 0 && row >= 0; }
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

// The grid's notifications to its owner, by their list-view and grid codes.
namespace gridcodes {
inline constexpr int LVN_GETDISPINFOW = -177;
inline constexpr int LVN_SETDISPINFOW = -178;
inline constexpr int VGN_ALLOWSELECT = -160;
inline constexpr int VGN_GETEDITSTYLE = -161;
inline constexpr int VGN_GETREADONLY = -162;
inline constexpr int VGN_EDITBUTTONCLICK = -163;
inline constexpr int VGN_GETPICKLIST = -164;
inline constexpr int VGN_GETTEXTINDENT = -167;
inline constexpr int VGN_DRAWCELL = -168;
inline constexpr int VGN_GETIMAGEINDENT = -169;
inline constexpr int VGN_ALLOWHEADERCLICK = -171;
inline constexpr int VGN_HEADERCLICK = -172;
inline constexpr int VGN_GETCHECKKIND = -174;
inline constexpr int VGN_GETCHECKSTATE = -175;
inline constexpr int VGN_GETHEADERIMAGE = -176;
// The grid's own: which row its data ends at. `row` comes as the last row; an owner whose rows
// beyond its data stay empty puts its last row of data there.
inline constexpr int kGetLastDataRow = -190;
}  // namespace gridcodes

// What `LVN_GETDISPINFOW` asks for.
inline constexpr int kMaskText = 1;
inline constexpr int kMaskImage = 2;
inline constexpr int kMaskColors = 4;

// The cell about to be painted: the owner may change its colours and font (mask 4), or paint it
// itself with `painter` (VGN_DRAWCELL).
struct CellPaint {
    QColor background;
    QColor text;
    QFont font;
    QPainter* painter = nullptr;
};

struct GridNotifyHeader {
    CVirtualGridCtrl* grid = nullptr;
    int id = 0;
    int code = 0;
};

// The one record the grid fills for every notification; the owner answers in it.
struct GRIDNOTIFY {
    GridNotifyHeader hdr;
    int mask = 0;
    int col = -1;
    int row = -1;
    QString text;
    int image = -1;
    int allow = 0;
    int readOnly = 0;
    int defaultDraw = 1;
    int editStyle = 0;
    QStringList pickList;
    QPoint indent;
    QRect rect;
    CellPaint* pDC = nullptr;
    int checkKind = 0;
    int checkState = 0;
    CGridHeaderSection* pSection = nullptr;
};

// The grid's owner (the page): answers every notification synchronously, on the UI thread.
class IGridOwner {
  public:
    virtual ~IGridOwner() = default;
    virtual void OnGridNotify(GRIDNOTIFY& record) = 0;
};
