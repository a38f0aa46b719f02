/*
 * Checks the rules for reading, writing and sharing links to catalogue titles. A table feeds both
 * readers, ShareLink::parse for a single address and ShareLink::find for free text, and compares
 * the catalogue path they give, with an empty path for a refusal. Further tests build links from
 * catalogue paths, write them as web addresses and read them back on the same base. The last one
 * puts them into the message that is shared for a media item.
 */
#include "features/share/domain/share_link.h"
#include "features/share/presentation/share_media.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace korvel;

namespace {
const QUrl origin(QStringLiteral("https://serve.example"));
// A base with a path of its own: web links then carry it in front of the s segment.
const QUrl withPath(QStringLiteral("https://serve.example/app/"));
} // namespace

// Reading and writing share links: one table for every reader.
class TstShareLink : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows are added through two small helpers that differ in the reader they name, so address and
    // text cases share one set of columns and one check.
    void reads_data()
    {
        QTest::addColumn<QString>("reader"); // "parse" reads an address, "find" a text
        QTest::addColumn<QString>("input");
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("expected"); // catalogue path, or empty for none

        auto parse = [](const char *name, const QString &input, const QUrl &base, const char *expected) {
            QTest::newRow(name) << "parse" << input << base << QString::fromLatin1(expected);
        };
        auto find = [](const char *name, const QString &input, const QUrl &base, const char *expected) {
            QTest::newRow(name) << "find" << input << base << QString::fromLatin1(expected);
        };

        parse("custom scheme", "korvel://share/tv/1399", origin, "tv/1399");
        parse("custom scheme in capitals", "KORVEL://SHARE/tv/1399", origin, "tv/1399");
        parse("film", "korvel://share/movie/603", origin, "movie/603");
        // 4294967295 is 2^32 - 1, the largest value of 32 unsigned bits; the row further down with
        // one more is refused.
        parse("largest id", "korvel://share/movie/4294967295", origin, "movie/4294967295");
        parse("custom query ignored", "korvel://share/tv/1399?from=mail#x", origin, "tv/1399");
        // Scheme and host may be in capitals, the kind may not.
        parse("kind in capitals", "korvel://share/TV/1399", origin, "");
        parse("trailing slash", "korvel://share/tv/1399/", origin, "");
        parse("extra path", "korvel://share/tv/1399/seasons", origin, "");
        parse("other host", "korvel://open/tv/1399", origin, "");
        // Without the two slashes an address has no host, and share becomes part of the path.
        parse("no host", "korvel:share/tv/1399", origin, "");
        parse("person", "korvel://share/person/5", origin, "");
        parse("id zero", "korvel://share/tv/0", origin, "");
        // An id has one spelling, so 01 is refused and not read as 1.
        parse("leading zero", "korvel://share/tv/01", origin, "");
        parse("id beyond 32 bits", "korvel://share/tv/4294967296", origin, "");
        // The largest id has ten digits, so eleven are too many whatever they are.
        parse("eleven digits", "korvel://share/tv/12345678901", origin, "");
        parse("signed id", "korvel://share/tv/+1399", origin, "");
        parse("trailing newline", "korvel://share/tv/1399\n", origin, "");
        // %0A stands for a newline; decoded or not, it must not pass as the end of the id.
        parse("encoded newline", "korvel://share/tv/1399%0A", origin, "");
        // An encoded slash does not separate segments, so there is no kind followed by an id here.
        parse("encoded slash", "korvel://share/tv%2F1399", origin, "");
        // These are digits to Unicode, but an id is made of 0 to 9 alone.
        parse("arabic digits", QString::fromUtf8("korvel://share/tv/١٣٩٩"), origin, "");

        parse("web form", "https://serve.example/s/movie/603", origin, "movie/603");
        parse("web host in capitals", "https://SERVE.EXAMPLE/s/movie/603", origin, "movie/603");
        // 443 is the default port of https, so naming it leaves the origin the same.
        parse("web default port named", "https://serve.example:443/s/movie/603", origin, "movie/603");
        parse("web query and fragment", "https://serve.example/s/movie/603?utm=1#top", origin, "movie/603");
        parse("web over http", "http://serve.example/s/movie/603", origin, "");
        parse("web other port", "https://serve.example:8443/s/movie/603", origin, "");
        parse("web user info", "https://me@serve.example/s/movie/603", origin, "");
        // The host must match as a whole; starting with the right name is not enough.
        parse("web other host", "https://serve.example.evil/s/movie/603", origin, "");
        parse("web extra segment", "https://serve.example/s/movie/603/x", origin, "");
        parse("web trailing slash", "https://serve.example/s/movie/603/", origin, "");
        parse("web without s", "https://serve.example/movie/603", origin, "");
        parse("web kind in capitals", "https://serve.example/s/MOVIE/603", origin, "");
        parse("web under a base path", "https://serve.example/app/s/tv/1399", withPath, "tv/1399");
        parse("web outside the base path", "https://serve.example/s/tv/1399", withPath, "");
        // Unlike the host, the path of the base is compared with its case.
        parse("web other base path", "https://serve.example/App/s/tv/1399", withPath, "");
        parse("web base with port", "http://127.0.0.1:8700/s/tv/5", QUrl("http://127.0.0.1:8700"), "tv/5");
        // A missing port means 80 for http, which differs from the 8700 of the base.
        parse("web base port missing", "http://127.0.0.1/s/tv/5", QUrl("http://127.0.0.1:8700"), "");

        // The bracket before the address and the closing bracket and full stop after it are not
        // part of the link.
        find("sentence with brackets", "Look at this (https://serve.example/s/movie/603).", origin, "movie/603");
        find("quoted", QString::fromUtf8("„korvel://share/tv/1399“"), origin, "tv/1399");
        find("guillemets", QString::fromUtf8("«korvel://share/tv/1399»!"), origin, "tv/1399");
        find("first of two", "korvel://share/tv/1 and korvel://share/tv/2", origin, "tv/1");
        // The id 0 makes the first address unreadable, and the search goes on to the next one
        // instead of giving up.
        find("first readable", "korvel://share/tv/0 then korvel://share/movie/9", origin, "movie/9");
        find("word with a colon", "Note: nothing here", origin, "");
        find("plain text", "glass harbour", origin, "");
        find("across lines", "see\nkorvel://share/tv/7\n", origin, "tv/7");
        find("no-break space", QString::fromUtf8("see\u00a0korvel://share/tv/8"), origin, "tv/8");
        // The address is refused as a whole and not cut back to tv/7.
        find("extra path in text", "korvel://share/tv/7/x", origin, "");
        find("empty", "", origin, "");
    }

    void reads()
    {
        QFETCH(QString, reader);
        QFETCH(QString, input);
        QFETCH(QUrl, base);
        QFETCH(QString, expected);
        const std::optional<ShareLink> link =
            reader == QLatin1String("parse") ? ShareLink::parse(QUrl(input), base) : ShareLink::find(input, base);
        // No link becomes a null string, which compares equal to the empty one in the table.
        QCOMPARE(link ? link->tmdbPath() : QString(), expected);
    }

    void tmdbPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::newRow("tv") << "tv/1399" << true;
        QTest::newRow("movie") << "movie/603" << true;
        QTest::newRow("three parts") << "tv/1399/1" << false;
        QTest::newRow("one part") << "tv" << false;
        QTest::newRow("leading zero") << "tv/01" << false;
        // A path with a newline at its end is refused, a case that a pattern ending in $ could let
        // through.
        QTest::newRow("newline") << "tv/1\n" << false;
    }

    void tmdbPaths()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(ShareLink::fromTmdbPath(path).has_value(), valid);
    }

    // The web form read back on the same base gives the same link.
    void webFormRoundTrips_data()
    {
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("uri");
        QTest::newRow("origin") << origin << "tv/1399" << "https://serve.example/s/tv/1399";
        QTest::newRow("base path") << withPath << "movie/603" << "https://serve.example/app/s/movie/603";
        // The slashes at the end of the base collapse into the single one before s.
        QTest::newRow("base with port") << QUrl("http://127.0.0.1:8700//") << "movie/4294967295"
                                        << "http://127.0.0.1:8700/s/movie/4294967295";
    }

    void webFormRoundTrips()
    {
        QFETCH(QUrl, base);
        QFETCH(QString, path);
        QFETCH(QString, uri);
        // Dereferenced without a check, so each row needs a valid path.
        const ShareLink link = *ShareLink::fromTmdbPath(path);
        QCOMPARE(link.toUri(base).toString(), uri);
        // parse returns an optional, so this also fails when nothing is read.
        QCOMPARE(ShareLink::parse(link.toUri(base), base), link);
        QCOMPARE(link.toString(), QStringLiteral("ShareLink(") + path + ')');
    }

    void shareMessages()
    {
        const AppLocalizations &english = AppLocalizations::forLanguage(u"en");
        MediaItem item;
        item.title = QStringLiteral("Glass Harbour");
        item.year = 1999;
        // Title, year and catalogue path are set, so the message has the year in brackets and ends
        // with the link.
        item.externalIds.insert(ExternalSource::tmdb, QStringLiteral("movie/603"));
        QCOMPARE(ShareMedia::message(english, item, origin),
                 QString::fromUtf8("Check out “Glass Harbour (1999)”: https://serve.example/s/movie/603"));
        // No year and no catalogue id: the message shows the title alone and ends with a full stop
        // in place of a link.
        MediaItem local;
        local.title = QStringLiteral("Our holiday");
        QCOMPARE(ShareMedia::message(english, local, origin), QString::fromUtf8("Check out “Our holiday”."));
        QVERIFY(!ShareLink::forItem(local));
        // A stored id that is no catalogue path is shared without a link.
        local.externalIds.insert(ExternalSource::tmdb, QStringLiteral("person/5"));
        QCOMPARE(ShareMedia::message(english, local, origin), QString::fromUtf8("Check out “Our holiday”."));
    }
};

QTEST_GUILESS_MAIN(TstShareLink)
#include "tst_share_link.moc"
