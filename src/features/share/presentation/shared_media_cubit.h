#pragma once

#include "core/state/cubit.h"
#include "features/search/domain/media_search_exception.h"
#include "features/search/domain/search_result.h"
#include "features/share/domain/share_link.h"

#include <memory>
#include <optional>

namespace korvel {

class MediaDetailsRepository;

// The shared-title screen's state: loading, the catalogue's title, not
// found, or the failure of the fetch.
class SharedMediaState {
public:
    enum class Kind { loading, loaded, notFound, failure };

    static SharedMediaState loading() { return SharedMediaState(Kind::loading); }
    static SharedMediaState loaded(SearchResult result)
    {
        SharedMediaState state(Kind::loaded);
        state.result_ = std::move(result);
        return state;
    }
    static SharedMediaState notFound() { return SharedMediaState(Kind::notFound); }
    static SharedMediaState failure(MediaSearchException error)
    {
        SharedMediaState state(Kind::failure);
        state.error_ = std::move(error);
        return state;
    }

    Kind kind() const { return kind_; }
    const std::optional<SearchResult> &result() const { return result_; }
    const std::optional<MediaSearchException> &error() const { return error_; }

    // "SharedMediaState.loading()", "SharedMediaState.loaded(result: …)",
    // "SharedMediaState.notFound()", "SharedMediaState.failure(error: …)"
    QString toString() const;
    friend bool operator==(const SharedMediaState &, const SharedMediaState &) = default;

private:
    explicit SharedMediaState(Kind kind)
        : kind_(kind)
    {
    }
    Kind kind_;
    std::optional<SearchResult> result_;
    std::optional<MediaSearchException> error_;
};

// Fetches the title a share link names, in the catalogue chosen in the
// settings. Any failure ends loading: a MediaSearchException as it is,
// anything else (also reported to the error hook) as `unreachable`.
class SharedMediaCubit final : public Cubit<SharedMediaState> {
    Q_OBJECT
public:
    SharedMediaCubit(std::shared_ptr<MediaDetailsRepository> details, ShareLink link, QObject *parent = nullptr);

    const ShareLink &link() const { return link_; }

    // Fetches the title; also the retry.
    QCoro::Task<void> load();

private:
    std::shared_ptr<MediaDetailsRepository> details_;
    ShareLink link_;
    quint64 generation_ = 0;
};

} // namespace korvel
