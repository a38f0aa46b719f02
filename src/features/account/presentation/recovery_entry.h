#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

// What the recovery-key entry makes of the typed text, worked out afresh on
// every edit.
struct RecoveryEntryAnalysis {
    static constexpr int maxSuggestions = 6;

    // The words of the text (lower-cased, cut at everything but a to z).
    QStringList words;
    // The word still being typed: the last word while the text ends in a
    // letter.
    std::optional<QString> partial;
    // Words outside the word list, in order and with repetitions; the word
    // being typed is not one yet.
    QStringList unknownWords;
    // At most six list words that begin with the word being typed.
    QStringList suggestions;
    // Exactly twelve words, all of them in the list.
    bool ready = false;

    static RecoveryEntryAnalysis of(const QString &text);
};

// The text after choosing `word` for the word being typed: everything up to
// the last character that is not a letter, the word and one blank.
QString completeRecoveryWord(const QString &text, const QString &word);

} // namespace korvel
