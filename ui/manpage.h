#pragma once

#include <QString>
#include <QStringList>

// A manual page's roff text, as the man pages of this program write it, made into HTML for a
// help window: the title, sections (.SH) and subsections (.SS) as headings that can be scrolled
// to by name, paragraphs (.PP), tagged paragraphs (.TP, .IP), line breaks (.br), the font
// requests (.B, .I and the alternating .BR, .IR, ...) and the inline fonts and escapes (\fB,
// \fI, \fR, \fP, \-, \e, \(em, \(bu). Comments and the other requests, which only set type,
// are left out.
namespace ui {

QString ManPageHtml(const QString& roff);
// The anchor of the section or subsection titled `title` ("THE THRESHOLD PAGE") in that HTML.
QString ManPageAnchor(const QString& title);

}  // namespace ui
