/*
 * Turns a library event into one line of readable text. toString visits the variant, and the
 * overload for the event's type builds a Form, adds the event's fields one by one and joins them.
 * The text overloads decide how each field's value is written, with an absent optional shown as
 * null. Values go in unquoted, so the result is for reading and not for parsing back.
 */
#include "features/library/presentation/library_event.h"

namespace korvel {

namespace {

QString text(const QString &value)
{
    return value;
}
QString text(int value)
{
    return QString::number(value);
}
// Without this overload a bool would promote to int and print as 1 or 0.
QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString text(MediaType value)
{
    return toString(value);
}
QString text(const QUrl &value)
{
    return value.toString();
}
QString text(const WatchProgress &value)
{
    return value.toString();
}
// Gives the size in place of the content: 2048 bytes of cover become "[2048 bytes]". An empty
// array gives "[0 bytes]", while an absent one gives "null".
QString text(const QByteArray &value)
{
    return QStringLiteral("[%1 bytes]").arg(value.size());
}
// Joins the entries as "key: value" between braces; a title without ids gives "{}".
QString text(const ExternalIds &ids)
{
    QStringList parts;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        parts << toString(it.key()) + QStringLiteral(": ") + it.value();
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
// Unwraps the value and picks the overload for what it holds. Overloads for built-in and Qt types
// must stand above this template, because a call inside it finds them only if they are already
// declared.
template <class T>
QString text(const std::optional<T> &value)
{
    return value ? text(*value) : QStringLiteral("null");
}

// Collects "field: value" parts in the order of the add calls. add returns the same object so
// calls can be chained on a temporary; done returns a new string, so nothing refers to the
// temporary afterwards.
struct Form {
    QString name;
    QStringList fields;
    template <class T>
    Form &add(const char *field, const T &value)
    {
        fields << QLatin1String(field) + QStringLiteral(": ") + text(value);
        return *this;
    }
    QString done() const { return QStringLiteral("LibraryEvent.") + name + QLatin1Char('(') + fields.join(QStringLiteral(", ")) + QLatin1Char(')'); }
};

} // namespace

// Tickets are left out, so two events that differ only by ticket compare unequal but print alike.
QString toString(const LibraryEvent &event)
{
    struct Visitor {
        QString operator()(const LibraryStarted &) const { return Form{QStringLiteral("started"), {}}.done(); }
        QString operator()(const LibraryItemAdded &e) const
        {
            return Form{QStringLiteral("itemAdded"), {}}
                .add("type", e.type)
                .add("title", e.title)
                .add("year", e.year)
                .add("cover", e.cover)
                .add("overview", e.overview)
                .add("externalIds", e.externalIds)
                .done();
        }
        QString operator()(const LibraryLocalItemCreated &e) const
        {
            return Form{QStringLiteral("localItemCreated"), {}}
                .add("type", e.type)
                .add("title", e.title)
                .add("overview", e.overview)
                .add("coverBytes", e.coverBytes)
                .add("coverExtension", e.coverExtension)
                .add("progress", e.progress)
                .add("watched", e.watched)
                .done();
        }
        QString operator()(const LibraryProgressChanged &e) const
        {
            return Form{QStringLiteral("progressChanged"), {}}.add("id", e.id).add("progress", e.progress).done();
        }
        QString operator()(const LibraryNextEpisodeWatched &e) const
        {
            return Form{QStringLiteral("nextEpisodeWatched"), {}}.add("id", e.id).done();
        }
        QString operator()(const LibraryWatchedChanged &e) const
        {
            return Form{QStringLiteral("watchedChanged"), {}}.add("id", e.id).add("watched", e.watched).done();
        }
        QString operator()(const LibraryRatingChanged &e) const
        {
            return Form{QStringLiteral("ratingChanged"), {}}.add("id", e.id).add("rating", e.rating).done();
        }
        QString operator()(const LibraryNoteChanged &e) const
        {
            return Form{QStringLiteral("noteChanged"), {}}.add("id", e.id).add("note", e.note).done();
        }
        QString operator()(const LibraryOverviewChanged &e) const
        {
            return Form{QStringLiteral("overviewChanged"), {}}.add("id", e.id).add("overview", e.overview).done();
        }
        QString operator()(const LibraryItemRemoved &e) const
        {
            return Form{QStringLiteral("itemRemoved"), {}}.add("id", e.id).done();
        }
    };
    // The visitor needs an overload for each type in LibraryEvent; a type added to the variant
    // without one does not compile.
    return std::visit(Visitor{}, event);
}

} // namespace korvel
