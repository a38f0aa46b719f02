#include "core/json/ordered_json.h"

#include "core/json/json_date.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <cstring>
#include <stdexcept>

namespace korvel {

OrderedJson::OrderedJson(bool value)
    : value_(value)
{
}

OrderedJson::OrderedJson(int value)
    : value_(qint64(value))
{
}

OrderedJson::OrderedJson(qint64 value)
    : value_(value)
{
}

OrderedJson::OrderedJson(double value)
    : value_(value)
{
}

OrderedJson::OrderedJson(const QString &value)
    : value_(value)
{
}

OrderedJson::OrderedJson(QString &&value)
    : value_(std::move(value))
{
}

OrderedJson OrderedJson::object()
{
    OrderedJson json;
    json.value_ = std::make_shared<Object>();
    return json;
}

OrderedJson OrderedJson::array()
{
    OrderedJson json;
    json.value_ = std::make_shared<Array>();
    return json;
}

OrderedJson OrderedJson::object(Object members)
{
    OrderedJson json;
    json.value_ = std::make_shared<Object>(std::move(members));
    return json;
}

OrderedJson OrderedJson::array(Array elements)
{
    OrderedJson json;
    json.value_ = std::make_shared<Array>(std::move(elements));
    return json;
}

bool OrderedJson::isNull() const
{
    return std::holds_alternative<std::monostate>(value_);
}

bool OrderedJson::isObject() const
{
    return std::holds_alternative<std::shared_ptr<Object>>(value_);
}

bool OrderedJson::isArray() const
{
    return std::holds_alternative<std::shared_ptr<Array>>(value_);
}

OrderedJson &OrderedJson::insert(const QString &key, OrderedJson value)
{
    auto *object = std::get_if<std::shared_ptr<Object>>(&value_);
    if (!object)
        throw std::logic_error("OrderedJson::insert on a value that is not an object");
    // Copies share their storage; detach before changing it.
    if (object->use_count() > 1)
        *object = std::make_shared<Object>(**object);
    for (Member &member : **object) {
        if (member.key == key) {
            member.value = std::move(value);
            return *this;
        }
    }
    (*object)->push_back(Member{key, std::move(value)});
    return *this;
}

OrderedJson &OrderedJson::append(OrderedJson value)
{
    auto *array = std::get_if<std::shared_ptr<Array>>(&value_);
    if (!array)
        throw std::logic_error("OrderedJson::append on a value that is not an array");
    if (array->use_count() > 1)
        *array = std::make_shared<Array>(**array);
    (*array)->push_back(std::move(value));
    return *this;
}

const OrderedJson::Object *OrderedJson::members() const
{
    const auto *object = std::get_if<std::shared_ptr<Object>>(&value_);
    return object ? object->get() : nullptr;
}

const OrderedJson::Array *OrderedJson::elements() const
{
    const auto *array = std::get_if<std::shared_ptr<Array>>(&value_);
    return array ? array->get() : nullptr;
}

const OrderedJson *OrderedJson::find(QStringView key) const
{
    if (const Object *object = members()) {
        for (const Member &member : *object) {
            if (member.key == key)
                return &member.value;
        }
    }
    return nullptr;
}

void appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    const char16_t *in = text.utf16();
    const char16_t *const inEnd = in + text.size();
    // One pass that writes as it reads. Room is kept for one byte per code
    // unit still to come and the closing quote, so runs of printable ASCII
    // are stored without a check; any other character makes room for what
    // it writes.
    qsizetype at = out.size();
    out.resize(at + text.size() + 2);
    char *to = out.data();
    to[at++] = '"';
    for (;;) {
        char *dst = to + at;
        const char16_t *src = in;
        // Four code units at a time while all are printable ASCII other
        // than the quote and the backslash.
        constexpr quint64 ones = 0x0001000100010001ULL;
        constexpr quint64 highs = 0x8000800080008000ULL;
        const auto hasUnit = [](quint64 word, char16_t unit) {
            const quint64 x = word ^ (ones * unit);
            return (x - ones) & ~x & highs;
        };
        while (inEnd - src >= 4) {
            quint64 word;
            std::memcpy(&word, src, 8);
            if ((word & 0xff80ff80ff80ff80ULL) || ((word - ones * 0x20) & ~word & highs) || hasUnit(word, '"')
                || hasUnit(word, '\\'))
                break;
            const quint32 packed = quint32((word & 0xff) | ((word >> 8) & 0xff00) | ((word >> 16) & 0xff0000)
                                           | ((word >> 24) & 0xff000000));
            std::memcpy(dst, &packed, 4);
            dst += 4;
            src += 4;
        }
        while (src != inEnd) {
            const char16_t c = *src;
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\')
                break;
            *dst++ = char(c);
            ++src;
        }
        at = dst - to;
        in = src;
        if (in == inEnd)
            break;

        char bytes[6];
        int length = 0;
        const auto escape = [&bytes, &length](char16_t unit) {
            bytes[0] = '\\';
            bytes[1] = 'u';
            bytes[2] = hex[(unit >> 12) & 0xf];
            bytes[3] = hex[(unit >> 8) & 0xf];
            bytes[4] = hex[(unit >> 4) & 0xf];
            bytes[5] = hex[unit & 0xf];
            length = 6;
        };
        const char16_t c = *in++;
        if (c < 0x80) {
            char shortForm = 0;
            switch (c) {
            case '"': shortForm = '"'; break;
            case '\\': shortForm = '\\'; break;
            case '\b': shortForm = 'b'; break;
            case '\f': shortForm = 'f'; break;
            case '\n': shortForm = 'n'; break;
            case '\r': shortForm = 'r'; break;
            case '\t': shortForm = 't'; break;
            }
            if (shortForm) {
                bytes[0] = '\\';
                bytes[1] = shortForm;
                length = 2;
            } else {
                escape(c);
            }
        } else if (QChar::isHighSurrogate(c) && in != inEnd && QChar::isLowSurrogate(*in)) {
            const char32_t code = QChar::surrogateToUcs4(c, *in++);
            bytes[0] = char(0xf0 | (code >> 18));
            bytes[1] = char(0x80 | ((code >> 12) & 0x3f));
            bytes[2] = char(0x80 | ((code >> 6) & 0x3f));
            bytes[3] = char(0x80 | (code & 0x3f));
            length = 4;
        } else if (QChar::isSurrogate(c)) {
            escape(c); // unpaired: cannot be UTF-8, keep it as an escape
        } else if (c < 0x800) {
            bytes[0] = char(0xc0 | (c >> 6));
            bytes[1] = char(0x80 | (c & 0x3f));
            length = 2;
        } else {
            bytes[0] = char(0xe0 | (c >> 12));
            bytes[1] = char(0x80 | ((c >> 6) & 0x3f));
            bytes[2] = char(0x80 | (c & 0x3f));
            length = 3;
        }
        const qsizetype needed = at + length + (inEnd - in) + 1;
        if (needed > out.size()) {
            out.resize(std::max(needed, out.size() + out.size() / 2));
            to = out.data();
        }
        std::memcpy(to + at, bytes, size_t(length));
        at += length;
    }
    Q_ASSERT(at < out.size());
    to[at++] = '"';
    out.truncate(at);
}

