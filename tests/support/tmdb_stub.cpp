/*
 * Serves a made-up film and series catalogue over local HTTP in the shape of the TMDB API, and can
 * misbehave on request. The constructor turns the catalogue into details records; start() then
 * opens the port that baseUrl() reports. A request is logged, checked against the list of faults
 * and, if none matches, answered by route(); deliver() then acts on the result, at once or after a
 * delay. A mutex lets the log be read while requests arrive, whereas the faults and details are
 * used without it and are to be changed on the server's thread.
 */
#include "support/tmdb_stub.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace korvel::test {

namespace {

// A missing poster path becomes null, while missing dates and descriptions in the records below
// stay empty strings, so a reader meets both forms of absence.
QJsonValue nullable(const char *text)
{
    return text ? QJsonValue(QString::fromUtf8(text)) : QJsonValue(QJsonValue::Null);
}

// The backdrop follows the poster: a film without a poster has neither path.
QJsonObject movie(int id, const char *title, const char *date, const char *poster, const char *overview,
                  double popularity = 10.0)
{
    return QJsonObject{
        {"adult", false},
        {"backdrop_path", nullable(poster ? "/backdrop.jpg" : nullptr)},
        {"id", id},
        {"title", QString::fromUtf8(title)},
        {"original_language", "en"},
        {"original_title", QString::fromUtf8(title)},
        {"overview", QString::fromUtf8(overview)},
        {"poster_path", nullable(poster)},
        {"media_type", "movie"},
        {"genre_ids", QJsonArray{18, 9648}},
        {"popularity", popularity},
        {"release_date", QString::fromUtf8(date)},
        {"video", false},
        {"vote_average", 7.25},
        {"vote_count", 1204},
    };
}

// A series has "name" and "first_air_date" where a film has "title" and "release_date"; titleOf()
// and detailsRecord() tell the two apart by the missing "title".
QJsonObject series(int id, const char *name, const char *date, const char *poster, const char *overview,
                   double popularity = 10.0)
{
    return QJsonObject{
        {"adult", false},
        {"backdrop_path", QJsonValue(QJsonValue::Null)},
        {"id", id},
        {"name", QString::fromUtf8(name)},
        {"original_language", "en"},
        {"original_name", QString::fromUtf8(name)},
        {"overview", QString::fromUtf8(overview)},
        {"poster_path", nullable(poster)},
        {"media_type", "tv"},
        {"genre_ids", QJsonArray{10765}},
        {"popularity", popularity},
        {"first_air_date", QString::fromUtf8(date)},
        {"vote_average", 8.0},
        {"vote_count", 311},
        {"origin_country", QJsonArray{"GB"}},
    };
}

QJsonObject person(int id, const char *name, const QJsonArray &knownFor = {})
{
    return QJsonObject{
        {"adult", false},
        {"gender", 2},
        {"id", id},
        {"known_for_department", "Acting"},
        {"name", QString::fromUtf8(name)},
        {"original_name", QString::fromUtf8(name)},
        {"media_type", "person"},
        {"popularity", 3.5},
        {"profile_path", QJsonValue(QJsonValue::Null)},
        {"known_for", knownFor},
    };
}

QString titleOf(const QJsonObject &hit)
{
    const QJsonValue title = hit.value(QStringLiteral("title"));
    return title.isString() ? title.toString() : hit.value(QStringLiteral("name")).toString();
}

} // namespace

