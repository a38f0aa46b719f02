#pragma once

#include "core/widgets/provider_addresses.h"

#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// One emoji drawn from the colour emoji font into a square picture. A colour
// emoji glyph is a PNG inside the font, decoded again each time a text with
// it is laid out; as a picture it is drawn once per size and then comes from
// Qt Quick's picture cache, so views that hand their items new lists while
// scrolling show emoji at no cost.
class EmojiImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char *providerId = "emoji";

    EmojiImageProvider();
    // `id` is the emoji, percent-encoded; `requestedSize` the square.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// `EmojiImages.url(emoji)` in QML: the address of that emoji through the
// provider above, which it installs in the engine that made the singleton.
class EmojiImages : public QObject, private ProviderAddresses<EmojiImageProvider> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static EmojiImages *create(QQmlEngine *engine, QJSEngine *);
    // Empty for no emoji. Not static: the instance knows its engine.
    Q_INVOKABLE QUrl url(const QString &emoji);
};

} // namespace korvel
