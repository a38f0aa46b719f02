#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

// What the recovery-key entry makes of the typed text, worked out afresh on
// every edit.
struct RecoveryEntryAnalysis {
    static constexpr int maxSuggestions = 6;
    static constexpr int maxUnknownWords = 3;

    // The words of the text (lower-cased, cut at everything but a to z).
    QStringList words;
    // The word still being typed: the last word while the text ends in a
    // letter.
    std::optional<QString> partial;
    // Words outside the word list, in order, each once and at most three of
    // them (a pasted text of another kind would list itself); the word being
    // typed is not one yet.
    QStringList unknownWords;
    // There are more unknown words than listed.
    bool moreUnknownWords = false;
    // At most six list words that begin with the word being typed.
    QStringList suggestions;
    // Exactly twelve words, all of them in the list.
    bool ready = false;

    static RecoveryEntryAnalysis of(const QString &text);
};

// The text after choosing `word` for the word being typed: everything up to
// the last character that is not a letter, the word and one blank.
QString completeRecoveryWord(const QString &text, const QString &word);

// `text` without the controls of writing direction (U+200E, U+200F, U+061C,
// U+202A to U+202E, U+2066 to U+2069): pasted with a phrase, they show its
// words reversed or out of order, and a phrase has no use for them.
QString withoutDirectionControls(const QString &text);

} // namespace korvel
