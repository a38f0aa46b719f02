/*
 * Passes values, errors and the end of a stream to its listeners, directly inside the call that
 * sends them. listen() puts a Listener into a shared map and returns a Subscription that owns it
 * too; send() hands each item to deliver(), which calls a handler or, while paused, stores the
 * item. The listener knows the map only weakly, so a Subscription may outlive its Broadcast.
 * Nothing here locks, so one stream and its subscriptions belong on one thread.
 */
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace korvel {

// Handle of one listener; cancels on destruction. Paused subscriptions hold
// the values they receive and deliver them, in order, on resume().
class Subscription {
public:
    // Hides the value type, so that Subscription need not be a template.
    struct Control {
        virtual ~Control() = default;
        virtual void cancel() = 0;
        virtual void pause() = 0;
        virtual void resume() = 0;
        virtual bool isActive() const = 0;
    };

    Subscription() = default;
    explicit Subscription(std::shared_ptr<Control> control)
        : control_(std::move(control))
    {
    }
    Subscription(Subscription &&) noexcept = default;
    Subscription &operator=(Subscription &&other) noexcept
    {
        // Without this test, assigning a subscription to itself would cancel it.
        if (this != &other) {
            cancel();
            control_ = std::move(other.control_);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (control_)
            control_->cancel();
        control_.reset();
    }
    void pause()
    {
        if (control_)
            control_->pause();
    }
    void resume()
    {
        if (control_)
            control_->resume();
    }
    bool isActive() const { return control_ && control_->isActive(); }

private:
    std::shared_ptr<Control> control_;
};

template <class T>
struct StreamHandlers {
    // Each handler may be left empty; its items are then dropped.
    std::function<void(const T &)> onValue;
    std::function<void(const QString &)> onError;
    std::function<void()> onDone;
};

// A broadcast change stream: every listener gets every value added while it
// listens; nothing is kept for later listeners.
template <class T>
class Broadcast {
    struct Listener : Subscription::Control {
        // Weak because the map owns the listener: a shared pointer back would keep both alive for
        // good.
        std::weak_ptr<std::map<quint64, std::shared_ptr<Listener>>> owner;
        quint64 id = 0;
        StreamHandlers<T> handlers;
        bool paused = false;
        bool active = true;
        // A value, an error text or, as std::monostate, the end. T has to differ from the other
        // two types, or std::get_if does not compile.
        std::deque<std::variant<T, QString, std::monostate>> held;

        void cancel() override
        {
            // Cleared first, because a running send() may still have this listener in its copied
            // list; deliver() then skips it.
            active = false;
            held.clear();
            if (auto map = owner.lock())
                map->erase(id);
        }
        void pause() override { paused = true; }
        void resume() override
        {
            if (!paused)
                return;
            paused = false;
            while (active && !paused && !held.empty()) {
                // Taken out before it is delivered, so a handler that pauses again keeps only the
                // rest: with 1, 2, 3 held and a pause during 1, the values 2 and 3 stay.
                auto item = std::move(held.front());
                held.pop_front();
                deliver(item);
            }
        }
        bool isActive() const override { return active; }

        void deliver(const std::variant<T, QString, std::monostate> &item)
        {
            if (!active)
                return;
            if (paused) {
                // The end is held as well, so a paused listener stays active after the stream
                // closed and gets onDone on resume().
                held.push_back(item);
                return;
            }
            if (const T *value = std::get_if<T>(&item)) {
                if (handlers.onValue)
                    handlers.onValue(*value);
            } else if (const QString *error = std::get_if<QString>(&item)) {
                if (handlers.onError)
                    handlers.onError(*error);
            } else {
                // Set before the handler runs, so isActive() is already false inside onDone.
                active = false;
                if (handlers.onDone)
                    handlers.onDone();
            }
        }
    };
    using Map = std::map<quint64, std::shared_ptr<Listener>>;

public:
    Broadcast()
        : listeners_(std::make_shared<Map>())
    {
    }
    // Listeners that are not paused get onDone from within the destructor.
    ~Broadcast() { close(); }

    Subscription listen(StreamHandlers<T> handlers)
    {
        auto listener = std::make_shared<Listener>();
        listener->owner = listeners_;
        listener->id = ++nextId_;
        listener->handlers = std::move(handlers);
        if (closed_) {
            // On a closed stream onDone runs before listen() returns, when the caller does not
            // have its Subscription yet.
            listener->deliver(std::monostate{});
            return Subscription(listener);
        }
        (*listeners_)[listener->id] = listener;
        return Subscription(listener);
    }

    Subscription listen(std::function<void(const T &)> onValue)
    {
        return listen(StreamHandlers<T>{std::move(onValue), {}, {}});
    }

    bool hasListener() const { return !listeners_->empty(); }
    bool isClosed() const { return closed_; }

    void add(const T &value) { send(value); }
    void addError(const QString &error) { send(error); }
    void close()
    {
        if (closed_)
            return;
        // Set before sending, so that a close() from a handler returns at once and a listen() from
        // onDone gets its end directly, not a place in the map cleared below.
        closed_ = true;
        send(std::monostate{});
        listeners_->clear();
    }

private:
    void send(const std::variant<T, QString, std::monostate> &item)
    {
        // Copy first: a listener may cancel itself or others while handling.
        std::vector<std::shared_ptr<Listener>> targets;
        // The map is sorted by id, so listeners are served in the order they joined. One that
        // joins during the sending is not in the copy and misses this item.
        targets.reserve(listeners_->size());
        for (auto &[id, listener] : *listeners_)
            targets.push_back(listener);
        for (auto &listener : targets)
            listener->deliver(item);
    }

    std::shared_ptr<Map> listeners_;
    quint64 nextId_ = 0;
    bool closed_ = false;
};

} // namespace korvel
