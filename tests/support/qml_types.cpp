#include "support/qml_types.h"

void qml_register_types_Korvel();

namespace korvel::test {

void registerQmlTypes()
{
    static const bool registered = [] {
        qml_register_types_Korvel();
        return true;
    }();
    (void)registered;
}

} // namespace korvel::test
