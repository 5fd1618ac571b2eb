// Draws the letterhead emblem once: a plain round seal with a laurel of dots
// and the institution's initials, on white, 1804 by 1029 pixels. The JPEG it
// writes is committed beside the layouts; this program only documents how it
// was made and lets it be redrawn.
//
//   drawemblem <output.jpg>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;

    const QSize size(1804, 1029);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const qreal outer = 480, inner = 380;

    p.setPen(QPen(QColor(20, 60, 30), 22));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, outer, outer);
    p.setPen(QPen(QColor(20, 60, 30), 8));
    p.drawEllipse(centre, inner, inner);

    // A ring of leaves between the two circles.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 50));
    for (int i = 0; i < 36; ++i) {
        const qreal a = qDegreesToRadians(i * 10.0);
        const QPointF at = centre + QPointF(qCos(a), qSin(a)) * ((outer + inner) / 2);
        p.save();
        p.translate(at);
        p.rotate(i * 10.0 + 90);
        p.drawEllipse(QPointF(0, 0), 14, 34);
        p.restore();
    }

    // A star over the initials.
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? 45 : 110;
        const qreal a = qDegreesToRadians(-90 + i * 36.0);
        const QPointF pt = centre + QPointF(0, -170) + QPointF(qCos(a), qSin(a)) * r;
        i ? star.lineTo(pt) : star.moveTo(pt);
    }
    star.closeSubpath();
    p.setBrush(QColor(190, 150, 30));
    p.drawPath(star);

    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(230);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(20, 60, 30));
    p.drawText(QRectF(centre.x() - inner, centre.y() - 60, 2 * inner, 260), Qt::AlignCenter,
               QStringLiteral("ZV"));
    p.end();

    return image.save(QString::fromLocal8Bit(argv[1]), "JPG", 90) ? 0 : 1;
}
