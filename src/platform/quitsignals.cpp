/*
 * Relays POSIX signals to the event loop through a self-pipe. The handler writes the signal number
 * as one byte into a nonblocking pipe, and a QSocketNotifier on the read end drains it and emits
 * QuitRequested for each byte. WriteEnd is the only state shared with the handler, so one instance
 * works at a time. The destructor restores the default handlers before clearing WriteEnd and
 * closing the pipe.
 */
#include "quitsignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the pipe; a signal handler may only do async-signal-safe work.
volatile sig_atomic_t WriteEnd = -1;
const int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// Only reads a sig_atomic_t and calls write, both allowed in a handler. With O_NONBLOCK, a full
// pipe makes the write fail and drops the byte instead of blocking.
void OnSignal(int number) {
    const int fd = WriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
    }
}

} // namespace

TQuitSignals::TQuitSignals(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, no handlers are installed and the default signal actions stay.
    if (pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    WriteEnd = FPipe[1];
    FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Reads until the empty nonblocking pipe returns -1, so several signals that arrive before
        // the notifier fires each produce a QuitRequested.
        while (read(FPipe[0], &byte, 1) == 1)
            emit QuitRequested(byte);
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : Handled)
        sigaction(number, &action, nullptr);
}

TQuitSignals::~TQuitSignals() {
    // The handlers are reset first, so no handler can write to a descriptor about to be closed.
    // The notifier then goes before the read end it watches is closed.
    for (int number : Handled)
        signal(number, SIG_DFL);
    WriteEnd = -1;
    FNotifier.reset();
    for (int fd : FPipe)
        if (fd >= 0)
            close(fd);
}