QByteArray TmdbRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QString TmdbRequest::value(const QString &key) const
{
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

TmdbStub::TmdbStub(QObject *parent)
    : QAbstractHttpServer(parent)
{
    for (const QJsonValue &value : catalogue()) {
        const QJsonObject hit = value.toObject();
        const QString kind = hit.value(QStringLiteral("media_type")).toString();
        // People are skipped, so asking for one's details gives 404. The keys are the paths below
        // /3/, such as "movie/603" and "tv/1399", which route() looks up unchanged.
        if (kind == QLatin1String("movie") || kind == QLatin1String("tv"))
            details_.insert(kind + QLatin1Char('/') + QString::number(hit.value(QStringLiteral("id")).toInteger()),
                            detailsRecord(hit));
    }
}

TmdbStub::~TmdbStub() = default;

bool TmdbStub::start(quint16 port)
{
    // Set before listening, so that no request arrives without a start time to count from. Port 0
    // lets the system choose, and listen() returns the port it got, or 0 on failure.
    startedMs_ = QDateTime::currentMSecsSinceEpoch();
    port_ = listen(QHostAddress::LocalHost, port);
    return port_ != 0;
}

QUrl TmdbStub::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QJsonArray TmdbStub::catalogue()
{
    // Searches match titles by substring: "glass" finds Glass Harbour and Glass Towers, "crown"
    // finds a series and a person, and "harbour" leaves out Quiet Water. Changing a title here
    // changes such results.
    return QJsonArray{
        movie(603, "Glass Harbour", "1999-03-31", "/glassHarbour.jpg",
              "A harbour town keeps a secret that the tide brings back every winter."),
        series(1399, "Northern Crowns", "2011-04-17", "/northernCrowns.jpg",
               "Families fight over a northern throne while the winters grow longer."),
        person(287, "Harbour Crown",
               QJsonArray{movie(603, "Glass Harbour", "1999-03-31", "/glassHarbour.jpg", "")}),
        movie(11, "The Harbour Keeper", "2003-05-02", nullptr, ""),
        series(2316, "Harbour Lights", "", "/harbourLights.jpg",
               "Four friends run a small radio station from the lighthouse of a fishing harbour."),
        movie(550, "Paper Harbour", "1998-10-15", "/paperHarbour.jpg",
              "An origami artist builds a whole city of paper in an abandoned warehouse by the sea."),
        movie(27205, "Under the Harbour", "2010-07-15", "/underHarbour.jpg",
              "A diver discovers a second town below the old harbour, and someone still lives there."),
        person(1245, "Rosa Harbourne"),
        series(66732, "Glass Towers", "2016-07-15", "/glassTowers.jpg",
               "In a city of glass towers, nobody can keep a secret for long."),
        movie(13, "Quiet Water", "1994-06-23", "/quietWater.jpg", "A ferryman who never speaks."),
        series(1668, "Harbour Street", "1994-09-22", nullptr,
               "Six neighbours, one street and the café at the end of it."),
    };
}

QJsonObject TmdbStub::detailsRecord(const QJsonObject &hit)
{
    QJsonObject record = hit;
    record.remove(QStringLiteral("media_type"));
    record.remove(QStringLiteral("genre_ids"));
    record.insert(QStringLiteral("genres"), QJsonArray{QJsonObject{{"id", 18}, {"name", "Drama"}}});
    record.insert(QStringLiteral("homepage"), QString());
    record.insert(QStringLiteral("tagline"), QString());
    record.insert(QStringLiteral("status"), QStringLiteral("Released"));
    // A film hit has a title field, so its presence picks the film fields and anything else is
    // treated as a series. A person passed in would get series fields; the constructor filters
    // them out beforehand.
    if (hit.contains(QStringLiteral("title"))) {
        record.insert(QStringLiteral("runtime"), 118);
        record.insert(QStringLiteral("imdb_id"), QJsonValue(QJsonValue::Null));
        record.insert(QStringLiteral("belongs_to_collection"), QJsonValue(QJsonValue::Null));
    } else {
        record.insert(QStringLiteral("number_of_seasons"), 3);
        record.insert(QStringLiteral("last_air_date"), QStringLiteral("2019-05-19"));
        record.insert(QStringLiteral("next_episode_to_air"), QJsonValue(QJsonValue::Null));
        record.insert(QStringLiteral("seasons"),
                      QJsonArray{QJsonObject{{"air_date", QJsonValue(QJsonValue::Null)},
                                             {"episode_count", 8},
                                             {"id", 3627},
                                             {"name", "Specials"},
                                             {"overview", ""},
                                             {"poster_path", QJsonValue(QJsonValue::Null)},
                                             {"season_number", 0}}});
    }
    return record;
}

QJsonObject TmdbStub::realSearchPage()
{
    // Eleven people, nine titles; six titles or people without a poster path,
    // empty dates and descriptions among the titles.
    QJsonArray results{
        person(17419, "Mara Quill"),
        movie(59436, "Midnight in the Harbour", "2011-05-20", "/midnight.jpg", "A writer walks back in time."),
        person(1245, "Rosa Harbourne"),
        series(46648, "True Harbour", "2014-01-12", "/trueHarbour.jpg", ""),
        person(3894, "Colin Ferris"),
        movie(120, "The Fellowship of the Harbour", "2001-12-18", "/fellowship.jpg",
              "Nine walkers set out from a quiet harbour."),
        person(1327, "Ian Mackellar"),
        movie(76203, "Harbour Days", "", nullptr, ""),
        person(48, "Sean Beaton"),
        series(1400, "Harbour Nothing", "1989-07-05", nullptr, "A show about nothing at the harbour."),
        person(109, "Elijah Woodward"),
        movie(4935, "Howling Harbour", "2004-11-19", "/howling.jpg", "A young hatter and a moving castle."),
        person(1331, "Andy Serkins"),
        person(65, "Ian Holmwood"),
        series(60059, "Better Call the Harbour", "2015-02-08", "/better.jpg", "A lawyer by the docks."),
        person(12, "Hugo Weaverly"),
        movie(1891, "The Harbour Strikes Back", "1980-05-20", nullptr, "The tide turns."),
        person(1333, "Orlando Bloomfield"),
        series(94605, "Harbour Arcane", "", "/arcane.jpg", "Two sisters on opposite sides of a harbour war."),
        person(5530, "Billy Boydell"),
    };
    // The 20 entries above are one page of 57 results: 57 / 20 rounds up to 3 pages.
    return QJsonObject{{"page", 1}, {"results", results}, {"total_pages", 3}, {"total_results", 57}};
}

QJsonObject TmdbStub::posterPage(int count)
{
    QJsonArray results;
    for (int i = 0; i < count; ++i) {
        // Even positions give films and odd ones series: a count of 3 gives film 5000, series 5001
        // and film 5002, titled 1 to 3. The byte arrays have to outlive the calls below, which
        // take bare pointers and copy the text.
        const QByteArray title = "Harbour Title " + QByteArray::number(i + 1);
        const QByteArray poster = "/poster" + QByteArray::number(i + 1) + ".jpg";
        const QByteArray overview = "The description of harbour title " + QByteArray::number(i + 1)
                                    + ", long enough to fill its line in the list and then some more.";
        if (i % 2)
            results.append(series(5000 + i, title.constData(), "2015-02-08", poster.constData(), overview.constData()));
        else
            results.append(movie(5000 + i, title.constData(), "2001-12-18", poster.constData(), overview.constData()));
    }
    return QJsonObject{{"page", 1}, {"results", results}, {"total_pages", 1}, {"total_results", count}};
}

void TmdbStub::addGeneratedTitles(int first, int count, const QSet<int> &withoutOverview)
{
    // A first id of 100 with a count of 3 makes movie/100 to movie/102. An id already present is
    // replaced, and since just details_ changes, a catalogue search does not find these titles.
    for (int id = first; id < first + count; ++id) {
        const QByteArray title = "Generated " + QByteArray::number(id);
        QJsonObject hit = movie(id, title.constData(), "2000-01-01", "/generated.jpg", "");
        QJsonObject record = detailsRecord(hit);
        record.insert(QStringLiteral("overview"), withoutOverview.contains(id)
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(QStringLiteral("Description of %1.").arg(id)));
        details_.insert(QStringLiteral("movie/%1").arg(id), record);
    }
}

void TmdbStub::addFault(TmdbFault fault)
{
    // Faults are tried in the order they were added, so a narrow path has to come before a
    // wildcard that covers it.
    faults_.append(std::move(fault));
}

QList<TmdbRequest> TmdbStub::requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while new requests are logged.
    return requests_;
}

