#pragma once

#include <QProcess>
#include <QString>

// The text of a PDF laid out as on the page (pdftotext, from poppler-utils); pages end with a
// form feed. Empty when it cannot be read.
inline QString PdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}
