#pragma once

namespace korvel {

// Initialises libsodium once per process; safe to call from any thread and
// as often as wanted. Throws std::runtime_error if the library cannot start.
void ensureSodium();

} // namespace korvel