int TmdbStub::count(const QString &pathPrefix) const
{
    std::lock_guard lock(mutex_);
    return int(std::count_if(requests_.begin(), requests_.end(),
                             [&](const TmdbRequest &request) { return request.path.startsWith(pathPrefix); }));
}

void TmdbStub::clearRequests()
{
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::optional<TmdbFault> TmdbStub::takeFault(const QString &path)
{
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        TmdbFault &fault = faults_[i];
        if (!pathMatches(fault.path, path))
            continue;
        // Copied before the count goes down, because removeAt() ends the life of the entry that
        // the reference names. With times at 2 the entry serves two requests and is gone for the
        // third; at 0 or less it stays.
        TmdbFault taken = fault;
        if (fault.times > 0 && --fault.times == 0)
            faults_.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

bool TmdbStub::authorised(const TmdbRequest &request) const
{
    // Either form is enough: the key in the query or the bearer token in the header. Both are
    // compared exactly, including case.
    return request.value(QStringLiteral("api_key")) == apiKey
           || request.header("Authorization") == "Bearer " + bearerToken.toUtf8();
}

bool TmdbStub::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    TmdbRequest recorded;
    recorded.method = request.method() == QHttpServerRequest::Method::Get ? QByteArray("GET") : QByteArray("OTHER");
    // Stored decoded, so faults, counts and details keys are compared with plain text paths.
    recorded.path = QUrl::fromPercentEncoding(request.url().path(QUrl::FullyEncoded).toUtf8());
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.receivedMs = QDateTime::currentMSecsSinceEpoch() - startedMs_;
    const bool isImage = recorded.path.startsWith(QLatin1String("/t/p/"));
    // Logged before a fault is looked for, so a request that is left hanging or cut off still
    // counts. Images enter the log only when recordImages_ is set.
    if (!isImage || recordImages_) {
        std::lock_guard lock(mutex_);
        requests_.append(recorded);
    }
    const std::optional<TmdbFault> fault = takeFault(recorded.path);
    // A matching fault replaces routing altogether, key check included, and its own delay is used
    // in place of delayMs_, not on top of it.
    const Answer answer = fault ? Answer{fault->status, fault->body, fault->contentType} : route(recorded);
    deliver(socket, fault, answer, fault ? fault->delayMs : delayMs_);
    // Returning true tells the server that the socket is taken care of, even when a fault leaves
    // it without an answer.
    return true;
}

void TmdbStub::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    writeAnswer(socket, json(404, QJsonObject{{"success", false}, {"status_code", 34}}));
}