void OrderedJson::write(QByteArray &out, int indent, int depth) const
{
    auto newline = [&](int level) {
        if (indent <= 0)
            return;
        out += '\n';
        out.append(qsizetype(indent) * level, ' ');
    };
    if (std::holds_alternative<std::monostate>(value_)) {
        out += "null";
    } else if (const bool *b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (const qint64 *i = std::get_if<qint64>(&value_)) {
        out += QByteArray::number(*i);
    } else if (const double *d = std::get_if<double>(&value_)) {
        if (!std::isfinite(*d))
            out += "null"; // JSON has no infinities
        else
            out += QByteArray::number(*d, 'g', QLocale::FloatingPointShortest);
    } else if (const QString *s = std::get_if<QString>(&value_)) {
        appendJsonString(out, *s);
    } else if (const Array *array = elements()) {
        out += '[';
        bool first = true;
        for (const OrderedJson &element : *array) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            element.write(out, indent, depth + 1);
        }
        if (!array->empty())
            newline(depth);
        out += ']';
    } else if (const Object *object = members()) {
        out += '{';
        bool first = true;
        for (const Member &member : *object) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            appendJsonString(out, member.key);
            out += indent > 0 ? ": " : ":";
            member.value.write(out, indent, depth + 1);
        }
        if (!object->empty())
            newline(depth);
        out += '}';
    }
}

