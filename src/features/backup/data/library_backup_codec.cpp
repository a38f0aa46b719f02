/*
 * Converts a library to and from its JSON backup file without holding a parsed tree of the whole
 * file. Writing assembles the outer object by hand as text and encodes one title at a time into a
 * buffer, which is passed to the sink whenever it grows large enough; the constructor, the title
 * calls and the closing call must run in that order. Reading first maps the text into spans,
 * checks format and version, then parses title by title, leaving unescaped inline covers as views
 * into the input.
 */
#include "features/backup/data/library_backup_codec.h"

#include "core/json/json_date.h"
#include "core/json/ordered_json.h"
#include "features/library/data/media_item_json.h"
#include "features/lists/data/media_list_json.h"

#include <cstring>

namespace korvel {

namespace {

// The Writer spells the outer levels out by hand with the same step, two spaces for keys and four
// for array elements, so a change here has to be made there too.
constexpr int indent = 2;

// A data: URI whose text can be taken from the file as it stands: a JSON
// string without escapes (the span includes its quotes).
bool isPlainDataUri(QByteArrayView quoted)
{
    // The shortest match is "data:" with both quotes, 7 bytes, which also keeps the slice below in
    // range.
    if (quoted.size() < 7 || !quoted.startsWith("\"data:"))
        return false;
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    // A backslash means the string needs unescaping, so it is left to the JSON parser.
    return std::memchr(inner.data(), '\\', size_t(inner.size())) == nullptr && inner.contains(',');
}

// The title JSON with the cover's place (after "year", else after "title")
// taken by `cover`.
OrderedJson withCover(const OrderedJson &encoded, OrderedJson cover)
{
    OrderedJson::Object members = *encoded.members();
    // With neither key present this stays at the beginning and the cover becomes the first member.
    auto at = members.begin();
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->key == u"title" || it->key == u"year")
            at = it + 1;
    }
    members.insert(at, OrderedJson::Member{QStringLiteral("cover"), std::move(cover)});
    return OrderedJson::object(std::move(members));
}

BackupTitle readTitle(QByteArrayView text, const JsonSpan &element)
{
    if (element.kind != JsonSpan::Kind::object)
        throw BackupException(BackupError::corrupted);
    OrderedJson object = OrderedJson::object();
    QByteArrayView plainCover;
    for (const JsonSpan::Member &member : element.members) {
        const QByteArrayView raw = member.value.in(text);
        if (member.key == u"cover") {
            // A later "cover" wins, as in every JSON object.
            plainCover = {};
            if (isPlainDataUri(raw)) {
                plainCover = raw.sliced(1, raw.size() - 2);
                // The key gets an empty value, so the picture's text never passes through the
                // parser or the title decoder.
                object.insert(member.key, OrderedJson());
                continue;
            }
        }
        object.insert(member.key, OrderedJson::parse(raw));
    }
    BackupTitle title{MediaItemJson::decode(object), {}};
    if (!plainCover.isEmpty()) {
        // Wraps the bytes without copying them, so this title is valid only while the text it was
        // read from exists.
        title.embeddedCover = QByteArray::fromRawData(plainCover.data(), plainCover.size());
    } else if (title.item.cover && title.item.cover->scheme() == u"data") {
        // Reached when the URI had escapes, such as "data:image\/png;base64,...": it went through
        // the parser, so this is a copy of its own and not a view.
        title.embeddedCover = title.item.cover->toEncoded();
        title.item.cover.reset();
    }
    return title;
}

} // namespace

// Leaves the "items" array open for the titles. Even this opening part stays in the buffer until a
// flush.
LibraryBackupCodec::Writer::Writer(Instant exportedAt, std::shared_ptr<BackupSink> sink)
    : sink_(std::move(sink))
{
    out_ += "{\n  ";
    appendJsonString(out_, u"format");
    out_ += ": ";
    appendJsonString(out_, format());
    out_ += ",\n  ";
    appendJsonString(out_, u"version");
    out_ += ": " + QByteArray::number(version) + ",\n  ";
    appendJsonString(out_, u"exportedAt");
    out_ += ": ";
    appendJsonString(out_, encodeJsonDate(exportedAt));
    out_ += ",\n  ";
    appendJsonString(out_, u"items");
    out_ += ": [";
}

void LibraryBackupCodec::Writer::addItem(const MediaItem &item, const QByteArray *coverBytes, const QString &mediaType)
{
    // The comma goes before every title but the first, so the last one needs no correction when
    // the array is closed.
    out_ += count_ == 0 ? "\n    " : ",\n    ";
    ++count_;
    if (!coverBytes) {
        MediaItemJson::encode(item).appendIndentedJson(out_, indent, 2);
        flush(flushBytes);
        return;
    }
    MediaItem withoutCover = item;
    withoutCover.cover.reset();
    const QString uri = QStringLiteral("data:") + mediaType + QStringLiteral(";base64,")
        + QString::fromLatin1(coverBytes->toBase64());
    withCover(MediaItemJson::encode(withoutCover), uri).appendIndentedJson(out_, indent, 2);
    flush(flushBytes);
}

