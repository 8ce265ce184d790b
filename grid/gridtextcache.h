#pragma once

#include <QFont>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QRect;
class QTextLayout;

// Single-line texts laid out once and drawn again from their layouts. Shaping a text costs far
// more than drawing its glyphs, and a grid repaints the same texts over and over; the owner is
// still asked for every text, so a text, font or width not seen before is simply laid out anew.
class CGridTextCache {
  public:
    CGridTextCache();
    ~CGridTextCache();
    CGridTextCache(const CGridTextCache&) = delete;
    CGridTextCache& operator=(const CGridTextCache&) = delete;

    // Gives the painter `font`, unless it still has it from the last call.
    void UseFont(QPainter& painter, const QFont& font);
    // Paints what painter.drawText(box, flags | Qt::TextSingleLine, shown) paints, with the
    // font of the last UseFont; `shown` is `text`, elided at its end to the box's width when
    // `elide` is set. `flags` holds alignment bits only.
    void DrawText(QPainter& painter, const QRect& box, int flags, bool elide, const QString& text);
    int Count() const { return static_cast<int>(m_entries.size()); }

  private:
    struct Key {
        QString text;
        int slot;        // of the layouter
        int elideWidth;  // -1: not elided
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Entry;

    const Entry& Find(const QString& text, int elideWidth);
    // What a text's layout depends on besides the text: the painter's font, for its device,
    // and its text direction.
    struct Layouter {
        QFont font;
        int dpi;
        Qt::LayoutDirection direction;
        friend bool operator==(const Layouter&, const Layouter&) = default;
    };
    int Slot(const Layouter& layouter);
    void Forget();  // every layout and layouter
    const Layouter& Current() const { return m_layouters[m_slot]; }

    std::unordered_map<Key, std::unique_ptr<Entry>, KeyHash> m_entries;
    std::vector<Layouter> m_layouters;  // by slot
    QFont m_font;                       // the last font UseFont was given
    int m_slot = -1;
};
