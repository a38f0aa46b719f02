#pragma once

#include <QByteArrayView>
#include <string_view>

// The fixed labels that separate the keys and associated data of the sync
// protocol. Every device of a chain must use exactly these bytes: changing
// one makes every existing chain unreadable.
namespace korvel::crypto_labels {

// HKDF info of the proof of possession shown to the server.
inline constexpr std::string_view authentication = "korvel-auth-v1";
// HKDF info of the key that encrypts records and covers.
inline constexpr std::string_view data = "korvel-data-v1";
// First part of every record's associated data (followed by a NUL byte).
inline constexpr std::string_view record = "korvel-record-v1";
// The whole associated data of every cover blob.
inline constexpr std::string_view blob = "korvel-blob-v1";
// HKDF info of the pairing id, of the pairing key, and the associated data
// of the sealed chain key handed over during pairing.
inline constexpr std::string_view pairingId = "korvel-pair-id";
inline constexpr std::string_view pairingKey = "korvel-pair-key";
inline constexpr std::string_view pairing = "korvel-pairing";

static_assert(authentication.size() == 14);
static_assert(data.size() == 14);
static_assert(record.size() == 16);
static_assert(blob.size() == 14);
static_assert(pairingId.size() == 14);
static_assert(pairingKey.size() == 15);
static_assert(pairing.size() == 14);

inline constexpr std::string_view all[] = {
    authentication, data, record, blob, pairingId, pairingKey, pairing,
};

constexpr bool allDistinct()
{
    for (std::size_t i = 0; i < std::size(all); ++i)
        for (std::size_t j = i + 1; j < std::size(all); ++j)
            if (all[i] == all[j])
                return false;
    return true;
}
static_assert(allDistinct());

inline QByteArrayView bytes(std::string_view label)
{
    return QByteArrayView(label.data(), qsizetype(label.size()));
}

} // namespace korvel::crypto_labels