TmdbStub::Answer TmdbStub::route(const TmdbRequest &request)
{
    // The order of these checks matters: pictures are served before the key is asked for, and an
    // unknown path below /3/ gives 401 without a key, not 404.
    if (request.method != "GET")
        return json(405, QJsonObject{{"success", false}});
    if (request.path.startsWith(QLatin1String("/t/p/"))) {
        // Just the last path segment counts, so "/t/p/w342/a.jpg" and "/t/p/w92/a.jpg" give the
        // same picture, sent as PNG whatever the name ends in.
        const QString name = request.path.section(QLatin1Char('/'), -1);
        return Answer{200, image(name), "image/png"};
    }
    if (!request.path.startsWith(QLatin1String("/3/")))
        return json(404, QJsonObject{{"success", false}, {"status_code", 34}});
    if (!authorised(request))
        return json(401, QJsonObject{{"status_code", 7},
                                     {"status_message", "Invalid API key: You must be granted a valid key."},
                                     {"success", false}});
    const QString path = request.path.mid(3);
    if (path == QLatin1String("search/multi")) {
        if (searchAnswer_)
            return Answer{200, *searchAnswer_};
        const QString query = request.value(QStringLiteral("query")).trimmed();
        QJsonArray results;
        // Every title contains the empty string, so without this test a blank query would return
        // the whole catalogue. As it is, it gives no results and 0 pages.
        if (!query.isEmpty()) {
            for (const QJsonValue &value : catalogue()) {
                if (titleOf(value.toObject()).contains(query, Qt::CaseInsensitive))
                    results.append(value);
            }
        }
        return json(200, QJsonObject{{"page", 1},
                                     {"results", results},
                                     {"total_pages", results.isEmpty() ? 0 : 1},
                                     {"total_results", results.size()}});
    }
    const auto found = details_.constFind(path);
    if (found != details_.constEnd())
        return json(200, found.value());
    return json(404, QJsonObject{{"success", false},
                                 {"status_code", 34},
                                 {"status_message", "The resource you requested could not be found."}});
}

