/*
 * Looks up the interface texts of the current language and hands them to QML and C++ through one
 * shared object. A language switch replaces the catalogue pointer and then signals, while Qt's own
 * translations load on a worker thread and are swapped in later with a signal of their own. QML
 * reaches the lookups through two small JavaScript functions, cached for one engine at a time,
 * which call back into the C++ methods. For messages, the arguments are turned into text and a
 * plural count before the catalogue composes the result.
 */
#include "l10n/texts.h"

#include "l10n/interface_font.h"

#include "l10n/interface_language.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <QTranslator>
#include <QJSEngine>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace korvel {

namespace {

Q_LOGGING_CATEGORY(lcTexts, "korvel.l10n")

QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // QML hands whole numbers over as doubles at times; they are counts.
        const double number = value.toDouble();
        // Below 9.0e15 a double still holds every whole number exactly, so the cast loses nothing:
        // 3.0 becomes "3", while 2.5 falls through to the line below.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number);
    }
    default:
        return value.toString();
    }
}

// Empty for values that are not numbers or not whole, such as 2.5, so composeMessage then gets no
// count.
std::optional<qint64> countOf(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number != std::trunc(number))
        return std::nullopt;
    return qint64(number);
}

QString toQString(std::u16string_view text)
{
    // The length is passed along because a view need not end in a null character.
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

} // namespace

Texts *Texts::instance()
{
    // The application object deletes its child, and the QPointer then turns null instead of
    // dangling.
    static QPointer<Texts> texts;
    if (!texts)
        texts = new Texts(QCoreApplication::instance());
    return texts;
}

Texts *Texts::create(QQmlEngine *, QJSEngine *jsEngine)
{
    Texts *texts = instance();
    // The functions QML calls belong to the engine that asks last.
    if (texts->engine_ != jsEngine) {
        // A QJSValue is bound to the engine that made it, so functions cached for another engine
        // have to be dropped here.
        texts->engine_ = jsEngine;
        texts->functions_[0] = texts->functions_[1] = QJSValue();
    }
    // Without this the JavaScript garbage collector could claim an object that the application
    // already owns.
    QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
    return texts;
}

Texts::Texts(QObject *parent)
    : QObject(parent)
    // Until the settings are read, the texts follow the device.
    , localizations_(&AppLocalizations::forLanguage(interfaceLanguage(AppLanguage::system, devicePreferredLocales())))
{
}

Texts::~Texts() = default;

void Texts::setLanguage(const QString &languageCode)
{
    if (!AppLocalizations::supportedLanguages().contains(languageCode)) {
        qCWarning(lcTexts) << "Ignoring unsupported interface language" << languageCode;
        return;
    }
    // Checked before the early return below: on a German device the constructor has already chosen
    // "de", yet the first setLanguage("de") must still load Qt's translations.
    if (qtRequested_ != languageCode)
        loadQtTranslations(languageCode);
    if (localizations_->localeName() == languageCode)
        return;
    // QLocale::setDefault is left alone: it is not safe while other threads
    // format text. Views that need Qt's locale ask for Qt.locale(Texts.language).
    localizations_ = &AppLocalizations::forLanguage(languageCode);
    applyInterfaceFont(languageCode);
    // Emitted last, since bindings evaluated again during the signal read the new catalogue.
    Q_EMIT languageChanged();
}

void Texts::applyLanguageSetting(AppLanguage choice)
{
    setLanguage(interfaceLanguage(choice, devicePreferredLocales()));
}

