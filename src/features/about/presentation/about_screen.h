#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace korvel {

// What the about screen shows besides fixed texts: the version (once the
// application version information has loaded), the number of licensed
// packages (once counted) and the maker's and TMDB's addresses. Both are
// read when the screen is made; nothing waits for them.
class AboutScreen : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool versionLoaded READ versionLoaded NOTIFY versionChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(QString buildNumber READ buildNumber NOTIFY versionChanged)
    // "<version>+<build>", what the version chip copies.
    Q_PROPERTY(QString versionCopyText READ versionCopyText NOTIFY versionChanged)
    // -1 until counted (and when counting failed).
    Q_PROPERTY(int licenseCount READ licenseCount NOTIFY licenseCountChanged)
    Q_PROPERTY(QUrl website READ website CONSTANT)
    Q_PROPERTY(QUrl privacyPolicy READ privacyPolicy CONSTANT)
    Q_PROPERTY(QUrl termsOfUse READ termsOfUse CONSTANT)
    Q_PROPERTY(QUrl tmdbWebsite READ tmdbWebsite CONSTANT)
    Q_PROPERTY(QString websiteText READ websiteText CONSTANT)
    Q_PROPERTY(QString privacyPolicyText READ privacyPolicyText CONSTANT)
    Q_PROPERTY(QString termsOfUseText READ termsOfUseText CONSTANT)
    Q_PROPERTY(QString developer READ developer CONSTANT)
    Q_PROPERTY(QString maker READ maker CONSTANT)
public:
    explicit AboutScreen(QObject *parent = nullptr);

    bool versionLoaded() const { return versionLoaded_; }
    QString version() const { return version_; }
    QString buildNumber() const { return buildNumber_; }
    QString versionCopyText() const;
    int licenseCount() const { return licenseCount_; }
    QUrl website() const;
    QUrl privacyPolicy() const;
    QUrl termsOfUse() const;
    QUrl tmdbWebsite() const;
    QString websiteText() const { return addressWithoutScheme(website()); }
    QString privacyPolicyText() const { return addressWithoutScheme(privacyPolicy()); }
    QString termsOfUseText() const { return addressWithoutScheme(termsOfUse()); }
    QString developer() const;
    QString maker() const;

    // Host and path, one trailing "/" of the path dropped: "example.org/privacy".
    static QString addressWithoutScheme(const QUrl &address);

Q_SIGNALS:
    void versionChanged();
    void licenseCountChanged();

private:
    QCoro::Task<void> loadVersion();
    QCoro::Task<void> countLicenses();

    bool versionLoaded_ = false;
    QString version_;
    QString buildNumber_;
    int licenseCount_ = -1;
};

// The packages of the licence page, sorted by name.
class LicenseList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList packages READ packages NOTIFY loaded)
    Q_PROPERTY(bool loading READ loading NOTIFY loaded)
public:
    explicit LicenseList(QObject *parent = nullptr);
    QStringList packages() const { return packages_; }
    bool loading() const { return loading_; }

Q_SIGNALS:
    void loaded();

private:
    QCoro::Task<void> load();
    QStringList packages_;
    bool loading_ = true;
};

// The licence texts of one package, as paragraphs.
class LicenseText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString package READ package WRITE setPackage NOTIFY packageChanged)
    Q_PROPERTY(QStringList paragraphs READ paragraphs NOTIFY loaded)
    Q_PROPERTY(bool loading READ loading NOTIFY loaded)
public:
    explicit LicenseText(QObject *parent = nullptr);
    QString package() const { return package_; }
    void setPackage(const QString &package);
    QStringList paragraphs() const { return paragraphs_; }
    bool loading() const { return loading_; }

Q_SIGNALS:
    void packageChanged();
    void loaded();

private:
    QCoro::Task<void> load(QString package, int generation);
    QString package_;
    QStringList paragraphs_;
    bool loading_ = false;
    int generation_ = 0;
};

} // namespace korvel
