#include "grid/gridtextcache.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace {
// Several screens of a large grid; past it the cache starts afresh rather than grow.
constexpr std::size_t kMaxEntries = 4096;
// Fonts seen; more come only from a font changed again and again.
constexpr std::size_t kMaxLayouters = 32;

// What a single-line drawText shows for `text`: line breaks and tabs read as spaces.
QString SingleLine(QString text) {
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    }
    return text;
}

// A text that carries alternatives for different widths (separated by U+009C) is left to
// drawText, which chooses among them.
bool HasLengthVariants(const QString& text) { return text.contains(QChar(0x9C)); }
}  // namespace

struct CGridTextCache::Entry {
    QString shown;
    std::unique_ptr<QTextLayout> layout;  // none for an empty text or one left to drawText
    qreal naturalWidth = 0;
    qreal advance = 0;
    qreal height = 0;
};

CGridTextCache::CGridTextCache() = default;
CGridTextCache::~CGridTextCache() = default;

size_t CGridTextCache::KeyHash::operator()(const Key& key) const {
    return qHash(key.text, size_t(key.slot) * 1000003u + size_t(key.elideWidth));
}

int CGridTextCache::Slot(const Layouter& layouter) {
    auto found = std::find(m_layouters.begin(), m_layouters.end(), layouter);
    if (found == m_layouters.end()) {
        if (m_layouters.size() >= kMaxLayouters) Forget();
        found = m_layouters.insert(m_layouters.end(), layouter);
    }
    // The painter's own copy of the font, which UseFont recognises at a glance next time.
    found->font = layouter.font;
    return static_cast<int>(found - m_layouters.begin());
}

void CGridTextCache::Forget() {
    m_entries.clear();
    m_layouters.clear();
    m_slot = -1;
}

void CGridTextCache::UseFont(QPainter& painter, const QFont& font) {
    if (m_slot >= 0 && font.isCopyOf(m_font) && painter.font().isCopyOf(Current().font) &&
        painter.layoutDirection() == Current().direction) {
        return;
    }
    painter.setFont(font);
    m_font = font;
    m_slot = Slot({painter.font(), painter.device()->logicalDpiY(), painter.layoutDirection()});
}

const CGridTextCache::Entry& CGridTextCache::Find(const QString& text, int elideWidth) {
    Key key{text, m_slot, elideWidth};
    if (const auto found = m_entries.find(key); found != m_entries.end()) return *found->second;
    if (m_entries.size() >= kMaxEntries) m_entries.clear();

    auto entry = std::make_unique<Entry>();
    entry->shown = elideWidth < 0
                       ? text
                       : QFontMetrics(Current().font).elidedText(text, Qt::ElideRight, elideWidth);
    // A right-to-left painter mirrors the alignment too: that is left to drawText.
    if (!entry->shown.isEmpty() && !HasLengthVariants(entry->shown) &&
        Current().direction != Qt::RightToLeft) {
        // Laid out as drawText lays out one line: no wrapping, the line at the top.
        entry->layout = std::make_unique<QTextLayout>(SingleLine(entry->shown), Current().font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setTextDirection(Current().direction);
        entry->layout->setTextOption(option);
        entry->layout->setCacheEnabled(true);
        entry->layout->beginLayout();
        QTextLine line = entry->layout->createLine();
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
        entry->layout->endLayout();
        entry->naturalWidth = line.naturalTextWidth();
        entry->advance = line.horizontalAdvance();
        entry->height = line.ascent() + line.descent();
    }
    return *m_entries.emplace(std::move(key), std::move(entry)).first->second;
}

void CGridTextCache::DrawText(QPainter& painter, const QRect& box, int flags, bool elide,
                              const QString& text) {
    if (m_slot < 0) UseFont(painter, painter.font());
    const Entry& entry = Find(text, elide ? box.width() : -1);
    if (entry.shown.isEmpty()) return;
    if (!entry.layout) {
        painter.drawText(box, flags | Qt::TextSingleLine, entry.shown);
        return;
    }
    // The placement drawText gives the line, clipped to the box only when it does not fit.
    const QRectF r(box);
    const auto offset = [&r, flags](qreal width) {
        return (flags & Qt::AlignRight)     ? r.width() - width
               : (flags & Qt::AlignHCenter) ? (r.width() - width) / 2
                                            : 0.0;
    };
    const qreal y = (flags & Qt::AlignBottom)    ? r.height() - entry.height
                    : (flags & Qt::AlignVCenter) ? (r.height() - entry.height) / 2
                                                 : 0.0;
    const QRectF bounds(r.x() + offset(entry.naturalWidth), r.y() + y, entry.naturalWidth,
                        entry.height);
    const bool clip = !r.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(r, Qt::IntersectClip);
    }
    entry.layout->lineAt(0).draw(&painter, QPointF(r.x() + offset(entry.advance), r.y() + y));
    if (clip) painter.restore();
}
