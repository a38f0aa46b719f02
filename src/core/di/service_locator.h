#pragma once

#include "core/async/shared_outcome.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace korvel {

class RegistryError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

template <class T>
using DisposeHook = std::function<QCoro::Task<void>(T &)>;

// The process-wide service registry: singletons, lazy singletons, asynchronous
// lazy singletons and factories, keyed by type, numbered in registration order.
// reset() releases created instances through their dispose hooks from the
// highest number down, then forgets every registration.
class ServiceLocator {
public:
    enum class Kind { Singleton, LazySingleton, AsyncLazySingleton, Factory };

    template <class T>
    void registerSingleton(std::shared_ptr<T> instance, DisposeHook<T> dispose = {})
    {
        Entry &entry = add<T>(Kind::Singleton, std::move(dispose));
        entry.instance = std::move(instance);
    }

    template <class T>
    void registerLazySingleton(std::function<std::shared_ptr<T>()> factory, DisposeHook<T> dispose = {})
    {
        Entry &entry = add<T>(Kind::LazySingleton, std::move(dispose));
        entry.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
    }

    template <class T>
    void registerLazySingletonAsync(std::function<QCoro::Task<std::shared_ptr<T>>()> factory)
    {
        Entry &entry = add<T>(Kind::AsyncLazySingleton, {});
        entry.asyncFactory = [factory = std::move(factory)]() -> QCoro::Task<std::shared_ptr<void>> {
            std::shared_ptr<T> made = co_await factory();
            co_return std::static_pointer_cast<void>(made);
        };
    }

    template <class T>
    void registerFactory(std::function<std::shared_ptr<T>()> factory)
    {
        Entry &entry = add<T>(Kind::Factory, {});
        entry.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
    }

    template <class T>
    bool isRegistered() const
    {
        return find(typeid(T)) != nullptr;
    }

    // Synchronous lookup; for factories a new instance each time.
    template <class T>
    std::shared_ptr<T> get()
    {
        return std::static_pointer_cast<T>(getErased(typeid(T), typeName<T>()));
    }

    // Asynchronous lookup; the only way to reach asynchronous lazy singletons.
    template <class T>
    QCoro::Task<std::shared_ptr<T>> getAsync()
    {
        std::shared_ptr<void> made = co_await getAsyncErased(typeid(T), typeName<T>());
        co_return std::static_pointer_cast<T>(made);
    }

    // The registration number, or -1.
    template <class T>
    int numberOf() const
    {
        const Entry *entry = find(typeid(T));
        return entry ? entry->number : -1;
    }

    template <class T>
    bool hasInstance() const
    {
        const Entry *entry = find(typeid(T));
        return entry && entry->instance;
    }

    // Type names in registration order.
    QStringList registrations() const;
    int size() const { return int(entries_.size()); }

    QCoro::Task<void> reset();

    template <class T>
    static QString typeName()
    {
        return demangle(typeid(T).name());
    }

private:
    struct Entry {
        int number = 0;
        Kind kind = Kind::Singleton;
        QString name;
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
        std::function<QCoro::Task<std::shared_ptr<void>>()> asyncFactory;
        std::function<QCoro::Task<void>(void *)> dispose;
        std::optional<SharedOutcome<std::shared_ptr<void>>> pending;
    };

    template <class T>
    Entry &add(Kind kind, DisposeHook<T> dispose)
    {
        Entry &entry = addErased(typeid(T), typeName<T>(), kind);
        if (dispose)
            entry.dispose = [dispose = std::move(dispose)](void *instance) { return dispose(*static_cast<T *>(instance)); };
        return entry;
    }

    Entry &addErased(std::type_index type, const QString &name, Kind kind);
    const Entry *find(std::type_index type) const;
    Entry *find(std::type_index type);
    std::shared_ptr<void> getErased(std::type_index type, const QString &name);
    QCoro::Task<std::shared_ptr<void>> getAsyncErased(std::type_index type, QString name);
    static QString demangle(const char *name);

    std::map<std::type_index, std::unique_ptr<Entry>> entries_;
    int nextNumber_ = 0;
};

// The single registry of the process.
ServiceLocator &serviceLocator();

} // namespace korvel
