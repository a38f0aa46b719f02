#pragma once

#include "features/settings/domain/app_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/qt_translations.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace korvel {

// The text catalogue of the interface language for QML and for C++ code that
// has no catalogue of its own. QML reads fixed texts by key
// (`Texts.text("actionCancel")`) and composes messages with named arguments
// (`Texts.format("listsItemCount", {count: 3})`). A change of `language`
// switches every text at once; the root view rebuilds on languageChanged.
// Qt's own texts for the standard controls follow the language: they are read
// off the UI thread and installed shortly after the switch
// (qtTranslationsChanged).
class Texts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    // The one catalogue of the application (created on first use, owned by
    // the application object).
    static Texts *instance();
    static Texts *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    ~Texts() override;

    // The resolved interface language: "de", "en", "es", "fr", "ja" or "zh".
    QString language() const { return localizations_->localeName(); }
    // Switches to a resolved language code; any other code is ignored with a
    // warning (the language setting always resolves to one of the six).
    void setLanguage(const QString &languageCode);

    // Switches to the language a language setting resolves to on this device
    // (the device's preferred languages for the system choice).
    void applyLanguageSetting(AppLanguage choice);

    const AppLocalizations &localizations() const { return *localizations_; }

    // The fixed text of `key`; an unknown key gives the key itself (and a
    // warning), so a typo shows on screen instead of an empty label.
    Q_INVOKABLE QString text(const QString &key) const;

    // The message of `key` with its placeholders filled from `arguments` by
    // name; numbers are written as plain digits and the plural form follows
    // the message's count. Values are inserted as plain text.
    Q_INVOKABLE QString format(const QString &key, const QVariantMap &arguments) const;

    // The language whose Qt translations are installed; empty until the first
    // load finishes.
    QString qtTranslationsLanguage() const { return qtLanguage_; }

Q_SIGNALS:
    void languageChanged();
    void qtTranslationsChanged();

private:
    // Not default-constructible, so QML asks create() for the one instance.
    explicit Texts(QObject *parent);

    void loadQtTranslations(const QString &languageCode);

    const AppLocalizations *localizations_;
    QtTranslations::Translators installed_;
    QString qtLanguage_;
    QString qtRequested_;
    int qtGeneration_ = 0;
};

} // namespace korvel
