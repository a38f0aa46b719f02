/*
 * Encodes the text when it is set and paints the resulting modules in device pixels. The rendered
 * image is cached: a new text or colour drops it, while a new item size, padding or pixel ratio
 * takes effect through layout() and renders again only if the module size changes.
 */
#include "core/qr/qr_code_view.h"

#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace korvel {

QrCodeView::QrCodeView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QrCodeView::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    // Empty text and text too long for a code both leave an empty matrix; then paint() draws
    // nothing and modules() is 0.
    matrix_ = text.isEmpty() ? QrMatrix() : QrMatrix::encode(text).value_or(QrMatrix());
    cached_ = QImage();
    emit textChanged();
    update();
}

void QrCodeView::setQuietPadding(qreal padding)
{
    if (qFuzzyCompare(padding, quietPadding_))
        return;
    quietPadding_ = padding;
    emit quietPaddingChanged();
    update();
}

void QrCodeView::setColor(const QColor &color)
{
    if (color == color_)
        return;
    color_ = color;
    cached_ = QImage();
    emit colorChanged();
    update();
}

QrCodeView::Layout QrCodeView::layout(int side, int padding, int modules)
{
    if (modules <= 0)
        return {};
    // Whole-number division leaves a rest that goes into the margin. Side 300, padding 16 and 25
    // modules give 268 inside, 10 pixels per module and an offset of (300 - 250) / 2 = 25, so the
    // margin does not fall below the padding.
    const int inner = side - 2 * padding;
    const int modulePixels = inner / modules;
    if (modulePixels < 1)
        return {};
    return {modulePixels, (side - modulePixels * modules) / 2};
}

void QrCodeView::paint(QPainter *painter)
{
    if (matrix_.isEmpty())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int side = int(std::floor(std::min(width(), height()) * ratio));
    const Layout place = layout(side, int(std::round(quietPadding_ * ratio)), matrix_.size());
    if (place.modulePixels == 0)
        return;
    if (cached_.isNull() || cachedModulePixels_ != place.modulePixels) {
        cached_ = renderQr(matrix_, place.modulePixels, 0, color_);
        cachedModulePixels_ = place.modulePixels;
    }
    // In device pixels, so every module covers whole pixels.
    painter->save();
    painter->scale(1 / ratio, 1 / ratio);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Centres the square in an item that is not square: 400 by 300 at ratio 1 has side 300, so
    // left starts at 50 and top at 0, each plus the offset.
    const int left = int(std::floor((width() * ratio - side) / 2)) + place.offset;
    const int top = int(std::floor((height() * ratio - side) / 2)) + place.offset;
    painter->drawImage(QPoint(left, top), cached_);
    painter->restore();
}

} // namespace korvel
