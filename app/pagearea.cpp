#include "app/pagearea.h"

#include <QEvent>
#include <QScrollBar>

CPageArea::CPageArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);  // the keyboard goes to the page, never to its frame
    setWidgetResizable(true);
    auto* holder = new QWidget;
    holder->installEventFilter(this);
    setWidget(holder);
}

// The body scrolls to a filling page's whole template and to every control of the others.
void CPageArea::AddPage(QWidget* page, bool fills) {
    page->move(0, 0);
    page->installEventFilter(this);
    const QRect controls = page->childrenRect();
    const QSize needed = fills ? page->size() : QSize(controls.right() + 1, controls.bottom() + 1);
    Holder()->setMinimumSize(Holder()->minimumSize().expandedTo(needed));
    if (!fills) return;
    m_filling.push_back(page);
    page->resize(Holder()->size().expandedTo(Holder()->minimumSize()));
}

bool CPageArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Holder() && event->type() == QEvent::Resize) {
        for (QWidget* page : m_filling) page->setGeometry(Holder()->rect());
    } else if (watched != Holder() && event->type() == QEvent::Show) {
        // A page comes into view from its top, where its buttons are, wherever the last one
        // was scrolled to.
        verticalScrollBar()->setValue(0);
        horizontalScrollBar()->setValue(0);
    }
    return QScrollArea::eventFilter(watched, event);
}
