#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace korvel {

// A JSON value that keeps the order of object keys and whether a number was
// written as an integer. Our exchange formats (titles, lists, backup files)
// fix the order of every key, and they reject 2020.0 where an integer is due;
// QJsonDocument sorts keys and stores 2020.0 as the integer 2020, so these
// formats are written and read through this type.
class OrderedJson {
public:
    struct Member;
    using Array = std::vector<OrderedJson>;
    using Object = std::vector<Member>;

    OrderedJson() = default; // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value);
    OrderedJson(int value);
    OrderedJson(qint64 value);
    OrderedJson(double value);
    OrderedJson(const QString &value);
    OrderedJson(QString &&value);
    OrderedJson(const char *) = delete; // say QStringLiteral, never guess the encoding

    static OrderedJson object();
    static OrderedJson array();
    // Members taken as given: keys must already be unique.
    static OrderedJson object(Object members);
    static OrderedJson array(Array elements);

    // Parses UTF-8 JSON text strictly (invalid UTF-8, trailing text, nesting
    // deeper than 512 levels are errors). A number written without fraction or
    // exponent that fits 64 bits is an integer; any other number is a double.
    // A number beyond a double's range is still a number (an infinity, or
    // zero when too small): readers drop the one field, never the whole text.
    // Throws FormatException (core/json/json_date.h).
    static OrderedJson parse(QByteArrayView utf8);
    // Qt's parsed value; integral doubles have already become integers there.
    static OrderedJson fromJsonValue(const QJsonValue &value);

    bool isNull() const;
    bool isBool() const;
    bool isInteger() const;
    bool isDouble() const;
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const;
    bool isObject() const;
    bool isArray() const;

    bool toBool(bool fallback = false) const;
    // The integer of a number written as one; none for every other value.
    std::optional<qint64> integer() const;
    // True for a number written without fraction or exponent, including one
    // too large for 64 bits (which integer() cannot give).
    bool isWholeNumber() const;
    double toDouble(double fallback = 0) const;
    // The text of a string; empty for every other value.
    QString toString() const;

    // Appends a member (objects) or an element (arrays). Keys are appended in
    // call order; a key given twice replaces the earlier value in place.
    OrderedJson &insert(const QString &key, OrderedJson value);
    OrderedJson &append(OrderedJson value);

    const Object *members() const;
    const Array *elements() const;
    // The value of `key` in an object; nullptr when absent or not an object.
    const OrderedJson *find(QStringView key) const;
    // The value of `key`, or a null value when absent.
    const OrderedJson &value(QStringView key) const;

    // Compact text: no white space at all.
    QByteArray toCompactJson() const;
    // Indented text: `indent` spaces per level, no final newline.
    QByteArray toIndentedJson(int indent = 2) const;
    // The same, appended to `out` as a value nested `depth` levels deep, so a
    // large document can be written one piece at a time.
    void appendIndentedJson(QByteArray &out, int indent, int depth) const;

    // For readers that want Qt's view of the same value (key order is lost).
    QJsonValue toJsonValue() const;

    friend bool operator==(const OrderedJson &a, const OrderedJson &b);

private:
    friend class OrderedJsonReader;
    using Value = std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<Array>, std::shared_ptr<Object>>;
    void write(QByteArray &out, int indent, int depth) const;
    // About the length of the compact text (exact for ASCII text and small
    // numbers).
    qsizetype compactSizeHint() const;
    Value value_;
    bool wideInteger_ = false; // a double parsed from integer text beyond 64 bits
};

// Where one value lies in a JSON text, as byte offsets [begin, end), and,
// down to the depth that was asked for, where its members or elements lie.
// For reading large documents piece by piece without building all of it.
struct JsonSpan {
    struct Member;
    enum class Kind { scalar, object, array };

    qsizetype begin = 0;
    qsizetype end = 0;
    Kind kind = Kind::scalar;
    std::vector<Member> members;  // objects within the depth, in text order
    std::vector<JsonSpan> elements; // arrays within the depth

    // The last member named `key` (JSON's later value wins); nullptr when
    // there is none or this is no object.
    const JsonSpan *find(QStringView key) const;
    QByteArrayView in(QByteArrayView text) const { return text.sliced(begin, end - begin); }

    // Checks the whole text by the rules of OrderedJson::parse, building no
    // values, and records members and elements `depth` levels down (0: only
    // the outer value). Throws FormatException.
    static JsonSpan scan(QByteArrayView utf8, int depth);
};

struct JsonSpan::Member {
    QString key;
    JsonSpan value;
};

struct OrderedJson::Member {
    QString key;
    OrderedJson value;
    friend bool operator==(const Member &a, const Member &b) { return a.key == b.key && a.value == b.value; }
};

// JSON text of one string, quotes included (UTF-8, control characters and
// unpaired surrogates escaped).
void appendJsonString(QByteArray &out, QStringView text);

} // namespace korvel
