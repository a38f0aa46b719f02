/*
 * Finds and reads Qt's catalogue files for a language, one translator per file, with names such as
 * "qtbase_zh_CN" built from catalogue and suffix. The caller owns the returned translators.
 */
#include "l10n/qt_translations.h"

#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QThread>
#include <QTranslator>

namespace korvel::QtTranslations {

namespace {
Q_LOGGING_CATEGORY(lcQtTranslations, "korvel.l10n")
}

const QStringList &catalogueNames()
{
    static const QStringList names{QStringLiteral("qtbase"), QStringLiteral("qtdeclarative")};
    return names;
}

QString fileSuffix(const QString &languageCode)
{
    if (languageCode == QLatin1String("zh"))
        return QStringLiteral("zh_CN");
    return languageCode;
}

QString directory()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

Translators load(const QString &languageCode, const QString &directory, QThread *owner)
{
    Translators translators;
    for (const QString &catalogue : catalogueNames()) {
        auto translator = std::make_unique<QTranslator>();
        const QString file = catalogue + QLatin1Char('_') + fileSuffix(languageCode);
        if (!translator->load(file, directory)) {
            qCWarning(lcQtTranslations) << "Qt translation not found:" << file << "in" << directory;
            // The unloaded translator is destroyed here, so the result may hold fewer entries than
            // catalogueNames, or none.
            continue;
        }
        // A QObject can be pushed to another thread just from the one it lives in, so the loading
        // thread does it before returning. With a null owner the translator stays here.
        if (owner && owner != QThread::currentThread())
            translator->moveToThread(owner);
        translators.push_back(std::move(translator));
    }
    return translators;
}

} // namespace korvel::QtTranslations
