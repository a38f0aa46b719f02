/*
 * Fetches a shared title and publishes the course of the fetch as states. load() emits loading,
 * awaits the repository and turns its answer, an empty answer or an exception into one final
 * state. The cubit can be destroyed or load() called again during the wait, so a QPointer and a
 * run number decide whether that state is still emitted.
 */
#include "features/share/presentation/shared_media_cubit.h"

#include "features/search/domain/media_search_repository.h"

#include <QPointer>

namespace korvel {

QString SharedMediaState::toString() const
{
    switch (kind_) {
    case Kind::loading:
        return QStringLiteral("SharedMediaState.loading()");
    case Kind::loaded:
        return QStringLiteral("SharedMediaState.loaded(result: ") + result_->toString() + QLatin1Char(')');
    case Kind::notFound:
        return QStringLiteral("SharedMediaState.notFound()");
    case Kind::failure:
        return QStringLiteral("SharedMediaState.failure(error: ") + error_->toString() + QLatin1Char(')');
    }
    return QString();
}

SharedMediaCubit::SharedMediaCubit(std::shared_ptr<MediaDetailsRepository> details, ShareLink link, QObject *parent)
    : Cubit<SharedMediaState>(SharedMediaState::loading(), parent)
    , details_(std::move(details))
    , link_(std::move(link))
{
}

QCoro::Task<void> SharedMediaCubit::load()
{
    if (isClosed())
        co_return;
    // A retry pressed twice: only the last fetch's answer counts.
    const quint64 run = ++generation_;
    emitState(SharedMediaState::loading());
    QPointer<SharedMediaCubit> self(this);
    // This copy keeps the repository alive during the wait, even if the cubit goes.
    auto details = details_;
    std::optional<SharedMediaState> next;
    try {
        const std::optional<SearchResult> result = co_await details->details(ExternalSource::tmdb, link_.tmdbPath());
        next = result ? SharedMediaState::loaded(*result) : SharedMediaState::notFound();
    } catch (const MediaSearchException &error) {
        next = SharedMediaState::failure(error);
    } catch (...) {
        if (!self)
            co_return;
        addError(std::current_exception());
        next = SharedMediaState::failure(MediaSearchException(MediaSearchError::unreachable, details->sourceName()));
    }
    // Two calls get runs 1 and 2; when the first resumes, generation_ is 2 and its answer is
    // dropped. self is tested first because generation_ is a member.
    if (!self || run != generation_)
        co_return;
    emitState(std::move(*next));
}

} // namespace korvel
