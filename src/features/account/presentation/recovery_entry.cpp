/*
 * Analyses a recovery phrase while it is being typed and completes a word that was picked from the
 * suggestions. Direction controls are removed first, then the words are split, and the last one is
 * set apart while it is unfinished.
 */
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
    // Begin and end come from two separate calls, so wordList() must hand out the same list both
    // times.
    static const QSet<QString> words(RecoveryPhrase::wordList().cbegin(), RecoveryPhrase::wordList().cend());
    return words;
}

bool isDirectionControl(char16_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
} // namespace

QString withoutDirectionControls(const QString &text)
{
    QString plain = text;
    plain.removeIf([](QChar c) { return isDirectionControl(c.unicode()); });
    return plain;
}

RecoveryEntryAnalysis RecoveryEntryAnalysis::of(const QString &typed)
{
    RecoveryEntryAnalysis analysis;
    const QString text = withoutDirectionControls(typed);
    analysis.words = RecoveryPhrase::split(text);
    // Tested on the cleaned text, since a direction mark at the end would hide the letter before
    // it.
    if (!text.isEmpty() && isAsciiLetter(text.back()) && !analysis.words.isEmpty())
        analysis.partial = analysis.words.last();
    QSet<QString> listed;
    for (qsizetype i = 0; i < analysis.words.size(); ++i) {
        const QString &word = analysis.words.at(i);
        // The last word while it is still being typed.
        if (analysis.partial && i == analysis.words.size() - 1)
            continue;
        if (wordSet().contains(RecoveryPhrase::normalize(word)) || listed.contains(word))
            continue;
        // Repeated words were skipped above, so only a fourth different unknown word sets the
        // flag.
        if (analysis.unknownWords.size() == maxUnknownWords) {
            analysis.moreUnknownWords = true;
            break;
        }
        listed.insert(word);
        analysis.unknownWords << word;
    }
    if (analysis.partial)
        analysis.suggestions = RecoveryPhrase::suggestions(*analysis.partial).mid(0, maxSuggestions);
    analysis.ready = analysis.words.size() == RecoveryPhrase::wordCount && analysis.unknownWords.isEmpty();
    return analysis;
}

QString completeRecoveryWord(const QString &text, const QString &word)
{
    // For "abandon abi" and "ability", keep falls from 11 to 8 and the result is "abandon ability
    // ". If the text does not end in a letter, the word is simply appended.
    qsizetype keep = text.size();
    while (keep > 0 && isAsciiLetter(text.at(keep - 1)))
        --keep;
    return text.left(keep) + word + QLatin1Char(' ');
}

} // namespace korvel
