#include "core/text/graphemes.h"

#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

namespace korvel {

namespace {
template <class F>
void forEachCluster(const QString &text, F &&visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (!visit(start, end))
            return;
        start = end;
    }
}

bool isEmojiCodePoint(char32_t c)
{
    return c == 0x20E3 || u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC)
           || u_hasBinaryProperty(UChar32(c), UCHAR_REGIONAL_INDICATOR);
}
} // namespace

QStringList graphemeClusters(const QString &text)
{
    QStringList clusters;
    forEachCluster(text, [&](qsizetype start, qsizetype end) {
        clusters << text.mid(start, end - start);
        return true;
    });
    return clusters;
}

qsizetype graphemeCount(const QString &text)
{
    qsizetype count = 0;
    forEachCluster(text, [&](qsizetype, qsizetype) {
        ++count;
        return true;
    });
    return count;
}

QString truncateGraphemes(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    // Every cluster is at least one code unit long.
    if (text.size() <= count)
        return text;
    // Boundaries depend only on the characters around them, so a prefix that
    // holds `count` whole clusters before its end cuts where the whole text
    // would; a text of a million characters is not scanned to its end.
    const qsizetype window = count * 8 + 16;
    const bool prefixed = text.size() > window;
    const QString scanned = prefixed ? text.left(window) : text;
    qsizetype seen = 0;
    qsizetype cut = -1;
    forEachCluster(scanned, [&](qsizetype, qsizetype end) {
        if (++seen == count) {
            cut = end;
            return false;
        }
        return true;
    });
    if (cut >= 0 && (!prefixed || cut < scanned.size()))
        return text.left(cut);
    if (!prefixed)
        return text;
    // Clusters of more than eight code units each: the whole text then.
    seen = 0;
    cut = text.size();
    forEachCluster(text, [&](qsizetype, qsizetype end) {
        if (++seen == count) {
            cut = end;
            return false;
        }
        return true;
    });
    return text.left(cut);
}

QString shownText(const QString &text, qsizetype count)
{
    // Every cluster is at least one code unit long.
    if (text.size() <= count)
        return text;
    QString shown = truncateGraphemes(text, count);
    if (shown.size() >= text.size())
        return shown;
    // The cut goes after the last whole word, at a blank, when one is near;
    // a word longer than that (an address) and text without blanks are cut
    // where the room ends.
    constexpr qsizetype near = 40;
    if (!text.at(shown.size()).isSpace()) {
        const qsizetype from = std::max<qsizetype>(0, shown.size() - near);
        for (qsizetype at = shown.size(); at > from; --at) {
            if (shown.at(at - 1).isSpace()) {
                shown.truncate(at - 1);
                break;
            }
        }
    }
    while (!shown.isEmpty() && shown.back().isSpace())
        shown.chop(1);
    return shown + QChar(0x2026);
}

std::optional<QString> lastEmoji(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QStringList clusters = graphemeClusters(text);
    for (auto it = clusters.crbegin(); it != clusters.crend(); ++it) {
        for (char32_t c : it->toUcs4()) {
            if (isEmojiCodePoint(c))
                return *it;
        }
    }
    return std::nullopt;
}

} // namespace korvel
