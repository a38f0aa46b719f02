// Throughput of record and cover encryption against raw libsodium on the
// same bytes. Run by hand: build/bench/bench_crypto
//
// Sync records go MediaItem -> ordered JSON text -> sealed record and back
// (MediaItemJson with SyncCipher::encryptRecordJson / decryptRecordJson):
// that path is timed whole, then split into its JSON part and its cipher
// part (AEAD, associated data, base64url, the UTF-8 check). The QJsonObject
// entry points, which no sync path uses, follow for comparison.
#include "core/crypto/sync_cipher.h"
#include "core/json/json_date.h"
#include "features/library/data/media_item_json.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sodium.h>
#include <vector>

using namespace korvel;
using SteadyClock = std::chrono::steady_clock;

namespace {

QJsonObject typicalTitle()
{
    QString note;
    while (note.size() < 300)
        note += QStringLiteral("Watched with friends, the second half drags a little. ");
    // The sentence has 54 characters, so the loop stops at six copies, 324 characters, and the cut
    // leaves exactly 300. The record size thus stays put if the wording changes.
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
    const auto start = SteadyClock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto now = start;
    // The clock is read once per 256 calls, which keeps its cost out of the result. A run can
    // therefore overshoot, but the rate divides by the time really spent: with a body of 1 ms and
    // 0.2 s asked for, one batch takes 0.256 s and gives 256 / 0.256 = 1000 per second.
    while (now < end) {
        for (int i = 0; i < 256; ++i)
            body();
        calls += 256;
        now = SteadyClock::now();
    }
    return calls / std::chrono::duration<double>(now - start).count();
}

// Times every call by itself, which suits bodies that take far longer than reading the clock. It
// needs at least one run; with an even number it gives the upper of the two middle values, so
// index 25 of 50.
template <class F>
double medianMs(F &&body, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = SteadyClock::now();
        body();
        times.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every timed body adds something from its result here, and main's exit code depends on the sum,
// so the optimiser cannot drop the work as unused.
size_t sink = 0;

// The same title as typicalTitle in the model the sync engine encodes.
MediaItem typicalItem()
{
    // Texts and dates are taken from typicalTitle, so both forms carry the same note and overview.
    // The type, year, progress, rating and external ids are written out again below and have to be
    // changed in both places.
    const QJsonObject json = typicalTitle();
    MediaItem item;
    item.id = json.value("id").toString();
    item.type = MediaType::series;
    item.title = json.value("title").toString();
    item.year = 2021;
    item.addedAt = parseIsoDate(json.value("addedAt").toString());
    item.updatedAt = parseIsoDate(json.value("updatedAt").toString());
    item.progress = WatchProgress{2, 7};
    item.rating = 4;
    item.note = json.value("note").toString();
    item.overview = json.value("overview").toString();
    item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("84958"));
    item.externalIds.insert(ExternalSource::tvdb, QStringLiteral("362392"));
    return item;
}

// Raw libsodium sealing and opening `plaintext` with `ad`.
class Raw {
public:
    // The box holds a 24-byte nonce, the ciphertext and a 16-byte tag, hence the extra 40 bytes.
    // Both buffers are sized from the member, not from the parameter, which has been moved from by
    // then; plaintext_ must stay declared above them for this to work.
    Raw(QByteArray plaintext, QByteArray ad, const SecretKey &key)
        : plaintext_(std::move(plaintext))
        , ad_(std::move(ad))
        , key_(key)
        , box_(size_t(plaintext_.size()) + 40)
        , opened_(size_t(plaintext_.size()))
    {
        // Sealing once here gives open() a valid box even if seal() is not called first.
        seal();
    }
    void seal()
    {
        unsigned long long n = 0;
        // Each call draws a new nonce and stores it in front of the ciphertext, so the random
        // bytes are part of the raw sealing time.
        randombytes_buf(box_.data(), 24);
        crypto_aead_xchacha20poly1305_ietf_encrypt(box_.data() + 24, &n, bytes(plaintext_), size_t(plaintext_.size()),
                                                   bytes(ad_), size_t(ad_.size()), nullptr, box_.data(), key_.data());
        sink += n;
    }
    void open()
    {
        unsigned long long n = 0;
        // Opens whatever the latest seal() left in the box, skipping the 24 nonce bytes. A failed
        // tag check ends the program, since a rate measured on failing calls would mean nothing.
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(opened_.data(), &n, nullptr, box_.data() + 24, box_.size() - 24,
                                                       bytes(ad_), size_t(ad_.size()), box_.data(), key_.data())
            != 0)
            std::abort();
        sink += n;
    }
    void both()
    {
        seal();
        open();
    }

private:
    static const unsigned char *bytes(const QByteArray &array)
    {
        return reinterpret_cast<const unsigned char *>(array.constData());
    }
    QByteArray plaintext_;
    QByteArray ad_;
    // Only a reference, so the key passed in must outlive this object.
    const SecretKey &key_;
    std::vector<unsigned char> box_;
    std::vector<unsigned char> opened_;
};

