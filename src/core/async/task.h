#pragma once

#include <QCoroTask>
#include <QDebug>
#include <QLoggingCategory>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcAsync)

// Starts a task nobody awaits; a failure is logged instead of vanishing.
void spawn(QCoro::Task<void> task, const char *what = "task");

} // namespace korvel