qsizetype OrderedJson::compactSizeHint() const
{
    if (const QString *s = std::get_if<QString>(&value_))
        return s->size() + 2;
    qsizetype size = 2;
    if (const Array *array = elements()) {
        for (const OrderedJson &element : *array)
            size += element.compactSizeHint() + 1;
    } else if (const Object *object = members()) {
        for (const Member &member : *object)
            size += member.key.size() + 4 + member.value.compactSizeHint();
    } else {
        size = 20; // a number, true, false or null
    }
    return size;
}

QByteArray OrderedJson::toCompactJson() const
{
    QByteArray out;
    // Room for the text at once, where it is ASCII: a record grows no more.
    out.reserve(compactSizeHint());
    write(out, 0, 0);
    return out;
}

QByteArray OrderedJson::toIndentedJson(int indent) const
{
    QByteArray out;
    write(out, indent, 0);
    return out;
}

void OrderedJson::appendIndentedJson(QByteArray &out, int indent, int depth) const
{
    write(out, indent, depth);
}

QJsonValue OrderedJson::toJsonValue() const
{
    if (std::holds_alternative<std::monostate>(value_))
        return QJsonValue(QJsonValue::Null);
    if (const bool *b = std::get_if<bool>(&value_))
        return *b;
    if (const qint64 *i = std::get_if<qint64>(&value_))
        return QJsonValue(*i);
    if (const double *d = std::get_if<double>(&value_))
        return *d;
    if (const QString *s = std::get_if<QString>(&value_))
        return *s;
    if (const Array *array = elements()) {
        QJsonArray result;
        for (const OrderedJson &element : *array)
            result.append(element.toJsonValue());
        return result;
    }
    QJsonObject result;
    for (const Member &member : *members())
        result.insert(member.key, member.value.toJsonValue());
    return result;
}

bool operator==(const OrderedJson &a, const OrderedJson &b)
{
    if (a.value_.index() != b.value_.index())
        return false;
    if (const OrderedJson::Array *left = a.elements())
        return *left == *b.elements();
    if (const OrderedJson::Object *left = a.members())
        return *left == *b.members();
    return a.value_ == b.value_;
}

namespace {

// The end of the run of string bytes that need no attention: printable
// ASCII other than the quote and the backslash. Eight bytes at a time, for
// the long texts (inline pictures) of large documents.
const char *plainRunEnd(const char *p, const char *end)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto hasByte = [](quint64 word, unsigned char byte) {
        const quint64 x = word ^ (ones * byte);
        return (x - ones) & ~x & highs;
    };
    while (end - p >= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        // Bytes below 0x20, at or above 0x80, the quote and the backslash.
        const quint64 special = ((word - ones * 0x20) & ~word & highs) | (word & highs) | hasByte(word, '"')
            | hasByte(word, '\\');
        if (special)
            break;
        p += 8;
    }
    while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20
           && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

} // namespace

// A strict recursive-descent reader of RFC 8259 JSON in UTF-8.
class OrderedJsonReader {
public:
    explicit OrderedJsonReader(QByteArrayView text)
        : p_(text.data())
        , end_(text.data() + text.size())
        , begin_(text.data())
    {
    }

    JsonSpan spans(int depth)
    {
        skipSpace();
        JsonSpan span = scanValue(0, depth);
        skipSpace();
        if (p_ != end_)
            fail("unexpected text after the value");
        return span;
    }

    OrderedJson document()
    {
        skipSpace();
        OrderedJson value = parseValue(0);
        skipSpace();
        if (p_ != end_)
            fail("unexpected text after the value");
        return value;
    }

private:
    static constexpr int maxDepth = 512;

