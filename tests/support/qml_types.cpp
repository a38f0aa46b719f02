/*
 * Registers the QML types and sets the button labels in a static initialiser, so repeated calls do
 * nothing.
 */
#include "support/qml_types.h"

#include "core/widgets/button_labels.h"

void qml_register_types_Korvel();

namespace korvel::test {

void registerQmlTypes()
{
    static const bool registered = [] {
        qml_register_types_Korvel();
        useMixedCaseButtonLabels();
        return true;
    }();
    (void)registered;
}

} // namespace korvel::test
