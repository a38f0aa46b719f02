#pragma once

#include <QObject>
#include <chrono>

namespace korvel {

// Writes the program must finish before it ends. A write holds a token while
// it runs (also across its awaits); the shutdown keeps the event loop going
// until none is left, so that a change made just before quitting is not cut
// off between its steps (once the loop has ended, no awaited reply arrives).
// UI thread only.
class PendingWrites : public QObject {
    Q_OBJECT
public:
    class Token {
    public:
        Token();
        ~Token();
        Token(Token &&other) noexcept;
        Token &operator=(Token &&other) noexcept;
        Token(const Token &) = delete;
        Token &operator=(const Token &) = delete;

    private:
        bool active_ = true;
    };

    static Token begin() { return Token(); }
    static int count();

    // Runs the event loop until no write is pending or `timeout` has passed;
    // true when none is left.
    static bool drain(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void allDone();

private:
    static PendingWrites &instance();
    int count_ = 0;
};

} // namespace korvel
