/*
 * Writes a 16-byte chain key as twelve list words and reads it back. encode lays out the key and
 * its checksum as one bit string and uses each 11-bit group as a position in the list; read goes
 * the other way through the hash from word to position. decode is read with the reason for a
 * refusal dropped. split cuts typed text into words, and suggestions scans the list for
 * completions. The list itself is loaded from the resource on first use and then shared.
 */
#include "core/crypto/recovery_phrase.h"

#include "core/crypto/sodium_init.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <sodium.h>
#include <stdexcept>

namespace korvel::RecoveryPhrase {

namespace {

constexpr int listSize = 2048;

struct WordList {
    QStringList words;
    QHash<QString, int> indexOf;
};

const WordList &list()
{
    // If the loader throws, the static stays uninitialised and the next call tries again.
    static const WordList loaded = [] {
        QFile file(QStringLiteral(":/korvel/assets/bip39-english.txt"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::logic_error("the BIP-39 word list resource is missing");
        WordList result;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QByteArray word = line.trimmed();
            if (word.isEmpty())
                continue;
            result.indexOf.insert(QString::fromLatin1(word), int(result.words.size()));
            result.words.append(QString::fromLatin1(word));
        }
        // Inserting a word twice replaces its hash entry, so a duplicate leaves indexOf smaller
        // than words. Checking both sizes catches that as well as a short or long list.
        if (result.words.size() != listSize || result.indexOf.size() != listSize)
            throw std::logic_error("the BIP-39 word list resource is damaged");
        return result;
    }();
    return loaded;
}

// First 4 bits of SHA-256 of the 16 key bytes.
unsigned checksumOf(const unsigned char *bytes)
{
    ensureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes, SyncKey::length);
    const unsigned checksum = digest[0] >> 4;
    sodium_memzero(digest, sizeof digest);
    return checksum;
}

} // namespace

const QStringList &wordList()
{
    return list().words;
}

QString normalize(const QString &word)
{
    return word.trimmed().toLower();
}

QStringList encode(const SyncKey &key)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(key.bytes().constData());
    // 132 bits: the key, then the checksum; each 11-bit group picks a word.
    unsigned char bits[SyncKey::length + 1];
    std::copy(bytes, bytes + SyncKey::length, bits);
    // The 4 checksum bits go into the upper half of the 17th byte, as bits 128 to 131, directly
    // behind the key.
    bits[SyncKey::length] = static_cast<unsigned char>(checksumOf(bytes) << 4);

    const QStringList &words = list().words;
    QStringList phrase;
    phrase.reserve(wordCount);
    for (int group = 0; group < wordCount; ++group) {
        int index = 0;
        // Bits are numbered from the top of byte 0. The last group covers bits 121 to 131, so the
        // twelfth word holds 7 key bits and the 4 checksum bits.
        for (int bit = group * 11; bit < group * 11 + 11; ++bit)
            index = (index << 1) | ((bits[bit / 8] >> (7 - bit % 8)) & 1);
        phrase.append(words[index]);
    }
    sodium_memzero(bits, sizeof bits);
    return phrase;
}

std::variant<SyncKey, RecoveryPhraseProblem> read(const QStringList &words)
{
    QStringList given;
    for (const QString &word : words) {
        QString normalized = normalize(word);
        if (!normalized.isEmpty())
            given.append(std::move(normalized));
    }
    // The count is checked before the words, and the words before the checksum. This test also
    // keeps given[group] below in range.
    if (given.size() != wordCount)
        return RecoveryPhraseProblem{RecoveryPhraseError::wrongWordCount, -1, int(given.size())};

    const QHash<QString, int> &indexOf = list().indexOf;
    unsigned char bits[SyncKey::length + 1] = {};
    for (int group = 0; group < wordCount; ++group) {
        const auto found = indexOf.constFind(given[group]);
        if (found == indexOf.constEnd()) {
            sodium_memzero(bits, sizeof bits);
            return RecoveryPhraseProblem{RecoveryPhraseError::unknownWord, group, wordCount};
        }
        // Writes the position highest bit first; only ones are set, so the buffer must start
        // zeroed. Position 1024 in group 1 sets just bit 11: byte 1, mask 1 << 4.
        for (int i = 0; i < 11; ++i) {
            const int bit = group * 11 + i;
            if ((*found >> (10 - i)) & 1)
                bits[bit / 8] |= static_cast<unsigned char>(1 << (7 - bit % 8));
        }
    }
    const unsigned checksum = bits[SyncKey::length] >> 4;
    // checksumOf reads only the first 16 bytes, so the checksum bits in the 17th do not enter
    // their own check.
    if (checksum != checksumOf(bits)) {
        sodium_memzero(bits, sizeof bits);
        return RecoveryPhraseProblem{RecoveryPhraseError::badChecksum, -1, wordCount};
    }
    QByteArray keyBytes(reinterpret_cast<const char *>(bits), SyncKey::length);
    sodium_memzero(bits, sizeof bits);
    SyncKey key(keyBytes);
    wipeBytes(keyBytes);
    return key;
}

std::optional<SyncKey> decode(const QStringList &words)
{
    auto result = read(words);
    if (auto *key = std::get_if<SyncKey>(&result))
        return std::move(*key);
    return std::nullopt;
}

QStringList split(const QString &text)
{
    // Digits and punctuation separate words too: "Able-2 about" gives "able" and "about".
    static const QRegularExpression separators(QStringLiteral("[^a-z]+"));
    return text.toLower().split(separators, Qt::SkipEmptyParts);
}

QStringList suggestions(const QString &prefix)
{
    const QString normalized = normalize(prefix);
    QStringList matches;
    // Every string starts with the empty string, so without this test the whole list would match.
    if (normalized.isEmpty())
        return matches;
    for (const QString &word : list().words)
        if (word.startsWith(normalized))
            matches.append(word);
    return matches;
}

} // namespace korvel::RecoveryPhrase
