// Throughput of record and cover encryption against raw libsodium on the
// same bytes. Run by hand: build/bench/bench_crypto
#include "core/crypto/sync_cipher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sodium.h>
#include <vector>

using namespace korvel;
using Clock = std::chrono::steady_clock;

namespace {

QJsonObject typicalTitle()
{
    QString note;
    while (note.size() < 300)
        note += QStringLiteral("Watched with friends, the second half drags a little. ");
    note.truncate(300);
    QString overview;
    while (overview.size() < 500)
        overview += QStringLiteral("A retired cartographer returns to the island of her childhood, where a map she drew decades ago ");
    overview.truncate(500);
    return QJsonObject{
        {"id", "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
        {"type", "tv"},
        {"title", u"The Cartographer’s Island"_qs},
        {"originalTitle", "L'île du cartographe"},
        {"year", 2021},
        {"status", "watching"},
        {"addedAt", "2024-03-18T20:41:07.123Z"},
        {"updatedAt", "2024-05-02T08:15:44.908512Z"},
        {"watchedAt", QJsonValue::Null},
        {"progress", QJsonObject{{"season", 2}, {"episode", 7}}},
        {"rating", 4},
        {"note", note},
        {"overview", overview},
        {"externalIds", QJsonObject{{"tmdb", 84958}, {"tvdb", 362392}}},
        {"source", "tmdb"},
    };
}

// Runs `body` for about `seconds` and gives calls per second.
template <class F>
double perSecondOnce(F &&body, double seconds)
{
    long long calls = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto now = start;
    while (now < end) {
        for (int i = 0; i < 256; ++i)
            body();
        calls += 256;
        now = Clock::now();
    }
    return calls / std::chrono::duration<double>(now - start).count();
}

// The best of several short runs, so a busy machine disturbs less.
template <class F>
double perSecond(F &&body)
{
    double best = 0;
    for (int round = 0; round < 5; ++round)
        best = std::max(best, perSecondOnce(body, 0.3));
    return best;
}

template <class F>
double medianMs(F &&body, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

size_t sink = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (sodium_init() < 0)
        return 1;

    const SyncKey key = SyncKey::generate();
    const SyncCipher cipher = SyncCipher::forKey(key);
    const QString collection = QStringLiteral("media_items");
    const QJsonObject title = typicalTitle();
    const QString id = title.value("id").toString();
    const QByteArray plaintext = QJsonDocument(title).toJson(QJsonDocument::Compact);
    const QByteArray ad = recordAssociatedData(collection, id);
    const SecretKey dataKey = key.dataKey();

    // Record path: JSON text, seal, base64url, and back.
    const QString record = cipher.encryptRecord(collection, id, title);
    if (cipher.decryptRecord(collection, id, record) != title)
        return 2;
    const double encryptRate = perSecond([&] { sink += cipher.encryptRecord(collection, id, title).size(); });
    const double decryptRate = perSecond([&] { sink += cipher.decryptRecord(collection, id, record).size(); });
    const double roundRate = perSecond([&] {
        sink += cipher.decryptRecord(collection, id, cipher.encryptRecord(collection, id, title)).size();
    });

    // Raw libsodium on the same plaintext bytes and associated data.
    std::vector<unsigned char> box(plaintext.size() + 40);
    std::vector<unsigned char> opened(plaintext.size());
    const auto *m = reinterpret_cast<const unsigned char *>(plaintext.constData());
    const auto *a = reinterpret_cast<const unsigned char *>(ad.constData());
    const auto rawSeal = [&] {
        unsigned long long n = 0;
        randombytes_buf(box.data(), 24);
        crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + 24, &n, m, plaintext.size(), a,
                                                   ad.size(), nullptr, box.data(), dataKey.data());
        sink += n;
    };
    const auto rawOpen = [&] {
        unsigned long long n = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(opened.data(), &n, nullptr, box.data() + 24,
                                                       box.size() - 24, a, ad.size(), box.data(),
                                                       dataKey.data())
            != 0)
            std::abort();
        sink += n;
    };
    rawSeal();
    const double rawSealRate = perSecond(rawSeal);
    const double rawOpenRate = perSecond(rawOpen);
    const double rawRoundRate = perSecond([&] { rawSeal(); rawOpen(); });

    std::printf("typical title record: %lld bytes of JSON, %lld characters encrypted\n",
                static_cast<long long>(plaintext.size()), static_cast<long long>(record.size()));
    std::printf("encryptRecord            %10.0f /s   raw seal %10.0f /s   ratio %.2fx\n",
                encryptRate, rawSealRate, rawSealRate / encryptRate);
    std::printf("decryptRecord            %10.0f /s   raw open %10.0f /s   ratio %.2fx\n",
                decryptRate, rawOpenRate, rawOpenRate / decryptRate);
    std::printf("encrypt + decrypt        %10.0f /s   raw both %10.0f /s   ratio %.2fx\n",
                roundRate, rawRoundRate, rawRoundRate / roundRate);

    // A 2 MB cover, encrypted whole in memory.
    QByteArray cover(2 * 1024 * 1024, Qt::Uninitialized);
    randombytes_buf(cover.data(), size_t(cover.size()));
    QByteArray blob;
    const double blobEncryptMs = medianMs([&] { blob = cipher.encryptBlob(cover); }, 50);
    const double blobDecryptMs = medianMs([&] { sink += cipher.decryptBlob(blob).size(); }, 50);
    std::printf("2 MB cover               encryptBlob %.2f ms   decryptBlob %.2f ms (median of 50)\n",
                blobEncryptMs, blobDecryptMs);
    return sink == 0 ? 3 : 0;
}
