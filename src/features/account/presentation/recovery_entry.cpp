#include "features/account/presentation/recovery_entry.h"

#include "core/crypto/recovery_phrase.h"

#include <QSet>

namespace korvel {

namespace {
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

const QSet<QString> &wordSet()
{
    static const QSet<QString> words(RecoveryPhrase::wordList().cbegin(), RecoveryPhrase::wordList().cend());
    return words;
}
} // namespace

RecoveryEntryAnalysis RecoveryEntryAnalysis::of(const QString &text)
{
    RecoveryEntryAnalysis analysis;
    analysis.words = RecoveryPhrase::split(text);
    if (!text.isEmpty() && isAsciiLetter(text.back()) && !analysis.words.isEmpty())
        analysis.partial = analysis.words.last();
    for (const QString &word : std::as_const(analysis.words)) {
        if (word != analysis.partial && !wordSet().contains(RecoveryPhrase::normalize(word)))
            analysis.unknownWords << word;
    }
    if (analysis.partial)
        analysis.suggestions = RecoveryPhrase::suggestions(*analysis.partial).mid(0, maxSuggestions);
    analysis.ready = analysis.words.size() == RecoveryPhrase::wordCount && analysis.unknownWords.isEmpty();
    return analysis;
}

QString completeRecoveryWord(const QString &text, const QString &word)
{
    qsizetype keep = text.size();
    while (keep > 0 && isAsciiLetter(text.at(keep - 1)))
        --keep;
    return text.left(keep) + word + QLatin1Char(' ');
}

} // namespace korvel
