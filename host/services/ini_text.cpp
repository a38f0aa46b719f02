/*
 * Writes a map of settings as the text of an ini file in the form QSettings reads back. iniText()
 * groups the entries by the first part of their key and writes a header for each group. Each value
 * then passes through two stages: valueText() turns its type into text, such as "@Size(4 3)", and
 * appendString() escapes and quotes that text for the file. The order matters, since the second
 * stage looks at the prefix the first one wrote.
 */
#include "services/ini_text.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

namespace korvel {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

// Tells whether a character would be read as part of a hex escape standing just before it.
bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A key as the ini reader unescapes it: plain characters stay, "/" inside a
// group's key is "\", everything else "%XX" or "%UXXXX".
void appendKey(QByteArray &out, QStringView key)
{
    for (const QChar character : key) {
        const char16_t c = character.unicode();
        // Under the group "ui", the key "list/width" is written as "list\width".
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                   || c == '.') {
            out += char(c);
        } else if (c <= 0xff) {
            // Two digits, high one first: a space is 0x20, so 32 / 16 = 2 and 32 % 16 = 0 give
            // "%20".
            out += '%';
            out += hexDigits[c / 16];
            out += hexDigits[c % 16];
        } else {
            out += "%U";
            // Four digits, from the highest: the euro sign, U+20AC, becomes "%U20AC". A character
            // beyond 16 bits is written as its two surrogates, one after the other.
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hexDigits[(c >> shift) & 0xf];
        }
    }
}

// One value's text, quoted where commas, semicolons, "=" or outer blanks
// would change what is read; control characters, quotes and backslashes
// escaped; the rest as UTF-8.
void appendString(QByteArray &out, const QString &text)
{
    // The serialised forms are bytes in a Latin-1 string, written as bytes.
    const bool bytes = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
        || text.startsWith(QLatin1String("@DateTime("));
    // `out` already holds everything before this value, so the quoting below needs to know where
    // the value begins.
    const qsizetype start = out.size();
    bool quote = false;
    bool escapeNextIfHex = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        // The reader takes as many hex digits as follow an escape. Character 1 followed by "a" is
        // therefore written "\x1\x61"; "\x1a" would be read as one character. The flag stays set,
        // so a whole run of hex digits is escaped.
        if (escapeNextIfHex && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uint(c), 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            // In the serialised forms a byte such as 0xe9 becomes "\xe9"; in ordinary text the
            // same character is written as UTF-8.
            if (c <= 0x1f || (c >= 0x7f && bytes)) {
                out += "\\x" + QByteArray::number(uint(c), 16);
                escapeNextIfHex = true;
            } else if (c < 0x80) {
                out += char(c);
            } else {
                // The run of characters beyond ASCII at once, so that a
                // surrogate pair stays one character.
                qsizetype end = i + 1;
                while (end < text.size() && text.at(end).unicode() >= 0x80)
                    ++end;
                out += QStringView(text).sliced(i, end - i).toUtf8();
                // The loop's own ++i then lands on the first character after the run.
                i = end - 1;
            }
        }
    }
    // Empty text is left without quotes, and the size check keeps at() off an empty range. Blanks
    // in the middle need no quotes.
    if (quote || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A value in QSettings' own text forms.
QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        // Latin-1 maps each byte to the character of the same number, so no byte is lost on the
        // way through QString.
        return QLatin1String("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QLatin1String("@String(") + text + u')';
        // A leading "@" marks a typed form, so plain text has it doubled: "@home" is stored as
        // "@@home".
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect rect = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", rect.x(), rect.y(), rect.width(), rect.height());
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        return QString::asprintf("@Size(%d %d)", size.width(), size.height());
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        return QString::asprintf("@Point(%d %d)", point.x(), point.y());
    }
    default: {
        QByteArray bytes;
        {
            QDataStream stream(&bytes, QIODevice::WriteOnly);
            // The reader decodes "@Variant" data with this stream version; a newer one could lay
            // out the bytes differently.
            stream.setVersion(QDataStream::Qt_4_0);
            stream << value;
        }
        return QLatin1String("@Variant(") + QLatin1String(bytes) + u')';
    }
    }
}

void appendValue(QByteArray &out, const QVariant &value)
{
    // Only string lists are written as several values; a list of another type goes through the
    // "@Variant" form.
    if (value.metaType().id() != QMetaType::QStringList) {
        appendString(out, valueText(value));
        return;
    }
    const QStringList list = value.toStringList();
    // An empty list reads back from "@Invalid()" as an empty list.
    if (list.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        // This comma stays outside any quotes and separates, while one inside an element gets that
        // element quoted: "a,b" and "c" become "a,b", c with the quotes around the first.
        if (i > 0)
            out += ", ";
        appendString(out, valueText(list.at(i)));
    }
}

} // namespace

QByteArray iniText(const QMap<QString, QVariant> &entries)
{
    // Group by the part before the first "/"; keys without one go first,
    // under [General].
    QMap<QString, QList<QMap<QString, QVariant>::const_iterator>> groups;
    // The groups hold iterators into `entries`, which stay valid because the map is not changed
    // here.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        groups[slash < 0 ? QString() : it.key().left(slash)].append(it);
    }
    QByteArray out;
    bool first = true;
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        if (!first)
            out += '\n';
        first = false;
        // A group that is really called "general", in any case, is written [%General], because
        // [General] already stands for keys without a group.
        QByteArray header;
        appendKey(header, group.key());
        if (header.isEmpty())
            out += "[General]";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            out += "[%General]";
        else
            out += '[' + header + ']';
        out += '\n';
        // Drops the group and its slash: for "ui/size" that is 2 + 1 = 3 characters, leaving
        // "size".
        const qsizetype skip = group.key().isEmpty() ? 0 : group.key().size() + 1;
        for (const auto &entry : group.value()) {
            appendKey(out, QStringView(entry.key()).sliced(skip));
            out += '=';
            appendValue(out, entry.value());
            out += '\n';
        }
    }
    return out;
}

} // namespace korvel
