/*
 * Reads a tab-separated index that maps licence texts to package names, and answers queries on it
 * from worker threads. Each query reads the index afresh through readEntries(), so nothing is
 * cached or shared between threads. The licence texts themselves are opened only by
 * paragraphsOf(), which splits them with readableParagraphs().
 */
#include "features/about/data/license_registry.h"

#include <QCollator>
#include <QCoroFuture>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QtConcurrent>

namespace korvel {

namespace {
QString readText(const QString &path)
{
    QFile file(path);
    // A missing index or text throws rather than passing as empty, so the query that needed it
    // fails as a whole.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("licence text missing: " + path).toStdString());
    return QString::fromUtf8(file.readAll());
}
} // namespace

LicenseRegistry::LicenseRegistry(QString directory)
    : directory_(std::move(directory))
{
}

QList<LicenseEntry> LicenseRegistry::readEntries() const
{
    QList<LicenseEntry> entries;
    const QString index = readText(directory_ + QStringLiteral("/index.tsv"));
    for (const QString &line : index.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first field names the text, the rest are the packages it covers: "mit", "foo" and
        // "bar" give the packages foo and bar with the path "mit.txt" in the directory. A line
        // without a package is skipped.
        QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2)
            continue;
        const QString name = fields.takeFirst();
        entries.append(LicenseEntry{fields, directory_ + QLatin1Char('/') + name + QStringLiteral(".txt")});
    }
    return entries;
}

QCoro::Task<int> LicenseRegistry::countPackages() const
{
    // The worker gets its own copy, so it does not depend on how long this object lives.
    const LicenseRegistry self = *this;
    co_return co_await QtConcurrent::run([self] {
        QSet<QString> names;
        for (const LicenseEntry &entry : self.readEntries()) {
            for (const QString &package : entry.packages)
                names.insert(package);
        }
        return int(names.size());
    });
}

QCoro::Task<QList<QPair<QString, QList<LicenseEntry>>>> LicenseRegistry::packages() const
{
    const LicenseRegistry self = *this;
    co_return co_await QtConcurrent::run([self] {
        QMap<QString, QList<LicenseEntry>> byName;
        for (const LicenseEntry &entry : self.readEntries()) {
            for (const QString &package : entry.packages)
                byName[package].append(entry);
        }
        QList<QPair<QString, QList<LicenseEntry>>> sorted;
        for (auto it = byName.cbegin(); it != byName.cend(); ++it)
            sorted.append({it.key(), it.value()});
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The map delivers names in plain QString order; the stable sort keeps that order among
        // names the collator finds equal, so the result is the same each time.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&collator](const auto &a, const auto &b) { return collator.compare(a.first, b.first) < 0; });
        return sorted;
    });
}

QCoro::Task<QStringList> LicenseRegistry::paragraphsOf(QString package) const
{
    const LicenseRegistry self = *this;
    co_return co_await QtConcurrent::run([self, package] {
        QStringList paragraphs;
        for (const LicenseEntry &entry : self.readEntries()) {
            if (!entry.packages.contains(package))
                continue;
            // A package listed in several entries gets all their paragraphs, in index order.
            paragraphs += readableParagraphs(readText(entry.path));
        }
        return paragraphs;
    });
}

QStringList LicenseRegistry::readableParagraphs(const QString &copyrightText)
{
    QStringList paragraphs;
    QStringList lines;
    auto flush = [&] {
        // Trailing empty lines belong to no paragraph.
        while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
            lines.removeLast();
        if (!lines.isEmpty())
            paragraphs.append(lines.join(QLatin1Char('\n')));
        lines.clear();
    };
    for (QString line : copyrightText.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty()) {
            flush();
            continue;
        }
        // Has to be tested before the leading space is removed below. The lines "License: X", "
        // foo", " ." and " bar" become two paragraphs: "License: X" with "foo" under it, and
        // "bar".
        if (line == QLatin1String(" .")) {
            flush();
            continue;
        }
        if (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        lines.append(line);
    }
    // The last paragraph need not have an empty line after it.
    flush();
    return paragraphs;
}

} // namespace korvel
