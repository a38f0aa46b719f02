/*
 * Feeds the about and licence pages from coroutines that start by themselves and report through
 * signals. Each coroutine takes a QPointer to its object before it first waits and tests it
 * afterwards, because the page may be gone by then. Failures are logged and not passed on: the
 * about screen keeps its initial values, while the licence list and text end their loading state
 * empty.
 */
#include "features/about/presentation/about_screen.h"

#include "app/app_info.h"
#include "core/async/task.h"
#include "core/di/service_locator.h"
#include "core/platform/app_version.h"
#include "core/state/state_holder.h"
#include "features/about/data/license_registry.h"

#include <QPointer>

namespace korvel {

AboutScreen::AboutScreen(QObject *parent)
    : QObject(parent)
{
    spawn(loadVersion(), "about version");
    spawn(countLicenses(), "licence count");
}

QCoro::Task<void> AboutScreen::loadVersion()
{
    QPointer<AboutScreen> self(this);
    std::shared_ptr<AppVersion> info;
    try {
        info = co_await serviceLocator().getAsync<AppVersion>();
    } catch (...) {
        // No chip and no version for the licence page.
        qDebug().noquote() << "About screen without version:" << describeException(std::current_exception());
        co_return;
    }
    // Tested before any member is touched; a null result counts as no version.
    if (!self || !info)
        co_return;
    // All three fields are set before the one signal that announces them, so QML never reads a
    // half-filled version.
    version_ = info->version;
    buildNumber_ = info->buildNumber;
    versionLoaded_ = true;
    Q_EMIT versionChanged();
}

QCoro::Task<void> AboutScreen::countLicenses()
{
    QPointer<AboutScreen> self(this);
    int count = -1;
    try {
        count = co_await LicenseRegistry().countPackages();
    } catch (...) {
        qDebug().noquote() << "Licences not counted:" << describeException(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    licenseCount_ = count;
    Q_EMIT licenseCountChanged();
}

QString AboutScreen::versionCopyText() const
{
    // For example "1.2+34"; empty until the version has loaded.
    return versionLoaded_ ? version_ + QLatin1Char('+') + buildNumber_ : QString();
}

QUrl AboutScreen::website() const
{
    return AppInfo::website();
}

QUrl AboutScreen::privacyPolicy() const
{
    return AppInfo::privacyPolicy();
}

QUrl AboutScreen::termsOfUse() const
{
    return AppInfo::termsOfUse();
}

QUrl AboutScreen::tmdbWebsite() const
{
    return AppInfo::tmdbWebsite();
}

QString AboutScreen::developer() const
{
    return QStringLiteral("The Korvel team");
}

QString AboutScreen::maker() const
{
    return QStringLiteral("© 2025 The Korvel team");
}

QString AboutScreen::addressWithoutScheme(const QUrl &address)
{
    QString path = address.path(QUrl::FullyDecoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return address.host(QUrl::FullyDecoded) + path;
}

LicenseList::LicenseList(QObject *parent)
    : QObject(parent)
{
    spawn(load(), "licence list");
}

QCoro::Task<void> LicenseList::load()
{
    QPointer<LicenseList> self(this);
    QStringList names;
    try {
        for (const auto &package : co_await LicenseRegistry().packages())
            names << package.first;
    } catch (...) {
        // Goes on after a failure, so that loading still ends, with an empty list.
        qDebug().noquote() << "Licences not read:" << describeException(std::current_exception());
    }
    if (!self)
        co_return;
    packages_ = names;
    loading_ = false;
    Q_EMIT loaded();
}

LicenseText::LicenseText(QObject *parent)
    : QObject(parent)
{
}

void LicenseText::setPackage(const QString &package)
{
    // Setting the same package again does not reload it, even after a failed read.
    if (package == package_)
        return;
    package_ = package;
    Q_EMIT packageChanged();
    loading_ = true;
    // The old text is cleared and announced before the new read starts, so it is not shown under
    // the new package's name.
    paragraphs_.clear();
    Q_EMIT loaded();
    // Numbers each read. Choosing A and then B starts reads 1 and 2; if A finishes late, its 1 no
    // longer equals generation_, and its text is dropped.
    spawn(load(package, ++generation_), "licence text");
}

// The package is taken by value, so the coroutine keeps its own copy while it waits.
QCoro::Task<void> LicenseText::load(QString package, int generation)
{
    QPointer<LicenseText> self(this);
    QStringList paragraphs;
    try {
        paragraphs = co_await LicenseRegistry().paragraphsOf(package);
    } catch (...) {
        qDebug().noquote() << "Licence text not read:" << describeException(std::current_exception());
    }
    // The order matters: generation_ belongs to this object and may be read only once self is
    // known to be alive.
    if (!self || generation != generation_)
        co_return;
    paragraphs_ = paragraphs;
    loading_ = false;
    Q_EMIT loaded();
}

} // namespace korvel