    [[noreturn]] void fail(const char *why) const
    {
        throw FormatException(QStringLiteral("Invalid JSON at byte %1: %2").arg(p_ - begin_).arg(QLatin1String(why)));
    }

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    bool consume(const char *word)
    {
        const qsizetype n = qsizetype(qstrlen(word));
        if (end_ - p_ < n || std::memcmp(p_, word, size_t(n)) != 0)
            return false;
        p_ += n;
        return true;
    }

    OrderedJson parseValue(int depth)
    {
        if (p_ == end_)
            fail("unexpected end");
        switch (*p_) {
        case '{': return parseObject(depth + 1);
        case '[': return parseArray(depth + 1);
        case '"': return OrderedJson(parseString());
        case 't':
            if (consume("true"))
                return OrderedJson(true);
            break;
        case 'f':
            if (consume("false"))
                return OrderedJson(false);
            break;
        case 'n':
            if (consume("null"))
                return OrderedJson();
            break;
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9'))
                return parseNumber();
        }
        fail("unexpected character");
    }

    // Checks one value like parseValue without building it; records inner
    // spans while `expand` levels remain.
    JsonSpan scanValue(int depth, int expand)
    {
        if (p_ == end_)
            fail("unexpected end");
        JsonSpan span;
        span.begin = p_ - begin_;
        switch (*p_) {
        case '{':
            span.kind = JsonSpan::Kind::object;
            scanObject(depth + 1, expand, span);
            break;
        case '[':
            span.kind = JsonSpan::Kind::array;
            scanArray(depth + 1, expand, span);
            break;
        case '"':
            skipString();
            break;
        default:
            parseValue(depth); // literals and numbers are small
        }
        span.end = p_ - begin_;
        return span;
    }

