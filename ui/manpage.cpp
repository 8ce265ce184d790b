/*
 * Converts the roff source of a manual page to HTML in one pass, line by line. Converter::Line
 * sorts requests from running text, Text and Open put the text into paragraphs or tagged lists,
 * and End closes whatever is open. InlineHtml handles escapes and font changes within a line, and
 * FontRequestHtml the requests that set whole words in a font. The open block in `m_block` is the
 * state carried between lines, so a request that starts a new block has to call End first.
 */
#include "ui/manpage.h"

#include <QRegularExpression>

namespace ui {
namespace {

// Which of a tagged paragraph's lines the reader is at.
enum class Block { None, Paragraph, Tag, TagBody };

// Inline text: HTML-escaped, with the roff escapes and font changes.
QString InlineHtml(const QString& roff) {
    QString html;
    bool bold = false;
    bool italic = false;
    // Run before another font opens and at the end of the text, so at most one font is open and
    // the tags never nest or stay open.
    const auto closeFont = [&] {
        if (bold) html += QStringLiteral("</b>");
        if (italic) html += QStringLiteral("</i>");
        bold = italic = false;
    };
    for (qsizetype i = 0; i < roff.size(); ++i) {
        const QChar c = roff[i];
        // A backslash that ends the text has nothing to escape and is written as it is.
        if (c != u'\\' || i + 1 >= roff.size()) {
            html += QString(c).toHtmlEscaped();
            continue;
        }
        const QChar next = roff[++i];
        if (next == u'f' && i + 1 < roff.size()) {
            const QChar font = roff[++i];
            closeFont();
            if (font == u'B') html += QStringLiteral("<b>"), bold = true;
            if (font == u'I') html += QStringLiteral("<i>"), italic = true;
        } else if (next == u'(' && i + 2 < roff.size()) {
            // Two-letter names: \(em gives a dash and \(bu a bullet, while an unknown name shows
            // its two letters.
            const QString name = roff.mid(i + 1, 2);
            i += 2;
            html += name == QLatin1String("em")   ? QStringLiteral("\u2014")
                    : name == QLatin1String("bu") ? QStringLiteral("\u2022")
                                                  : name.toHtmlEscaped();
        } else if (next == u'e') {
            html += u'\\';
        } else if (next != u'&') {  // \- and other escaped characters stand for themselves
            // \& reaches no branch and prints nothing, so a line starting with \&. shows its dot,
            // where a bare dot would make Line take it for a request.
            html += QString(next).toHtmlEscaped();
        }
    }
    closeFont();
    return html;
}

// A request's arguments: words, with "quoted words" kept together.
QStringList Arguments(const QString& text) {
    static const QRegularExpression kWord(QStringLiteral(R"re("([^"]*)"|(\S+))re"));
    QStringList words;
    for (const auto& match : kWord.globalMatch(text)) {
        // hasCaptured tells an empty quoted word from no quoted word, so "" still counts as an
        // argument and keeps the later ones in place.
        words << (match.hasCaptured(1) ? match.captured(1) : match.captured(2));
    }
    return words;
}

// .B, .I and the alternating .BR, .RB, .IR, .RI, .BI, .IB: each word in its font in turn, no
// spaces between (the single-font requests join their words with spaces).
QString FontRequestHtml(const QString& request, const QString& text) {
    const QStringList words = Arguments(text);
    const auto fontted = [](QChar font, const QString& word) {
        const QString html = InlineHtml(word);
        if (font == u'B') return QStringLiteral("<b>%1</b>").arg(html);
        if (font == u'I') return QStringLiteral("<i>%1</i>").arg(html);
        return html;
    };
    if (request.size() == 1) return fontted(request[0], words.join(u' '));
    QString html;
    // The request's two letters take turns: for .BR tarvex (1) the first word is bold and the
    // second plain. This needs a request of one or two letters, which the pattern in Line ensures.
    for (qsizetype i = 0; i < words.size(); ++i) html += fontted(request[i % 2], words[i]);
    return html;
}

// Holds the HTML written so far and the block that is open. Nothing resets the HTML, so one object
// serves for one page.
class Converter {
  public:
    QString Convert(const QString& roff) {
        for (const QString& line : roff.split(u'\n')) Line(line);
        // The source may end inside a paragraph or list, which is closed here.
        End();
        return m_html;
    }

  private:
    void Line(const QString& line) {
        if (!line.startsWith(u'.')) return Text(InlineHtml(line));
        const qsizetype space = line.indexOf(u' ');
        // For ".SH NAME" the space is at 3, so the request is the 2 characters from 1, "SH", and
        // the rest is "NAME". Without a space, -1 takes everything after the dot.
        const QString request = line.mid(1, space < 0 ? -1 : space - 1);
        const QString rest = space < 0 ? QString() : line.mid(space + 1);
        if (request == QLatin1String("TH")) {
            const QStringList words = Arguments(rest);
            // value() gives an empty string for a missing word, so a short .TH still makes a
            // heading. Both texts go into one arg() call, so a "%2" inside the first is not
            // replaced.
            m_html +=
                QStringLiteral("<h1>%1(%2)</h1>")
                    .arg(words.value(0).toLower().toHtmlEscaped(), words.value(1).toHtmlEscaped());
        } else if (request == QLatin1String("SH") || request == QLatin1String("SS")) {
            End();
            const QString title = Arguments(rest).join(u' ');
            const QString level =
                request == QLatin1String("SH") ? QStringLiteral("h2") : QStringLiteral("h3");
            // The anchor is made from the title before its escapes are converted, so a link has to
            // pass ManPageAnchor the title as the source spells it.
            m_html += QStringLiteral("<%1><a name=\"%2\"></a>%3</%1>")
                          .arg(level, ManPageAnchor(title), InlineHtml(title));
        } else if (request == QLatin1String("PP") || request == QLatin1String("P") ||
                   request == QLatin1String("LP")) {
            // Nothing is opened yet: the next text does that in Text, so several .PP in a row
            // leave no empty paragraphs.
            End();
        } else if (request == QLatin1String("TP")) {
            End();
            // The next line of text, plain or from a font request, becomes the term.
            m_block = Block::Tag;
        } else if (request == QLatin1String("IP")) {
            End();
            const QString tag = Arguments(rest).value(0);
            if (tag.isEmpty()) {
                Open(QStringLiteral("<dl><dd>"), Block::TagBody);
            } else {
                Open(QStringLiteral("<dl><dt>%1</dt><dd>").arg(InlineHtml(tag)), Block::TagBody);
            }
        } else if (request == QLatin1String("br")) {
            m_html += QStringLiteral("<br>");
        } else if (static const QRegularExpression kFont(QStringLiteral("^[BIR]{1,2}$"));
                   kFont.match(request).hasMatch() && request != QLatin1String("R")) {
            Text(FontRequestHtml(request, rest));
        }
        // Comments (.\") and other requests change only the typesetting: left out.
    }

    // A line of running text: opens the paragraph, or the tagged paragraph's term or body.
    void Text(const QString& html) {
        switch (m_block) {
            case Block::None:
                Open(QStringLiteral("<p>"), Block::Paragraph);
                break;
            case Block::Tag:
                // The term is complete with this one line, so the body opens at once and the
                // following lines go there.
                Open(QStringLiteral("<dl><dt>") + html + QStringLiteral("</dt><dd>"),
                     Block::TagBody);
                return;
            case Block::Paragraph:
            case Block::TagBody:
                break;
        }
        // Source lines flow together, so a space takes the place of the line break, except before
        // a block's first text.
        if (!m_blockEmpty) m_html += u' ';
        m_html += html;
        m_blockEmpty = false;
    }

    void Open(const QString& html, Block block) {
        m_html += html;
        m_block = block;
        m_blockEmpty = true;
    }

    void End() {
        if (m_block == Block::Paragraph) m_html += QStringLiteral("</p>");
        if (m_block == Block::TagBody) m_html += QStringLiteral("</dd></dl>");
        // A .TP that no text followed has written nothing yet; it becomes an empty entry. With no
        // block open, End writes nothing, so callers need not check.
        if (m_block == Block::Tag) m_html += QStringLiteral("<dl><dt></dt><dd></dd></dl>");
        m_block = Block::None;
    }

    QString m_html;
    Block m_block = Block::None;
    bool m_blockEmpty = true;  // no text yet in the paragraph or the tagged paragraph's body
};

}  // namespace

// A new Converter for each call, so no text or open block carries over from another page.
QString ManPageHtml(const QString& roff) { return Converter().Convert(roff); }

QString ManPageAnchor(const QString& title) {
    // "SEE  ALSO" becomes "see-also": simplified() trims and merges spaces before they turn into
    // hyphens. Titles that differ only in case or spacing share an anchor.
    return title.toLower().simplified().replace(u' ', u'-');
}

}  // namespace ui
