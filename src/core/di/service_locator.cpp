#include "core/di/service_locator.h"

#include <algorithm>
#include <cxxabi.h>

namespace korvel {

ServiceLocator &serviceLocator()
{
    static ServiceLocator locator;
    return locator;
}

QString ServiceLocator::demangle(const char *name)
{
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    QString result = status == 0 && readable ? QString::fromUtf8(readable) : QString::fromUtf8(name);
    std::free(readable);
    return result;
}

ServiceLocator::Entry &ServiceLocator::addErased(std::type_index type, const QString &name, Kind kind)
{
    if (entries_.count(type))
        throw RegistryError(("already registered: " + name).toStdString());
    auto entry = std::make_unique<Entry>();
    entry->number = nextNumber_++;
    entry->kind = kind;
    entry->name = name;
    Entry &ref = *entry;
    entries_.emplace(type, std::move(entry));
    return ref;
}

const ServiceLocator::Entry *ServiceLocator::find(std::type_index type) const
{
    auto found = entries_.find(type);
    return found == entries_.end() ? nullptr : found->second.get();
}

ServiceLocator::Entry *ServiceLocator::find(std::type_index type)
{
    auto found = entries_.find(type);
    return found == entries_.end() ? nullptr : found->second.get();
}

std::shared_ptr<void> ServiceLocator::getErased(std::type_index type, const QString &name)
{
    Entry *entry = find(type);
    if (!entry)
        throw RegistryError(("not registered: " + name).toStdString());
    switch (entry->kind) {
    case Kind::Singleton:
        return entry->instance;
    case Kind::LazySingleton:
        // A factory that throws leaves nothing behind; the next lookup retries.
        if (!entry->instance)
            entry->instance = entry->factory();
        return entry->instance;
    case Kind::Factory:
        return entry->factory();
    case Kind::AsyncLazySingleton:
        if (entry->instance)
            return entry->instance;
        throw RegistryError(("asynchronous registration needs getAsync: " + name).toStdString());
    }
    return {};
}

QCoro::Task<std::shared_ptr<void>> ServiceLocator::getAsyncErased(std::type_index type, QString name)
{
    Entry *entry = find(type);
    if (!entry)
        throw RegistryError(("not registered: " + name).toStdString());
    if (entry->kind != Kind::AsyncLazySingleton)
        co_return getErased(type, name);
    if (entry->instance)
        co_return entry->instance;
    if (!entry->pending) {
        SharedOutcome<std::shared_ptr<void>> outcome;
        entry->pending = outcome;
        try {
            auto made = co_await entry->asyncFactory();
            // The registry may have been reset meanwhile; only keep it if the
            // same registration is still there.
            if (Entry *still = find(type); still == entry) {
                entry->instance = made;
                entry->pending.reset();
            }
            outcome.resolve(made);
            co_return made;
        } catch (...) {
            if (Entry *still = find(type); still == entry)
                entry->pending.reset();
            outcome.reject(std::current_exception());
            throw;
        }
    }
    SharedOutcome<std::shared_ptr<void>> waiting = *entry->pending;
    co_return co_await waiting;
}

QStringList ServiceLocator::registrations() const
{
    std::vector<const Entry *> ordered;
    for (const auto &[type, entry] : entries_)
        ordered.push_back(entry.get());
    std::sort(ordered.begin(), ordered.end(), [](auto *a, auto *b) { return a->number < b->number; });
    QStringList names;
    for (const Entry *entry : ordered)
        names << entry->name;
    return names;
}

QCoro::Task<void> ServiceLocator::reset()
{
    std::vector<Entry *> ordered;
    for (auto &[type, entry] : entries_)
        ordered.push_back(entry.get());
    std::sort(ordered.begin(), ordered.end(), [](auto *a, auto *b) { return a->number > b->number; });
    for (Entry *entry : ordered) {
        if (entry->instance && entry->dispose && entry->kind != Kind::Factory)
            co_await entry->dispose(entry->instance.get());
    }
    entries_.clear();
    nextNumber_ = 0;
}

} // namespace korvel
