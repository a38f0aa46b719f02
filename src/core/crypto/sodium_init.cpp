#include "core/crypto/sodium_init.h"

#include <sodium.h>
#include <stdexcept>

namespace korvel {

void ensureSodium()
{
    // A function-local static is initialised exactly once, even with
    // concurrent first callers.
    static const bool ready = [] { return sodium_init() >= 0; }();
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace korvel