void LibraryBackupCodec::Writer::flush(qsizetype atLeast)
{
    // Checked only after a whole title, so a write can exceed the threshold: a 5 MB title goes out
    // in one piece. Without a sink the buffer simply grows until the end.
    if (!sink_ || out_.size() < atLeast || out_.isEmpty())
        return;
    sink_->write(out_);
    // The buffer is kept for the next titles.
    out_.resize(0);
}

QByteArray LibraryBackupCodec::Writer::finish(const QList<MediaList> &lists)
{
    // With no titles the bracket closes on the same line, giving "items": [], otherwise on a line
    // of its own.
    out_ += count_ == 0 ? "],\n  " : "\n  ],\n  ";
    appendJsonString(out_, u"lists");
    out_ += ": [";
    bool first = true;
    for (const MediaList &list : lists) {
        out_ += first ? "\n    " : ",\n    ";
        first = false;
        MediaListJson::encode(list).appendIndentedJson(out_, indent, 2);
    }
    out_ += lists.isEmpty() ? "]\n}" : "\n  ]\n}";
    if (!sink_)
        return std::move(out_);
    flush(0);
    // Frees the buffer's memory, which the flush had kept for reuse.
    out_ = QByteArray();
    return {};
}

QByteArray LibraryBackupCodec::encode(const QList<MediaItem> &items, Instant exportedAt, const QList<MediaList> &lists)
{
    Writer writer(exportedAt);
    for (const MediaItem &item : items)
        writer.addItem(item);
    return writer.finish(lists);
}

BackupContents LibraryBackupCodec::read(QByteArrayView text)
{
    // Down to the members of each title: the titles are then read one by
    // one, and pictures are never copied out of the text.
    JsonSpan root;
    try {
        root = JsonSpan::scan(text, 3);
    } catch (const FormatException &) {
        throw BackupException(BackupError::invalidJson);
    }
    if (root.kind != JsonSpan::Kind::object)
        throw BackupException(BackupError::notABackup);
    // Checked before the version, so a foreign file with a high version number is reported as no
    // backup, not as a newer one.
    const JsonSpan *formatSpan = root.find(u"format");
    if (!formatSpan || OrderedJson::parse(formatSpan->in(text)) != OrderedJson(format()))
        throw BackupException(BackupError::notABackup);
    if (const JsonSpan *versionSpan = root.find(u"version")) {
        // With version 2 here, a file saying 3 is refused while 1 and 2 pass; a missing or
        // non-integer version is let through.
        const std::optional<qint64> fileVersion = OrderedJson::parse(versionSpan->in(text)).integer();
        if (fileVersion && *fileVersion > version)
            throw BackupException(BackupError::newerVersion);
    }

    BackupContents contents;
    try {
        const JsonSpan *items = root.find(u"items");
        if (!items || items->kind != JsonSpan::Kind::array)
            throw BackupException(BackupError::corrupted);
        contents.titles.reserve(qsizetype(items->elements.size()));
        for (const JsonSpan &element : items->elements)
            contents.titles.append(readTitle(text, element));

        const JsonSpan *lists = root.find(u"lists");
        // Unlike "items", the lists may be absent or null, and the result then has none.
        if (lists && !(lists->kind == JsonSpan::Kind::scalar && lists->in(text) == "null")) {
            if (lists->kind != JsonSpan::Kind::array)
                throw BackupException(BackupError::corrupted);
            for (const JsonSpan &element : lists->elements) {
                if (element.kind != JsonSpan::Kind::object)
                    throw BackupException(BackupError::corrupted);
                contents.lists.append(MediaListJson::decode(OrderedJson::parse(element.in(text))));
            }
        }
    } catch (const BackupException &) {
        // Passed on as it is, so that the catch-all below does not replace its error code.
        throw;
    } catch (...) {
        // Whatever is wrong inside, the file as a whole is refused.
        throw BackupException(BackupError::corrupted);
    }
    return contents;
}

std::pair<QList<MediaItem>, QList<MediaList>> LibraryBackupCodec::decode(QByteArrayView utf8)
{
    BackupContents contents = read(utf8);
    QList<MediaItem> items;
    items.reserve(contents.titles.size());
    for (BackupTitle &title : contents.titles) {
        // The conversion copies the text, so unlike the result of read, these titles do not depend
        // on the input staying alive.
        if (!title.embeddedCover.isEmpty())
            title.item.cover = QUrl(QString::fromUtf8(title.embeddedCover), QUrl::TolerantMode);
        items.append(std::move(title.item));
    }
    return {std::move(items), std::move(contents.lists)};
}

} // namespace korvel