void Texts::loadQtTranslations(const QString &languageCode)
{
    qtRequested_ = languageCode;
    // Numbers each request: if "fr" is request 1 and "ja" request 2, a late "fr" result finds 1 !=
    // 2 and is dropped.
    const int generation = ++qtGeneration_;
    QThread *owner = thread();
    const QString directory = QtTranslations::directory();
    // The worker gets copies and never touches members; the continuation runs in this object's
    // thread, so the members need no lock.
    QtConcurrent::run([languageCode, directory, owner] {
        return std::make_shared<QtTranslations::Translators>(QtTranslations::load(languageCode, directory, owner));
    }).then(this, [this, generation, languageCode](std::shared_ptr<QtTranslations::Translators> loaded) {
        // A later switch already asked for another language.
        if (generation != qtGeneration_)
            return;
        // The old translators stay alive here until the new ones are installed, so there is no gap
        // without translations.
        QtTranslations::Translators previous = std::move(installed_);
        installed_ = std::move(*loaded);
        for (const auto &translator : installed_)
            QCoreApplication::installTranslator(translator.get());
        // Destroying the old translators removes them from the application.
        previous.clear();
        qtLanguage_ = languageCode;
        Q_EMIT qtTranslationsChanged();
    });
}

QJSValue Texts::function(int kind)
{
    // The QPointer is null before create() has run and after the engine is gone; then the engine
    // that knows this object, if there is one, is used.
    QJSEngine *engine = engine_ ? engine_.data() : qjsEngine(this);
    if (!engine)
        return QJSValue();
    if (engine != engine_) {
        engine_ = engine;
        functions_[0] = functions_[1] = QJSValue();
    }
    // Undefined marks a function not made yet; kind is 0 for text and 1 for format.
    if (functions_[kind].isUndefined()) {
        // Made once per engine; they call back into this object.
        static const char *const sources[2] = {
            "(function (texts) { return function (key) { return texts.lookup(key); }; })",
            "(function (texts) { return function (key, args) { return texts.compose(key, args || {}); }; })",
        };
        // The outer function is called once with this object and returns the inner one, which
        // keeps it as `texts`.
        functions_[kind] = engine->evaluate(QString::fromLatin1(sources[kind])).call({engine->newQObject(this)});
    }
    return functions_[kind];
}

QJSValue Texts::textFunction()
{
    return function(0);
}

QJSValue Texts::formatFunction()
{
    return function(1);
}

QString Texts::text(const QString &key) const
{
    const std::optional<TextId> id = textIdForKey(key);
    if (!id) {
        qCWarning(lcTexts) << "Unknown text key" << key;
        return key;
    }
    // Only a warning: the text is still returned, without any arguments filled in.
    if (textKeyInfo(*id).isMessage)
        qCWarning(lcTexts) << "Text key" << key << "is a message; use Texts.format";
    return localizations_->text(*id);
}

QString Texts::format(const QString &key, const QVariantMap &arguments) const
{
    const std::optional<TextId> id = textIdForKey(key);
    if (!id) {
        qCWarning(lcTexts) << "Unknown text key" << key;
        return key;
    }
    const TextKeyInfo &info = textKeyInfo(*id);
    if (!info.isMessage)
        return localizations_->text(*id);

    std::vector<MessageArgument> values;
    std::optional<qint64> count;
    // The names are separated by single spaces: "count name" gives "count", then "name", where no
    // space is found and the rest becomes empty. Arguments the message does not name are never
    // looked at.
    std::u16string_view rest = info.parameters;
    while (!rest.empty()) {
        const std::size_t space = rest.find(u' ');
        const std::u16string_view name = rest.substr(0, space);
        rest = space == std::u16string_view::npos ? std::u16string_view() : rest.substr(space + 1);
        const auto it = arguments.constFind(toQString(name));
        if (it == arguments.constEnd()) {
            qCWarning(lcTexts) << "Message" << key << "is missing its argument" << toQString(name);
            // A missing argument does not stop the message; it is composed from the others, and
            // without a count if the plural parameter is the missing one.
            continue;
        }
        values.push_back({name, valueText(*it)});
        // The same argument serves twice: {count: 3} gives the text "3" and the number 3 for the
        // plural form.
        if (name == info.pluralParameter)
            count = countOf(*it);
    }
    return localizations_->composeMessage(*id, values, count);
}

} // namespace korvel