    void scanObject(int depth, int expand, JsonSpan &span)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++p_; // {
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return;
        }
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '"')
                fail("expected a key");
            QString key;
            if (expand > 0)
                key = parseString();
            else
                skipString();
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':'");
            ++p_;
            skipSpace();
            JsonSpan value = scanValue(depth, expand - 1);
            if (expand > 0)
                span.members.push_back(JsonSpan::Member{std::move(key), std::move(value)});
            skipSpace();
            if (p_ == end_)
                fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return;
            }
            fail("expected ',' or '}'");
        }
    }

    void scanArray(int depth, int expand, JsonSpan &span)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++p_; // [
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return;
        }
        for (;;) {
            skipSpace();
            JsonSpan element = scanValue(depth, expand - 1);
            if (expand > 0)
                span.elements.push_back(std::move(element));
            skipSpace();
            if (p_ == end_)
                fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return;
            }
            fail("expected ',' or ']'");
        }
    }

    // parseString's checks without the text.
    void skipString()
    {
        ++p_; // "
        for (;;) {
            p_ = plainRunEnd(p_, end_);
            if (p_ == end_)
                fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return;
            }
            if (c < 0x20)
                fail("control character in string");
            if (c >= 0x80) {
                utf8();
                continue;
            }
            ++p_; // backslash
            if (p_ == end_)
                fail("bad escape");
            switch (*p_++) {
            case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
            case 'u': hex4(); break;
            default: fail("bad escape");
            }
        }
    }

    OrderedJson parseObject(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++p_; // {
        OrderedJson::Object members;
        QHash<QString, size_t> index; // only for large objects
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return OrderedJson::object(std::move(members));
        }
        for (;;) {
            skipSpace();
            if (p_ == end_ || *p_ != '"')
                fail("expected a key");
            QString key = parseString();
            skipSpace();
            if (p_ == end_ || *p_ != ':')
                fail("expected ':'");
            ++p_;
            skipSpace();
            OrderedJson value = parseValue(depth);
            // A repeated key: the later value wins, in the earlier place.
            std::optional<size_t> seen;
            if (members.size() < 16) {
                for (size_t i = 0; i < members.size(); ++i) {
                    if (members[i].key == key) {
                        seen = i;
                        break;
                    }
                }
            } else {
                if (index.isEmpty()) {
                    for (size_t i = 0; i < members.size(); ++i)
                        index.insert(members[i].key, i);
                }
                if (auto found = index.constFind(key); found != index.cend())
                    seen = found.value();
                else
                    index.insert(key, members.size());
            }
            if (seen)
                members[*seen].value = std::move(value);
            else
                members.push_back(OrderedJson::Member{std::move(key), std::move(value)});
            skipSpace();
            if (p_ == end_)
                fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return OrderedJson::object(std::move(members));
            }
            fail("expected ',' or '}'");
        }
    }

    OrderedJson parseArray(int depth)
    {
        if (depth > maxDepth)
            fail("nesting too deep");
        ++p_; // [
        OrderedJson::Array elements;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return OrderedJson::array(std::move(elements));
        }
        for (;;) {
            skipSpace();
            elements.push_back(parseValue(depth));
            skipSpace();
            if (p_ == end_)
                fail("unexpected end");
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return OrderedJson::array(std::move(elements));
            }
            fail("expected ',' or ']'");
        }
    }

    OrderedJson parseNumber()
    {
        const char *start = p_;
        if (*p_ == '-')
            ++p_;
        if (p_ == end_)
            fail("bad number");
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        } else {
            fail("bad number");
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                fail("bad number");
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || *p_ < '0' || *p_ > '9')
                fail("bad number");
            while (p_ != end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
        }
        const QByteArray text(start, p_ - start);
        if (integral) {
            bool ok = false;
            const qint64 value = text.toLongLong(&ok);
            if (ok)
                return OrderedJson(value);
        }
        OrderedJson number(doubleOf(text));
        number.wideInteger_ = integral;
        return number;
    }

    // The text is a valid JSON number. One beyond a double's range becomes an
    // infinity (too large) or a signed zero (too small).
    static double doubleOf(const QByteArray &text)
    {
        double value = 0;
        const char *first = text.constData();
        const char *last = first + text.size();
        const auto [end, error] = std::from_chars(first, last, value);
        if (error == std::errc() && end == last)
            return value;
        const bool negative = text.startsWith('-');
        // Decimal exponent of the first significant digit.
        qint64 exponent = 0;
        qsizetype i = negative ? 1 : 0;
        qint64 integerDigits = 0;
        qint64 zerosAfterPoint = 0;
        bool significant = false;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            if (text[i] != '0' || significant) {
                significant = true;
                ++integerDigits;
            }
        }
        if (i < text.size() && text[i] == '.') {
            for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
                if (!significant && text[i] == '0')
                    ++zerosAfterPoint;
                else
                    significant = true;
            }
        }
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            ++i;
            const bool negativeExponent = i < text.size() && text[i] == '-';
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;
            for (; i < text.size(); ++i)
                exponent = std::min<qint64>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
            if (negativeExponent)
                exponent = -exponent;
        }
        if (!significant)
            return negative ? -0.0 : 0.0;
        const qint64 magnitude = integerDigits > 0 ? integerDigits - 1 + exponent : exponent - zerosAfterPoint - 1;
        if (magnitude < 0)
            return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }

    char32_t hex4()
    {
        if (end_ - p_ < 4)
            fail("bad escape");
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *p_++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= char32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= char32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= char32_t(c - 'A' + 10);
            else
                fail("bad escape");
        }
        return value;
    }

    // One UTF-8 sequence, validated (no overlong forms, no surrogates).
    char32_t utf8()
    {
        const auto byte = [this](qsizetype i) { return static_cast<unsigned char>(p_[i]); };
        const unsigned char lead = byte(0);
        int length = 0;
        char32_t code = 0;
        if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            code = lead & 0x07;
        } else {
            fail("invalid UTF-8");
        }
        if (end_ - p_ < length)
            fail("invalid UTF-8");
        for (int i = 1; i < length; ++i) {
            if ((byte(i) & 0xc0) != 0x80)
                fail("invalid UTF-8");
            code = (code << 6) | (byte(i) & 0x3f);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff))
            || (code >= 0xd800 && code <= 0xdfff))
            fail("invalid UTF-8");
        p_ += length;
        return code;
    }

    QString parseString()
    {
        ++p_; // "
        QString out;
        for (;;) {
            const char *run = p_;
            p_ = plainRunEnd(p_, end_);
            if (p_ != run)
                out.append(QLatin1String(run, p_ - run));
            if (p_ == end_)
                fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return out;
            }
            if (c < 0x20)
                fail("control character in string");
            if (c >= 0x80) {
                const char32_t code = utf8();
                if (code >= 0x10000)
                    out.append(QChar::highSurrogate(code)).append(QChar::lowSurrogate(code));
                else
                    out.append(QChar(char16_t(code)));
                continue;
            }
            ++p_; // backslash
            if (p_ == end_)
                fail("bad escape");
            switch (*p_++) {
            case '"': out.append(QLatin1Char('"')); break;
            case '\\': out.append(QLatin1Char('\\')); break;
            case '/': out.append(QLatin1Char('/')); break;
            case 'b': out.append(QLatin1Char('\b')); break;
            case 'f': out.append(QLatin1Char('\f')); break;
            case 'n': out.append(QLatin1Char('\n')); break;
            case 'r': out.append(QLatin1Char('\r')); break;
            case 't': out.append(QLatin1Char('\t')); break;
            case 'u': out.append(QChar(char16_t(hex4()))); break; // pairs stay pairs; lone halves are kept
            default: fail("bad escape");
            }
        }
    }

    const char *p_;
    const char *end_;
    const char *begin_;
};

