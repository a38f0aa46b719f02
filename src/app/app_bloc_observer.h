#pragma once

#include "core/state/state_holder.h"

#include <QLoggingCategory>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcState)

// Writes every state change and every error of every state holder to the
// debug log. State text forms never carry keys or credentials.
class AppBlocObserver final : public StateObserver {
public:
    void onChange(const StateHolder &holder, const QString &stateText) override;
    void onError(const StateHolder &holder, const QString &error) override;
};

} // namespace korvel
