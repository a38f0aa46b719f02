#pragma once

#include "features/account/domain/account_error.h"

#include <QString>

namespace korvel {

class AppLocalizations;

namespace AccountLabels {
// The text of an account error.
QString accountErrorText(const AppLocalizations &texts, AccountError error);
} // namespace AccountLabels

} // namespace korvel
