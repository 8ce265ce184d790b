// The icon buttons and the program's icons, rendered offscreen.
#include "ui/iconbutton.h"

#include <QPainter>
#include <QtTest>
#include <cmath>

#include "ui/icons.h"

namespace {

// How many pixels inside `area` of `image` satisfy `test`.
template <typename Test>
int CountPixels(const QImage& image, const QRect& area, Test test) {
    // QRect's bottom and right are the last row and column inside it, hence `<=` in both loops.
    // The area is in image pixels, so a widget's rectangle fits a grabbed image only at a pixel
    // ratio of 1.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += test(image.pixelColor(x, y));
    }
    return count;
}

// Anti-aliased captions: glyph cores come near their colour, not always onto it.
bool Whitish(const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
// value() is the largest of the three channels, so all of them must be dark. The hover background
// (0, 0, 128) has value 128 and is not counted.
bool Blackish(const QColor& c) { return c.value() < 60; }

// The button as the pages set it up: Upload icons, white caption while hovered, tooltip.
std::unique_ptr<CIconButton> UploadButton() {
    auto button = std::make_unique<CIconButton>(QStringLiteral("Upload"));
    // The hover icon comes first: 141 is expected under the mouse, 142 otherwise.
    button->SetIcons(141, 142);
    button->SetColor(CIconButton::kTextHover, Qt::white);
    button->SetColor(CIconButton::kBackHover, QColor(0, 0, 128));
    button->SetTooltipText(QStringLiteral("Upload"));
    // Switched on and off again to end opaque; the hover test then finds the background painted,
    // so nothing of the transparent state may linger.
    button->SetTransparent(true);
    button->SetTransparent(false);
    // The pixel positions the hover test reads depend on this size.
    button->resize(90, 40);
    return button;
}

// Sent straight to the button, so no real cursor is needed. sendEvent returns after delivery,
// which lets the caller check MouseOver at once.
void Hover(CIconButton& button) {
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), button.mapToGlobal(QPointF(10, 10)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &move);
}

}  // namespace

class IconButtonTest : public QObject {
    Q_OBJECT

