#pragma once

#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace korvel {

// For a QML singleton that hands out "image://<id>/..." addresses of an image
// provider of the program's: installs `Provider` (which names its `providerId`)
// in an engine that has none yet, and makes the addresses.
template <class Provider>
class ProviderAddresses {
public:
    static void install(QQmlEngine *engine)
    {
        if (engine && !engine->imageProvider(QLatin1StringView(Provider::providerId)))
            engine->addImageProvider(QLatin1StringView(Provider::providerId), new Provider);
    }

protected:
    // The address of `path` ("/...") through the provider, which is
    // installed first in the engine of `singleton`, the engine that shows the
    // address.
    QUrl address(QObject *singleton, const QString &path, QUrl::ParsingMode mode = QUrl::DecodedMode)
    {
        if (!installed_) {
            install(qmlEngine(singleton));
            installed_ = true;
        }
        QUrl url;
        url.setScheme(QStringLiteral("image"));
        url.setHost(QLatin1StringView(Provider::providerId));
        url.setPath(path, mode);
        return url;
    }

private:
    bool installed_ = false;
};

} // namespace korvel
