#include "ui/statusline.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include "ui/pagestatus.h"

namespace {
constexpr int kPartGap = 14;  // pixels between two parts, a line in the middle
}  // namespace

CStatusLine::CStatusLine(const QString& model, QWidget* parent)
    : QStatusBar(parent),
      m_model(AddPart()),
      m_port(AddPart()),
      m_meter(AddPart()),
      m_state(AddPart()),
      m_note(AddPart()),
      m_kept(AddPart()) {
    setSizeGripEnabled(false);
    setAutoFillBackground(true);  // the window's grey stays behind the pages
    setAccessibleName(QStringLiteral("Status"));
    m_model->setText(QStringLiteral("Model: ") + model);
    Refresh();
}

QLabel* CStatusLine::AddPart() {
    auto* part = new QLabel(this);
    part->setTextFormat(Qt::PlainText);  // a port or meter name is never markup
    part->setContentsMargins(kPartGap / 2, 0, kPartGap / 2, 0);
    addWidget(part);
    return part;
}

// A thin line between the parts shown, so the line reads as its parts, not as one sentence.
void CStatusLine::paintEvent(QPaintEvent* event) {
    QStatusBar::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    const QLabel* previous = nullptr;
    for (const QLabel* part : Parts()) {
        if (part->isHidden()) continue;
        if (previous != nullptr) {
            const int x = (previous->geometry().right() + part->geometry().left() + 1) / 2;
            painter.drawLine(x, part->geometry().top() + 2, x, part->geometry().bottom() - 2);
        }
        previous = part;
    }
}

std::array<QLabel*, 6> CStatusLine::Parts() const {
    return {m_model, m_port, m_meter, m_state, m_note, m_kept};
}

void CStatusLine::Follow(QWidget* page, CPageStatus* status) {
    m_pages.emplace_back(page, status);
    page->installEventFilter(this);
    connect(status, &CPageStatus::changed, this, [this, status] {
        if (status == m_shown) Refresh();
    });
    if (!page->isHidden()) ShowStatusOf(status);
}

// A page is shown to its parent when its tab is chosen, whether or not the window shows yet.
bool CStatusLine::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent) {
        for (const auto& [page, status] : m_pages) {
            if (page == watched) ShowStatusOf(status);
        }
    }
    return QStatusBar::eventFilter(watched, event);
}

void CStatusLine::ShowStatusOf(CPageStatus* status) {
    m_shown = status;
    Refresh();
}

void CStatusLine::Refresh() {
    const std::pair<QLabel*, QString (CPageStatus::*)() const> parts[] = {
        {m_port, &CPageStatus::PortText},
        {m_meter, &CPageStatus::MeterText},
        {m_state, &CPageStatus::StateText},
        {m_note, &CPageStatus::Note},
        {m_kept, &CPageStatus::KeptMark}};
    for (const auto& [part, text] : parts) {
        const QString said = m_shown != nullptr ? (m_shown->*text)() : QString();
        part->setText(said);
        part->setVisible(!said.isEmpty());  // a part with nothing to say takes no room
    }
    setAccessibleDescription(Text());
}

QString CStatusLine::Text() const {
    QStringList said;
    for (const QLabel* part : Parts()) {
        if (!part->isHidden()) said << part->text();
    }
    return said.join(QStringLiteral("; "));
}
