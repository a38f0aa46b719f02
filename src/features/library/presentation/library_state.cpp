/*
 * Answers lookups over the loaded titles by scanning the list, and describes the state as text; in
 * the other states the list is empty, so lookups find nothing.
 */
#include "features/library/presentation/library_state.h"

namespace korvel {

// Hashes the same two fields that == compares, as QSet needs: equal refs must hash alike.
size_t qHash(const ExternalRef &ref, size_t seed) noexcept
{
    return qHashMulti(seed, int(ref.source), ref.id);
}

// Returns a copy, which stays valid after this state is replaced.
std::optional<MediaItem> LibraryState::itemById(const QString &id) const
{
    for (const MediaItem &item : items_) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

std::optional<MediaItem> LibraryState::itemByExternalId(const QString &externalId) const
{
    for (const MediaItem &item : items_) {
        const auto found = item.externalIds.constFind(ExternalSource::tmdb);
        if (found != item.externalIds.cend() && found.value() == externalId)
            return item;
    }
    return std::nullopt;
}

// A pair shared by several titles appears once.
QSet<ExternalRef> LibraryState::externalRefs() const
{
    QSet<ExternalRef> refs;
    for (const MediaItem &item : items_) {
        for (auto it = item.externalIds.cbegin(); it != item.externalIds.cend(); ++it)
            refs.insert(ExternalRef{it.key(), it.value()});
    }
    return refs;
}

QString LibraryState::toString() const
{
    switch (kind_) {
    case Kind::loading:
        return QStringLiteral("LibraryState.loading()");
    case Kind::loaded:
        return QStringLiteral("LibraryState.loaded(items: [%1 items])").arg(items_.size());
    case Kind::failure:
        return QStringLiteral("LibraryState.failure(message: ") + message_ + QLatin1Char(')');
    }
    // Reached only if kind_ holds none of the named values.
    return {};
}

} // namespace korvel
