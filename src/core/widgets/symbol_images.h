#pragma once

#include "core/widgets/provider_addresses.h"

#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// Symbols from the program's SVG files (qrc:/korvel/assets/...) drawn
// straight with Qt SVG. Loaded by their file address, the first one would
// make Qt Quick load every image format plug-in there is (and the libraries
// behind them) to learn their file suffixes; the window's first frame has
// some of these symbols.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char *providerId = "symbol";

    SymbolImageProvider();
    // `id` is the resource path without its leading ":/".
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// `Symbols.url("qrc:/korvel/assets/icons/settings.svg")` in QML: the address
// of that symbol through the provider above, which it installs in the engine
// that made the singleton.
class Symbols : public QObject, private ProviderAddresses<SymbolImageProvider> {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static Symbols *create(QQmlEngine *engine, QJSEngine *);
    // The provider's address of a "qrc:" file address; anything else as it is.
    // Not static: the instance knows its engine.
    Q_INVOKABLE QUrl url(const QUrl &file);
};

} // namespace korvel
