#pragma once

// A desktop keyring for tests: a private D-Bus session bus (its own
// dbus-daemon, reachable by no one else) with a small Secret Service
// (org.freedesktop.secrets) that answers what QtKeychain's libsecret backend
// asks. It runs in a child process of the test program (the program starts
// itself again with fakeKeyringArgument), so that nothing the test process
// does with the bus can hold it up.
//
// Locked, it behaves like a keyring whose unlock prompt cannot show: items
// are found but stay locked, every unlock prompt is dismissed, and creating
// or deleting items fails with IsLocked.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace korvel::test {

inline constexpr char fakeKeyringArgument[] = "--fake-secret-service";

// In main(), before the application object: runs the Secret Service when
// the program was started as one and gives its exit code; none otherwise.
std::optional<int> runFakeKeyringIfAsked(int argc, char **argv);

// Use in place of QTEST_MAIN in a test of the fake keyring.
#define KORVEL_KEYRING_TEST_MAIN(TestObject)                                                                           \
    QTEST_MAIN_WRAPPER(                                                                                                \
        TestObject,                                                                                                    \
        if (const std::optional<int> code = korvel::test::runFakeKeyringIfAsked(argc, argv)) return *code;             \
        QTEST_MAIN_SETUP())

class FakeKeyring {
public:
    FakeKeyring() = default;
    ~FakeKeyring();
    FakeKeyring(const FakeKeyring &) = delete;
    FakeKeyring &operator=(const FakeKeyring &) = delete;

    // Starts the bus and the Secret Service and points this process at the
    // bus, with QtKeychain on its libsecret backend. Call before anything in
    // the process uses the session bus. Empty on success, else why not.
    QString start();
    // Stops both (also done by the destructor).
    void stop();

    // Locks or unlocks the keyring's collection.
    bool setLocked(bool locked);
    // Forgets every item and unlocks.
    bool reset();
    // "server/user" of every item, in the order they were made.
    QStringList items();
    // Unlock prompts shown (and dismissed) so far.
    int prompts();

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QProcess service_;
};

} // namespace korvel::test
