/*
 * Turns a backup error, the exception carrying it and the counts of an import into fixed,
 * untranslated text, the exception's text being built around the name of its error.
 */
#include "features/backup/domain/backup.h"

namespace korvel {

QString backupErrorName(BackupError error)
{
    switch (error) {
    case BackupError::notText: return QStringLiteral("notText");
    case BackupError::invalidJson: return QStringLiteral("invalidJson");
    case BackupError::notABackup: return QStringLiteral("notABackup");
    case BackupError::newerVersion: return QStringLiteral("newerVersion");
    case BackupError::corrupted: return QStringLiteral("corrupted");
    case BackupError::tooLarge: return QStringLiteral("tooLarge");
    case BackupError::stalled: return QStringLiteral("stalled");
    }
    return QStringLiteral("unknown");
}

// text_ is filled by toString(), which reads error_, so error_ must stay declared before text_ in
// the class.
BackupException::BackupException(BackupError error)
    : error_(error)
    , text_(toString().toUtf8())
{
}

// The pointer leads into text_, so it is valid only while this exception object lives.
const char *BackupException::what() const noexcept
{
    return text_.constData();
}

QString BackupException::toString() const
{
    return QStringLiteral("BackupException(%1)").arg(backupErrorName(error_));
}

QString ImportSummary::toString() const
{
    const QString counts = QStringLiteral("added: %1, removed: %2, updated: %3").arg(added).arg(removed).arg(updated);
    if (coversLeftOut == 0)
        return u'(' + counts + u')';
    return QStringLiteral("(%1, coversLeftOut: %2)").arg(counts).arg(coversLeftOut);
}

} // namespace korvel
