#pragma once

#include "features/feedback/presentation/feedback_cubit.h"
#include "l10n/app_localizations.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace korvel {

// The state of one feedback form: a fresh FeedbackCubit from the registry,
// closed when the form goes. The view reads what to show from here and
// hands the typed texts back through `send`.
class FeedbackScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool sent READ sent NOTIFY sentChanged)
    // The last attempt failed on the address (shown under its field).
    Q_PROPERTY(bool emailRefused READ emailRefused NOTIFY changed)
    // "Also sent: Korvel 1.0+1, Linux"; empty until the version is known.
    Q_PROPERTY(QString includesText READ includesText NOTIFY changed)
    Q_PROPERTY(QUrl privacyPolicy READ privacyPolicy CONSTANT)
public:
    explicit FeedbackScreen(QObject *parent = nullptr);
    // With a holder of its own (tests).
    explicit FeedbackScreen(std::shared_ptr<FeedbackCubit> cubit, QObject *parent = nullptr);
    ~FeedbackScreen() override;

    FeedbackCubit *cubit() const { return cubit_.get(); }

    bool sending() const;
    bool sent() const;
    bool emailRefused() const;
    QString includesText() const;
    QUrl privacyPolicy() const;

    Q_INVOKABLE void send(const QString &email, const QString &message);

    // "linux" as "Linux", "macos" as "macOS"; unknown names as they are.
    static QString platformDisplayName(const QString &platform);
    // The snack bar's text of `error`; empty for invalidEmail, which shows
    // under the address field instead.
    static QString errorText(const AppLocalizations &texts, FeedbackError error);

Q_SIGNALS:
    void changed();
    void sentChanged();
    // An attempt failed with an error the snack bar shows.
    void failed(const QString &message);

private:
    void attach();
    void stateChanged();

    std::shared_ptr<FeedbackCubit> cubit_;
    FeedbackState shown_;
};

} // namespace korvel
