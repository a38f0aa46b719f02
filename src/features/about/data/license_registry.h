#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvel {

// One licence text and the packages it covers.
struct LicenseEntry {
    QStringList packages;
    // Resource path of the text.
    QString path;
};

// The licences of the libraries and fonts the program links or ships, built
// into the program from the Debian copyright files (cmake/licenses.cmake).
class LicenseRegistry {
public:
    static inline const QString defaultDirectory = QStringLiteral(":/korvel/licenses");

    explicit LicenseRegistry(QString directory = defaultDirectory);

    // Reads the index; blocking, for the worker threads below and tests.
    QList<LicenseEntry> readEntries() const;
    // The number of distinct package names, read off the UI thread.
    QCoro::Task<int> countPackages() const;
    // Every package name with the entries that cover it, sorted by name.
    QCoro::Task<QList<QPair<QString, QList<LicenseEntry>>>> packages() const;
    // The licence texts of `package`, as paragraphs to show, read off the UI
    // thread; empty when the program has no such package.
    QCoro::Task<QStringList> paragraphsOf(QString package) const;

    // A Debian copyright file as text to read: the continuation lines of a
    // field lose their one space of indentation, a line of " ." is an empty
    // line; paragraphs are separated by empty lines.
    static QStringList readableParagraphs(const QString &copyrightText);

private:
    QString directory_;
};

} // namespace korvel
