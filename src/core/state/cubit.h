#pragma once

#include "core/state/state_holder.h"

#include <QDebug>
#include <concepts>
#include <typeinfo>
#include <utility>

namespace korvel {

template <class S>
concept HasTextForm = requires(const S &s) {
    { s.toString() } -> std::convertible_to<QString>;
};

template <class S>
QString stateText(const S &state)
{
    if constexpr (HasTextForm<S>)
        return state.toString();
    else
        return QString::fromLatin1(typeid(S).name());
}

// A state holder driven by method calls. It keeps an immutable value state and
// publishes only a changed one, never after close().
template <class S>
class Cubit : public StateHolder {
public:
    using State = S;

    explicit Cubit(S initial, QObject *parent = nullptr)
        : StateHolder(parent)
        , state_(std::move(initial))
    {
    }

    const S &state() const { return state_; }

protected:
    void emitState(S next)
    {
        if (isClosed() || next == state_)
            return;
        state_ = std::move(next);
        publishChange(stateText(state_));
    }

private:
    S state_;
};

} // namespace korvel