OrderedJson OrderedJson::parse(QByteArrayView utf8)
{
    return OrderedJsonReader(utf8).document();
}

JsonSpan JsonSpan::scan(QByteArrayView utf8, int depth)
{
    return OrderedJsonReader(utf8).spans(depth);
}

const JsonSpan *JsonSpan::find(QStringView key) const
{
    for (auto it = members.crbegin(); it != members.crend(); ++it) {
        if (it->key == key)
            return &it->value;
    }
    return nullptr;
}

OrderedJson OrderedJson::fromJsonValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return OrderedJson(value.toBool());
    case QJsonValue::Double: {
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return OrderedJson(number.toLongLong());
        return OrderedJson(value.toDouble());
    }
    case QJsonValue::String:
        return OrderedJson(value.toString());
    case QJsonValue::Array: {
        OrderedJson array = OrderedJson::array();
        for (const QJsonValue &element : value.toArray())
            array.append(fromJsonValue(element));
        return array;
    }
    case QJsonValue::Object: {
        OrderedJson object = OrderedJson::object();
        const QJsonObject members = value.toObject();
        for (auto it = members.constBegin(); it != members.constEnd(); ++it)
            object.insert(it.key(), fromJsonValue(it.value()));
        return object;
    }
    default:
        return OrderedJson();
    }
}

bool OrderedJson::isBool() const
{
    return std::holds_alternative<bool>(value_);
}

bool OrderedJson::isInteger() const
{
    return std::holds_alternative<qint64>(value_);
}

bool OrderedJson::isDouble() const
{
    return std::holds_alternative<double>(value_);
}

bool OrderedJson::isString() const
{
    return std::holds_alternative<QString>(value_);
}

bool OrderedJson::toBool(bool fallback) const
{
    const bool *b = std::get_if<bool>(&value_);
    return b ? *b : fallback;
}

std::optional<qint64> OrderedJson::integer() const
{
    const qint64 *i = std::get_if<qint64>(&value_);
    return i ? std::optional<qint64>(*i) : std::nullopt;
}

bool OrderedJson::isWholeNumber() const
{
    return isInteger() || (isDouble() && wideInteger_);
}

double OrderedJson::toDouble(double fallback) const
{
    if (const qint64 *i = std::get_if<qint64>(&value_))
        return double(*i);
    if (const double *d = std::get_if<double>(&value_))
        return *d;
    return fallback;
}

QString OrderedJson::toString() const
{
    const QString *s = std::get_if<QString>(&value_);
    return s ? *s : QString();
}

const OrderedJson &OrderedJson::value(QStringView key) const
{
    static const OrderedJson null;
    const OrderedJson *found = find(key);
    return found ? *found : null;
}

} // namespace korvel
