#pragma once

namespace korvel::test {

// Registers the Korvel QML module's types once per process, so engines made
// by a test can import Korvel.
void registerQmlTypes();

} // namespace korvel::test