TmdbStub::Answer TmdbStub::json(int status, const QJsonObject &object)
{
    return Answer{status, QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

QByteArray TmdbStub::image(const QString &name)
{
    // A poster-shaped picture in a colour of its own per file name.
    const size_t hash = qHash(name);
    QImage picture(80, 120, QImage::Format_RGB32);
    picture.fill(QColor::fromHsl(int(hash % 360), 120, 110));
    QPainter painter(&picture);
    // The two hues come from different parts of the hash: 725 gives 725 % 360 = 5 for the ground
    // and 725 / 360 = 2 for this band.
    painter.fillRect(QRect(0, 80, 80, 40), QColor::fromHsl(int((hash / 360) % 360), 90, 60));
    painter.setPen(Qt::white);
    painter.drawEllipse(QPoint(40, 45), 18, 18);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

void TmdbStub::writeAnswer(QTcpSocket *socket, const Answer &answer, qint64 declaredLength)
{
    writeHttpAnswer(socket, answer.status, answer.body, answer.contentType, {}, declaredLength);
}

void TmdbStub::deliver(QTcpSocket *socket, const std::optional<TmdbFault> &fault, const Answer &answer, int delayMs)
{
    QPointer<QTcpSocket> target(socket);
    // The lambda keeps copies, since the caller's fault and answer are gone by the time a delayed
    // send runs. The socket may be gone by then too, which the guarded pointer shows.
    auto send = [target, fault, answer] {
        if (!target)
            return;
        QTcpSocket *s = target.data();
        if (!fault || fault->kind == TmdbFault::Kind::Answer) {
            writeAnswer(s, answer);
            return;
        }
        switch (fault->kind) {
        case TmdbFault::Kind::Answer:
            break;
        case TmdbFault::Kind::Hang:
            // Nothing is written and the socket stays open, so the client waits until it gives up.
            break;
        case TmdbFault::Kind::Close:
            s->abort();
            break;
        case TmdbFault::Kind::Truncated:
            // A 40-byte body is announced as 140 bytes, so the client sees the connection end 100
            // bytes early.
            writeAnswer(s, answer, answer.body.size() + 100);
            s->flush();
            s->disconnectFromHost();
            break;
        case TmdbFault::Kind::Dribble:
            // The length goes in as an extra header because the body here is empty, and
            // writeHttpAnswer() would otherwise announce 0 bytes.
            writeHttpAnswer(s, answer.status, QByteArray(), answer.contentType,
                            {"Content-Length: " + QByteArray::number(answer.body.size())});
            dribble(s, answer.body, fault->intervalMs);
            break;
        }
    };
    // With the socket as context, a timer still pending is dropped when the socket is destroyed.
    if (delayMs > 0)
        QTimer::singleShot(delayMs, socket, send);
    else
        send();
}

} // namespace korvel::test