// Calls per second of `ours` and of `raw`, timed in turns so that a change in
// the machine's load meets both alike; the best of nine rounds each.
template <class F, class G>
std::pair<double, double> inTurns(F &&ours, G &&raw)
{
    double bestOurs = 0;
    double bestRaw = 0;
    // A round spends about 0.2 s on each side, so one comparison takes about 3.6 s. Other load can
    // only lower a rate, which is why the highest one is kept.
    for (int round = 0; round < 9; ++round) {
        bestOurs = std::max(bestOurs, perSecondOnce(ours, 0.2));
        bestRaw = std::max(bestRaw, perSecondOnce(raw, 0.2));
    }
    return {bestOurs, bestRaw};
}

// The ratio tells how many times longer our call takes than the raw one: 25,000 per second against
// a raw 50,000 prints 2.00x.
void ratioLine(const char *what, double rate, const char *raw, double rawRate)
{
    std::printf("%-34s %10.0f /s   %-8s %10.0f /s   ratio %.2fx\n", what, rate, raw, rawRate, rawRate / rate);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // libsodium has to be initialised before the key is generated and the raw calls run. It
    // returns 1 when that was already done, so only a negative result is a failure.
    if (sodium_init() < 0)
        return 1;

    const SyncKey key = SyncKey::generate();
    const SyncCipher cipher = SyncCipher::forKey(key);
    // Kept in a local because both Raw objects below hold a reference to it.
    const SecretKey dataKey = key.dataKey();
    const QString collection = QStringLiteral("media_items");

    // The sync engine's path.
    const MediaItem item = typicalItem();
    const QString id = item.id;
    // The raw side authenticates these bytes too, so both sides do the same kind of AEAD work.
    const QByteArray ad = recordAssociatedData(collection, id);
    const QByteArray itemJson = MediaItemJson::encode(item).toCompactJson();
    // Sealed once up front; the receiving measurements open this same record again and again.
    const QString itemRecord = cipher.encryptRecordJson(collection, id, itemJson);
    // Proves that a title survives the round trip before anything is timed. A mismatch exits with
    // 2.
    if (!(MediaItemJson::decode(cipher.decryptRecordJson(collection, id, itemRecord)) == item))
        return 2;
    Raw raw(itemJson, ad, dataKey);
    // Encodes the item afresh on every call, so the JSON work is inside the measured time.
    const auto send = [&] { return cipher.encryptRecordJson(collection, id, MediaItemJson::encode(item).toCompactJson()); };
    const auto receive = [&](const QString &text) {
        return MediaItemJson::decode(cipher.decryptRecordJson(collection, id, text));
    };
    // The three comparisons use the same Raw object: seal() leaves a valid box behind, which the
    // next comparison then opens.
    const auto [outRate, rawSeal] = inTurns([&] { sink += send().size(); }, [&] { raw.seal(); });
    const auto [inRate, rawOpen] = inTurns([&] { sink += receive(itemRecord).title.size(); }, [&] { raw.open(); });
    const auto [bothRate, rawBoth] = inTurns([&] { sink += receive(send()).title.size(); }, [&] { raw.both(); });
    // Its parts: the cipher alone on ready bytes, and the JSON work alone.
    const auto [sealRate, rawSeal2] = inTurns([&] { sink += cipher.encryptRecordJson(collection, id, itemJson).size(); },
                                              [&] { raw.seal(); });
    // decryptRecordJson less the parse it ends with.
    const auto [openParseRate, plainParseRate] =
        inTurns([&] { sink += cipher.decryptRecordJson(collection, id, itemRecord).members()->size(); },
                [&] { sink += OrderedJson::parse(itemJson).members()->size(); });
    // Rates cannot be subtracted, times per call can. With 20,000 per second for opening and
    // parsing (50 µs) and 50,000 for parsing alone (20 µs), 30 µs remain, or about 33,333 per
    // second. This holds only while the combined call is the slower of the two.
    const double openRate = 1.0 / (1.0 / openParseRate - 1.0 / plainParseRate);
    // Here inTurns compares no raw calls: its two sides are writing and reading the JSON.
    const auto [writeRate, parseRate] =
        inTurns([&] { sink += MediaItemJson::encode(item).toCompactJson().size(); },
                [&] { sink += MediaItemJson::decode(OrderedJson::parse(itemJson)).title.size(); });

    std::printf("title record as sync sends it: %lld bytes of JSON, %lld characters encrypted\n",
                static_cast<long long>(itemJson.size()), static_cast<long long>(itemRecord.size()));
    ratioLine("MediaItem -> record", outRate, "raw seal", rawSeal);
    ratioLine("record -> MediaItem", inRate, "raw open", rawOpen);
    ratioLine("both ways", bothRate, "raw both", rawBoth);
    std::printf("  JSON part: encode + write %.0f /s, parse + decode %.0f /s (parse alone %.0f /s)\n", writeRate,
                parseRate, plainParseRate);
    std::printf("  cipher part (AEAD, associated data, base64url, UTF-8 check):\n");
    ratioLine("  encryptRecordJson", sealRate, "raw seal", rawSeal2);
    ratioLine("  decryptRecordJson less parse", openRate, "raw open", rawOpen);
    // Times add up, rates do not: sealing and opening at 40,000 per second each make 20,000 round
    // trips per second.
    ratioLine("  cipher both ways", 1.0 / (1.0 / sealRate + 1.0 / openRate), "raw both", rawBoth);

    // The QJsonObject entry points: QJsonDocument text, seal, base64url, and back.
    const QJsonObject title = typicalTitle();
    // The raw side needs the text that Qt writes, since its length differs from the text of the
    // sync path.
    const QByteArray plaintext = QJsonDocument(title).toJson(QJsonDocument::Compact);
    const QString record = cipher.encryptRecord(collection, id, title);
    // The same check as for the sync path, again before any timing and with exit code 2.
    if (cipher.decryptRecord(collection, id, record) != title)
        return 2;
    Raw rawQt(plaintext, ad, dataKey);
    const auto [encryptRate, rawQtSeal] =
        inTurns([&] { sink += cipher.encryptRecord(collection, id, title).size(); }, [&] { rawQt.seal(); });
    const auto [decryptRate, rawQtOpen] =
        inTurns([&] { sink += cipher.decryptRecord(collection, id, record).size(); }, [&] { rawQt.open(); });
    const auto [roundRate, rawQtBoth] = inTurns(
        [&] { sink += cipher.decryptRecord(collection, id, cipher.encryptRecord(collection, id, title)).size(); },
        [&] { rawQt.both(); });
    std::printf("QJsonObject entry points (no sync path uses them): %lld bytes of JSON\n",
                static_cast<long long>(plaintext.size()));
    ratioLine("encryptRecord(QJsonObject)", encryptRate, "raw seal", rawQtSeal);
    ratioLine("decryptRecord -> QJsonObject", decryptRate, "raw open", rawQtOpen);
    ratioLine("both ways", roundRate, "raw both", rawQtBoth);

    // A 2 MB cover, encrypted whole in memory.
    QByteArray cover(2 * 1024 * 1024, Qt::Uninitialized);
    // Fills the buffer, which was allocated without initial contents.
    randombytes_buf(cover.data(), size_t(cover.size()));
    QByteArray blob;
    // Each run overwrites the blob, and the last one is what the decryption below opens, so the
    // two measurements must stay in this order.
    const double blobEncryptMs = medianMs([&] { blob = cipher.encryptBlob(cover); }, 50);
    const double blobDecryptMs = medianMs([&] { sink += cipher.decryptBlob(blob).size(); }, 50);
    std::printf("2 MB cover               encryptBlob %.2f ms   decryptBlob %.2f ms (median of 50)\n",
                blobEncryptMs, blobDecryptMs);
    // Reading the sum here is what keeps the timed results in use; 3 would mean that no measured
    // call produced anything.
    return sink == 0 ? 3 : 0;
}
