/*
 * Paints a fixed 480 by 300 splash picture with QPainter and shows it in a QSplashScreen that
 * closes itself after a given time. The picture has a gradient ground crossed by four wavy layer
 * lines, two filled polygon bodies, and a blue curve built from two bell-shaped peaks above them.
 * The title, subtitle and version text sit on top. The subtitle's box comes from
 * splashSubtitleRect, the single source for that rectangle.
 */
#include "mainwindow/splash.h"

#include <QCoreApplication>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSplashScreen>
#include <QTimer>

#include <cmath>

namespace kv {

namespace {
constexpr int kWidth = 480, kHeight = 300;
// The anomaly curve: its zero level and its scale (pixels per unit of the sketched anomaly,
// whose peak is about 75).
constexpr double kCurveBase = 142.0;
// Together with kCurveBase this sets the curve's height, which must stay between the subtitle box
// (y 60 to 82) and the ground (from y 150).
constexpr double kCurveScale = 0.6;
} // namespace

QRect splashSubtitleRect() {
    return QRect(22, 60, kWidth - 40, 22);
}

QPixmap splashPicture() {
    const int w = kWidth, h = kHeight;
    QPixmap picture(w, h);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);

    // Sky and section: a gravity curve over two bodies in layered ground.
    QLinearGradient ground(0, 150, 0, h);
    ground.setColorAt(0, QColor(236, 222, 190));
    ground.setColorAt(1, QColor(176, 150, 110));
    p.fillRect(QRect(0, 150, w, h - 150), ground);
    p.setPen(QPen(QColor(120, 100, 70), 1));
    for (int k = 0; k < 4; ++k) {
        QPainterPath layer;
        layer.moveTo(0, 175 + 30 * k);
        // Layer k starts at y 175 + 30k and wobbles by up to 6 px, with its phase shifted by k, so
        // layer 3 runs around y 265.
        for (int x = 0; x <= w; x += 20) layer.lineTo(x, 175 + 30 * k + 6 * std::sin(x / 60.0 + k));
        p.drawPath(layer);
    }
    const QPolygonF bodyA(
        {QPointF(150, 200), QPointF(230, 185), QPointF(260, 235), QPointF(170, 250)});
    const QPolygonF bodyB(
        {QPointF(300, 215), QPointF(370, 205), QPointF(390, 265), QPointF(310, 270)});
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(90, 120, 190));
    p.drawPolygon(bodyA);
    p.setBrush(QColor(200, 90, 70));
    p.drawPolygon(bodyB);
    p.setBrush(Qt::NoBrush);
    QPainterPath curve;
    for (int x = 0; x <= w; x += 4) {
        // The peaks are centred at x 205 and 345, over the two bodies. At x = 205, g = 70 + 45/(1
        // + 2.8²) ≈ 75.1, so the point lies at 142 − 0.6 × 75.1 ≈ 97, below the subtitle's bottom
        // edge at 82.
        const double g =
            70.0 / (1 + std::pow((x - 205) / 60.0, 2)) + 45.0 / (1 + std::pow((x - 345) / 50.0, 2));
        // Low enough that the peak stays under the subtitle.
        const QPointF pt(x, kCurveBase - kCurveScale * g);
        // The first sample starts the path and every later sample extends it.
        if (x == 0)
            curve.moveTo(pt);
        else
            curve.lineTo(pt);
    }
    p.setPen(QPen(QColor(0, 0, 200), 2.5));
    p.drawPath(curve);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(40);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(30, 30, 60));
    p.drawText(QRect(20, 14, w - 40, 50), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Kortelvane"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(14);
    p.setFont(sub);
    p.drawText(splashSubtitleRect(), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("2-D gravity and magnetic modelling and inversion"));
    p.drawText(QRect(22, h - 28, w - 44, 20), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("version ") + QCoreApplication::applicationVersion());
    p.setPen(QPen(QColor(80, 80, 80), 1));
    // The half-pixel offset centres the 1 px pen on the outermost pixels, so the frame is drawn as
    // one sharp line at the picture's edge.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return picture;
}

QSplashScreen* showSplash(int milliseconds) {
    auto* splash = new QSplashScreen(splashPicture());
    // The splash deletes itself when closed, so the returned pointer is only valid until then.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    // The splash is the timer's context object, so if it is closed and deleted earlier, the
    // pending close is dropped.
    QTimer::singleShot(milliseconds, splash, &QWidget::close);
    return splash;
}

} // namespace kv
