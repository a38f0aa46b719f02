/*
 * Turns the published status document into a Maintenance value and provides the names, text form
 * and hash of that type. MaintenanceStatusFile::parse() checks the encoding, the JSON, the schema
 * number and then the window, in that order. Structural errors are raised as InvalidFile and leave
 * as FormatException with a common prefix. No announced window is a normal result, not an error.
 */
#include "features/maintenance/domain/maintenance.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

namespace korvel {

QString maintenanceCodeName(MaintenanceCode code)
{
    switch (code) {
    case MaintenanceCode::deploy:
        return QStringLiteral("deploy");
    case MaintenanceCode::host:
        return QStringLiteral("host");
    case MaintenanceCode::migration:
        return QStringLiteral("migration");
    case MaintenanceCode::unknown:
        return QStringLiteral("unknown");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so
    // compilers can warn when a new code is not handled.
    return QStringLiteral("unknown");
}

QString toString(MaintenanceCode code)
{
    return QStringLiteral("MaintenanceCode.") + maintenanceCodeName(code);
}

MaintenanceCode MaintenanceCodes::parse(const std::optional<QString> &name)
{
    if (!name)
        return MaintenanceCode::unknown;
    // Goes through maintenanceCodeName(), so names are spelled in one place; a new code must be
    // added to this list too. The comparison is case-sensitive: "Deploy" gives unknown.
    for (MaintenanceCode code : {MaintenanceCode::deploy, MaintenanceCode::host, MaintenanceCode::migration}) {
        if (*name == maintenanceCodeName(code))
            return code;
    }
    return MaintenanceCode::unknown;
}

QString Maintenance::toString() const
{
    // The qualified name is needed because the member toString() hides the free function.
    return QStringLiteral("Maintenance(code: ") + korvel::toString(code) + QStringLiteral(", start: ")
           + encodeJsonDate(start) + QStringLiteral(", end: ") + encodeJsonDate(end) + QLatin1Char(')');
}

// Covers the same three fields as operator==. A field added to the struct should be added here as
// well, or values differing only in it will share a hash.
size_t qHash(const Maintenance &maintenance, size_t seed)
{
    return qHashMulti(seed, int(maintenance.code), maintenance.start.time_since_epoch().count(),
                      maintenance.end.time_since_epoch().count());
}

namespace {
// Private to this file, so the catch in parse() picks up only errors raised here and lets a
// FormatException pass unchanged.
class InvalidFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Whole numbers are printed as integers, since the double overload keeps six significant
        // digits and would turn 1234567 into 1.23457e+06.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        return QString::number(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

QString requireText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw InvalidFile(("\"" + key + "\" is not a text").toStdString());
    return value.toString();
}
} // namespace

std::optional<Maintenance> MaintenanceStatusFile::parse(const QByteArray &utf8Text)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The QString type matters: decode() returns a deferred conversion, and hasError() is
    // meaningful only once it has run. Being stateless, the decoder also reports a sequence cut
    // off at the end of the data.
    const QString text = decoder.decode(utf8Text);
    if (decoder.hasError())
        throw FormatException(QStringLiteral("Statusdatei ungültig: kein UTF-8"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw FormatException(QStringLiteral("Ungültiges JSON: ") + parseError.errorString());
    try {
        if (!document.isObject())
            throw InvalidFile("the document is not an object");
        const QJsonObject root = document.object();
        const QJsonValue schema = root.value(QStringLiteral("schema"));
        // Checked before the window, so a document in another format is refused rather than taken
        // for one without maintenance. Schema 2 fails, and so does the text "1"; a missing schema
        // is reported as null.
        if (!(schema.isDouble() && schema.toVariant().typeId() == QMetaType::LongLong && schema.toInteger() == 1))
            throw FormatException(QStringLiteral("Unbekanntes Format ") + valueText(schema));

        const QJsonValue window = root.value(QStringLiteral("maintenance"));
        if (window.isNull() || window.isUndefined())
            return std::nullopt;
        if (!window.isObject())
            throw InvalidFile("\"maintenance\" is not an object");
        const QJsonObject object = window.toObject();
        const QJsonValue codeValue = object.value(QStringLiteral("code"));
        std::optional<QString> codeName;
        // A missing or null code is accepted and becomes unknown, as does an unfamiliar name, so
        // the window is still announced. Any other type is an error.
        if (codeValue.isString())
            codeName = codeValue.toString();
        else if (!codeValue.isUndefined() && !codeValue.isNull())
            throw InvalidFile("\"code\" is not a text");

        Maintenance maintenance;
        maintenance.code = MaintenanceCodes::parse(codeName);
        maintenance.start = parseIsoDate(requireText(object, QStringLiteral("start")));
        maintenance.end = parseIsoDate(requireText(object, QStringLiteral("end")));
        // Equal times are refused too: with an exclusive end, such a window would never be active.
        if (!(maintenance.end > maintenance.start))
            throw FormatException(QStringLiteral("Ende liegt vor dem Beginn"));
        return maintenance;
    } catch (const InvalidFile &error) {
        throw FormatException(QStringLiteral("Statusdatei ungültig: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace korvel
