#pragma once

#include "core/crypto/sync_key.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace korvel {

// Why a typed phrase is not a key, so a screen can say what to fix.
enum class RecoveryPhraseError {
    wrongWordCount, // not exactly 12 words
    unknownWord,    // a word outside the BIP-39 English list
    badChecksum,    // 12 list words whose checksum does not match
};

struct RecoveryPhraseProblem {
    RecoveryPhraseError error;
    // For unknownWord: position of the first unknown word among the
    // non-empty words; otherwise -1.
    int wordIndex = -1;
    // For wrongWordCount: how many non-empty words were given.
    int wordCount = 0;
    bool operator==(const RecoveryPhraseProblem &) const = default;
};

// The chain key written as twelve words of the BIP-39 English list (the
// 128 bits followed by the first 4 bits of their SHA-256, in 11-bit groups).
// The phrase is the key itself; there is no seed derivation.
namespace RecoveryPhrase {

inline constexpr int wordCount = 12;

QStringList encode(const SyncKey &key);
// The key of twelve words (trimmed and lower-cased, empty ones dropped), or
// none.
std::optional<SyncKey> decode(const QStringList &words);
// Like decode, but tells why a phrase was refused.
std::variant<SyncKey, RecoveryPhraseProblem> read(const QStringList &words);
// The words of a typed text: lower-cased and split at every run of
// characters outside a to z.
QStringList split(const QString &text);
QString normalize(const QString &word);
// Every list word that begins with the normalised prefix, in list order;
// none for an empty prefix.
QStringList suggestions(const QString &prefix);

// The 2048 words in list order.
const QStringList &wordList();

} // namespace RecoveryPhrase

} // namespace korvel
