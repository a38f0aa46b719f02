#include "features/settings/presentation/settings_cubit.h"

#include "core/async/program_end.h"

#include <QPointer>

namespace korvel {

SettingsCubit::SettingsCubit(std::shared_ptr<SettingsRepository> repository, QObject *parent)
    : Cubit<AppSettings>(repository->load(), parent)
    , repository_(std::move(repository))
    , credentialPending_(repository_->isCredentialPending())
{
}

QCoro::Task<void> SettingsCubit::readCredential()
{
    if (!credentialPending_)
        co_return;
    const QPointer<SettingsCubit> self(this);
    const std::shared_ptr<SettingsRepository> repository = repository_;
    co_await repository->readCredential();
    // The shutdown is releasing this holder and whoever listens to it.
    if (!self || !credentialPending_ || programEnding())
        co_return;
    credentialPending_ = false;
    if (!isClosed() && !credentialEntered_) {
        AppSettings next = state();
        next.tmdbApiKey = repository->load().tmdbApiKey;
        if (next != state())
            emitState(next);
    }
    Q_EMIT credentialStatusChanged();
}

QCoro::Task<void> SettingsCubit::setSearchProvider(SearchProvider provider)
{
    AppSettings next = state();
    next.searchProvider = provider;
    return apply(std::move(next));
}

QCoro::Task<void> SettingsCubit::setTmdbApiKey(QString apiKey)
{
    if (credentialPending_ && !apiKey.trimmed().isEmpty())
        credentialEntered_ = true;
    AppSettings next = state();
    next.tmdbApiKey = apiKey.trimmed();
    return apply(std::move(next));
}

QCoro::Task<void> SettingsCubit::setLanguage(AppLanguage language)
{
    AppSettings next = state();
    next.language = language;
    return apply(std::move(next));
}

QCoro::Task<void> SettingsCubit::setThemeMode(AppThemeMode mode)
{
    AppSettings next = state();
    next.themeMode = mode;
    return apply(std::move(next));
}

QCoro::Task<void> SettingsCubit::setDarkSchedule(DarkSchedule schedule)
{
    AppSettings next = state();
    next.darkSchedule = schedule;
    return apply(std::move(next));
}

QCoro::Task<void> SettingsCubit::setTitleBar(WindowTitleBar titleBar)
{
    AppSettings next = state();
    next.titleBar = titleBar;
    return apply(std::move(next));
}

namespace {

// A field the failed change set goes back to what it was, unless a later
// change has set it since.
template <class T>
void undo(T AppSettings::*field, const AppSettings &before, const AppSettings &failed, AppSettings &now)
{
    if (before.*field != failed.*field && now.*field == failed.*field)
        now.*field = before.*field;
}

} // namespace

QCoro::Task<void> SettingsCubit::apply(AppSettings next)
{
    if (next == state())
        co_return;
    const AppSettings before = state();
    emitState(next);
    // The registry may release this holder while the save is still writing.
    const QPointer<SettingsCubit> self(this);
    const std::shared_ptr<SettingsRepository> repository = repository_;
    // Until this holder has taken the stored credential, its state has none:
    // the save keeps whatever the repository knows (it may have read it
    // meanwhile), unless the user has entered one.
    AppSettings saved = next;
    if (credentialPending_ && !credentialEntered_)
        saved.tmdbApiKey = repository->load().tmdbApiKey;
    std::exception_ptr failure;
    try {
        co_await repository->save(saved);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    // Where the credential lives may have changed either way.
    Q_EMIT credentialStatusChanged();
    if (!failure)
        co_return;
    // What could not be saved is not shown as if it were: the change is
    // undone and the person told why.
    if (!isClosed()) {
        AppSettings shown = state();
        undo(&AppSettings::searchProvider, before, next, shown);
        undo(&AppSettings::tmdbApiKey, before, next, shown);
        undo(&AppSettings::language, before, next, shown);
        undo(&AppSettings::themeMode, before, next, shown);
        undo(&AppSettings::darkSchedule, before, next, shown);
        undo(&AppSettings::titleBar, before, next, shown);
        undo(&AppSettings::windowButtonSide, before, next, shown);
        if (shown.tmdbApiKey != state().tmdbApiKey)
            credentialEntered_ = false;
        if (shown != state())
            emitState(shown);
        reportFailedWrite(failure);
    }
    std::rethrow_exception(failure);
}

} // namespace korvel