  private slots:
    void everyIconDrawsSharplyAtAnyPixelRatio() {
        for (int id : {128, 141, 142, 143, 144, 148, 150, 159, 160}) {
            const QIcon icon = ResourceIcon(id);
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(id)));
            for (qreal ratio : {1.0, 2.0, 3.0}) {
                const QPixmap pixmap = icon.pixmap(QSize(32, 32), ratio);
                // Sizes here are in device pixels: 32, 64 and 96 a side for the three ratios.
                QCOMPARE(pixmap.size(), QSize(32, 32) * ratio);  // drawn, not scaled up
                const QImage image = pixmap.toImage();
                const int drawn = CountPixels(image, image.rect(),
                                              [](const QColor& c) { return c.alpha() == 255; });
                // More than a tenth must be fully opaque: at ratio 1 that is 1024 / 10 = 102, so
                // at least 103 pixels.
                QVERIFY(drawn > image.width() * image.height() / 10);
            }
        }
    }

    // The pages' buttons sit on a #808080 background: a tenth of each button icon at least must
    // stand out from it by the 3:1 contrast that graphics need to be made out, at every scale.
    void buttonIconsStandOutOnThePagesGrey() {
        const QColor grey(0x80, 0x80, 0x80);
        // Relative luminance from sRGB: each channel is made linear first, then weighted. The grey
        // 0x80 comes to about 0.216.
        const auto luminance = [](const QColor& c) {
            const auto linear = [](double v) {
                return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) +
                   0.0722 * linear(c.blueF());
        };
        const double background = luminance(grey);
        const auto standsOut = [&](const QColor& c) {
            const double l = luminance(c);
            // The lighter of the two goes on top, so an icon may stand out by being brighter or
            // darker. Against 0.216 a pixel needs a luminance of about 0.75 or more, or about 0.04
            // or less.
            return (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05) >= 3.0;
        };
        for (int id : {141, 142, 143, 144, 148, 150, 159, 160}) {
            for (qreal ratio : {1.0, 1.5, 2.0}) {
                QImage canvas(QSize(32, 32) * ratio, QImage::Format_ARGB32);
                // Lets the painter work in logical units, so the 32 by 32 icon drawn at 0,0 covers
                // the whole canvas at each ratio.
                canvas.setDevicePixelRatio(ratio);
                canvas.fill(grey);
                QPainter painter(&canvas);
                painter.drawPixmap(0, 0, ResourceIcon(id).pixmap(QSize(32, 32), ratio));
                // Ended before counting, so that all drawing has reached the canvas. Soft edges
                // are measured as blended with the grey, the way they are seen.
                painter.end();
                const int clear = CountPixels(canvas, canvas.rect(), standsOut);
                // Multiplied rather than divided, so nothing is rounded away: at 1.5 the canvas
                // has 48 * 48 = 2304 pixels and 231 must stand out.
                QVERIFY2(clear * 10 >= canvas.width() * canvas.height(),
                         qPrintable(QStringLiteral("icon %1 at %2").arg(id).arg(ratio)));
            }
        }
    }

    void hoverSwapsIconAndColoursAndDrawsTheBorder() {
        auto button = UploadButton();
        button->show();
        QApplication::setActiveWindow(button.get());
        QVERIFY(QTest::qWaitForWindowActive(button.get()));
        QCOMPARE(button->toolTip(), QStringLiteral("Upload"));

        const QImage normal = button->grab().toImage();
        // QIcon has no comparison of its own, so icons are compared by the picture they draw.
        const auto picture = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
        QCOMPARE(picture(button->CurrentIcon()), picture(ResourceIcon(142)));
        QVERIFY(!button->MouseOver());
        QVERIFY(CountPixels(normal, button->CaptionRect(), Blackish) > 10);

        Hover(*button);
        QVERIFY(button->MouseOver());
        QCOMPARE(picture(button->CurrentIcon()), picture(ResourceIcon(141)));
        const QImage hovered = button->grab().toImage();
        QVERIFY(CountPixels(hovered, button->CaptionRect(), Whitish) > 10);
        // Not one dark pixel may remain, which shows that the caption was redrawn in white and not
        // painted over the black one.
        QCOMPARE(CountPixels(hovered, button->CaptionRect(), Blackish), 0);
        // This point lies within the icon's area, which starts at (3, 4), so the hover background
        // must show through the icon's corner.
        QCOMPARE(hovered.pixelColor(5, 5), QColor(0, 0, 128));
        // Row 0 is the top edge, where the border appears only under the mouse; the next check
        // makes sure it was not there before.
        QCOMPARE(hovered.pixelColor(5, 0), button->palette().color(QPalette::Light));
        QVERIFY(normal.pixelColor(5, 0) != button->palette().color(QPalette::Light));
        // The icon area changes with the hover icon.
        QVERIFY(normal.copy(3, 4, 32, 32) != hovered.copy(3, 4, 32, 32));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button.get(), &leave);
        QVERIFY(!button->MouseOver());
    }

    // While its operation runs the button reads Stop with the Stop icon and tooltip; then it is
    // its own again, asked once or twice either way.
    void stopLookComesAndGoes() {
        auto button = UploadButton();
        const auto picture = [](const QIcon& icon) { return icon.pixmap(32, 32).toImage(); };
        // The second call matters: if it stored the current look as the button's own, it would
        // store Stop, and the button would never read Upload again.
        for (int twice = 0; twice < 2; ++twice) button->ShowStop(true);
        QVERIFY(button->ShowsStop());
        QCOMPARE(button->text(), QStringLiteral("Stop"));
        QCOMPARE(button->toolTip(), QStringLiteral("Stop"));
        QCOMPARE(picture(button->CurrentIcon()), picture(ResourceIcon(160)));
        for (int twice = 0; twice < 2; ++twice) button->ShowStop(false);
        QVERIFY(!button->ShowsStop());
        QCOMPARE(button->text(), QStringLiteral("Upload"));
        QCOMPARE(button->toolTip(), QStringLiteral("Upload"));
        QCOMPARE(picture(button->CurrentIcon()), picture(ResourceIcon(142)));
    }

    void pressedCaptionMovesByTheOffset() {
        auto button = UploadButton();
        const QRect up = button->CaptionRect();
        // Pressed without a mouse event, so only the caption's shift is tested. `up` has to be
        // taken before this.
        button->setDown(true);
        QCOMPARE(button->CaptionRect(), up.translated(1, 1));
    }

    void disabledButtonLooksDisabled() {
        auto button = UploadButton();
        const QImage enabled = button->grab().toImage();
        button->setEnabled(false);
        const QImage disabled = button->grab().toImage();
        QVERIFY(enabled != disabled);
        QVERIFY(CountPixels(enabled, button->CaptionRect(), Blackish) > 10);
        // Being different is not enough, as the check above would pass on any changed pixel; the
        // black caption must be gone.
        QCOMPARE(CountPixels(disabled, button->CaptionRect(), Blackish), 0);  // embossed grey
    }

    void transparentButtonLeavesTheParentsBackground() {
        QWidget parent;
        // Makes the parent paint its Window colour, a green that cannot be mistaken for the
        // button's red.
        parent.setAutoFillBackground(true);
        QPalette colors = parent.palette();
        colors.setColor(QPalette::Window, QColor(10, 200, 10));
        parent.setPalette(colors);
        parent.resize(120, 60);
        // Owned by the parent, which deletes it at the end of the test.
        auto* button = new CIconButton(QStringLiteral("Save"), &parent);
        button->SetIcons(148, 150);
        button->SetColor(CIconButton::kBackNormal, QColor(200, 0, 0));
        button->setGeometry(10, 10, 90, 40);
        // In the parent's coordinates: the button spans x 10 to 99 and y 10 to 49, so this is two
        // pixels in from its right and bottom edges.
        const QPoint corner(97, 47);  // inside the button, clear of icon and caption
        QCOMPARE(parent.grab().toImage().pixelColor(corner), QColor(200, 0, 0));
        button->SetTransparent(true, true);
        QCOMPARE(parent.grab().toImage().pixelColor(corner), QColor(10, 200, 10));
    }
};

// Creates the QApplication before any test runs; widgets and pixmaps cannot be made without one.
QTEST_MAIN(IconButtonTest)
#include "iconbutton_test.moc"
