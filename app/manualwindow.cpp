/*
 * Turns the compiled-in man page into HTML once, when the window is built; later requests only
 * bring that window forward and scroll it.
 */
#include "app/manualwindow.h"

#include <QFile>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/icons.h"
#include "ui/manpage.h"

namespace {

// The manual, compiled in from resources/man/tarvex.1.
QString ManualHtml() {
    RegisterResources();
    QFile page(QStringLiteral(":/manual/tarvex.1"));
    if (!page.open(QIODevice::ReadOnly)) return QStringLiteral("<p>The manual is missing.</p>");
    return ui::ManPageHtml(QString::fromUtf8(page.readAll()));
}

}  // namespace

CManualWindow::CManualWindow(QWidget* parent) : QDialog(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Tarvex manual"));
    m_text = new QTextBrowser(this);
    // A clicked link must not make the browser load another document in place of the manual.
    m_text->setOpenLinks(false);
    m_text->setHtml(ManualHtml());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_text);
    // Lines of about 90 characters, 40 of them, where the screen has room.
    const QFontMetrics metrics = m_text->fontMetrics();
    const QSize lines(metrics.averageCharWidth() * 96, metrics.lineSpacing() * 40);
    // Width and height are capped separately: with 1000 pixels of height available, the window
    // gets at most 900.
    resize(lines.boundedTo(screen()->availableSize() * 9 / 10));
}

void CManualWindow::ShowSection(const QString& title) {
    show();
    raise();
    activateWindow();
    // Works only while this anchor matches the one in the HTML from ManPageHtml.
    m_text->scrollToAnchor(ui::ManPageAnchor(title));
}
