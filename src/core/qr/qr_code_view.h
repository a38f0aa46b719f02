#pragma once

#include "core/qr/qr_code.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// Draws the QR code of `text` as large as whole device pixels per module
// allow inside `quietPadding` on every side, centred, on a transparent
// ground. Nothing is scaled, so there are no blurred edges or seams.
class QrCodeView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(qreal quietPadding READ quietPadding WRITE setQuietPadding NOTIFY quietPaddingChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // Modules per side; 0 without a code.
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrCodeView(QQuickItem *parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString &text);
    qreal quietPadding() const { return quietPadding_; }
    void setQuietPadding(qreal padding);
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    int modules() const { return matrix_.size(); }

    void paint(QPainter *painter) override;

    // Where the code goes in a square of `side` device pixels: the module
    // size in whole pixels and the offset of the first module.
    struct Layout {
        int modulePixels = 0;
        int offset = 0;
    };
    static Layout layout(int side, int padding, int modules);

Q_SIGNALS:
    void textChanged();
    void quietPaddingChanged();
    void colorChanged();

private:
    QString text_;
    qreal quietPadding_ = 16;
    QColor color_ = Qt::black;
    QrMatrix matrix_;
    QImage cached_;
    int cachedModulePixels_ = 0;
};

} // namespace korvel
