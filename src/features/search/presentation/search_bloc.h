#pragma once

#include "core/async/debounce.h"
#include "core/state/cubit.h"
#include "core/time/timers.h"
#include "features/search/presentation/search_state.h"

#include <QUrl>
#include <chrono>
#include <memory>

namespace korvel {

class MediaSearchRepository;
class SearchPreferencesRepository;

// The search screen's state holder. Typing is debounced (350 ms after the
// last change); each handled query and each retry start one run of a single
// restartable chain, and only the newest run's answer ever reaches the
// state: an older answer (also that of a retry overtaken by typing, or of a
// query overtaken by a retry) is dropped. Every failure ends the loading
// state: a MediaSearchException as it is, anything else as `unreachable`.
class SearchBloc final : public Cubit<SearchState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds debounceDelay{350};

    SearchBloc(std::shared_ptr<SearchPreferencesRepository> preferences,
               std::shared_ptr<MediaSearchRepository> repository, QUrl serveUrl,
               std::shared_ptr<Timers> timers = Timers::system(), QObject *parent = nullptr);
    ~SearchBloc() override;

    void add(SearchEvent event);

    // Whether a search runs whose answer would still be taken.
    bool isSearching() const { return running_ > 0 && running_ == generation_.current(); }

protected:
    void onClose() override;

private:
    QCoro::Task<void> search(QString query);
    QCoro::Task<void> toggleType(MediaType type);

    std::shared_ptr<SearchPreferencesRepository> preferences_;
    std::shared_ptr<MediaSearchRepository> repository_;
    QUrl serveUrl_;
    Debounce debounce_;
    Generation generation_;
    // Generation of the run that is waiting for an answer; 0 when none.
    quint64 running_ = 0;
};

} // namespace korvel
