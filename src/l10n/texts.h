#pragma once

#include "features/settings/domain/app_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/qt_translations.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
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
    // QML calls these as functions (`Texts.text("key")`). They are properties
    // that change with the language, so every binding that uses them is
    // evaluated again when the language switches.
    Q_PROPERTY(QJSValue text READ textFunction NOTIFY languageChanged)
    Q_PROPERTY(QJSValue format READ formatFunction NOTIFY languageChanged)
    // The language of the installed Qt translations; bindings that show the
    // toolkit's own texts (qsTranslate) read it to follow a switch.
    Q_PROPERTY(QString qtLanguage READ qtTranslationsLanguage NOTIFY qtTranslationsChanged)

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
    QString text(const QString &key) const;

    // The message of `key` with its placeholders filled from `arguments` by
    // name; numbers are written as plain digits and the plural form follows
    // the message's count. Values are inserted as plain text.
    QString format(const QString &key, const QVariantMap &arguments) const;

    // What the QML functions call.
    Q_INVOKABLE QString lookup(const QString &key) const { return text(key); }
    Q_INVOKABLE QString compose(const QString &key, const QVariantMap &arguments) const
    {
        return format(key, arguments);
    }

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
    QJSValue textFunction();
    QJSValue formatFunction();
    QJSValue function(int kind);

    QPointer<QJSEngine> engine_;
    QJSValue functions_[2];

    const AppLocalizations *localizations_;
    QtTranslations::Translators installed_;
    QString qtLanguage_;
    QString qtRequested_;
    int qtGeneration_ = 0;
};

} // namespace korvel
