#include "files/temporary_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <mutex>

namespace vorlix {

namespace {

// Zero-initialised in full, so the table is constant-initialised: it lies in .bss
// untouched until a path is registered, instead of a start-up loop faulting in its
// 64 KiB in every run of the program.
struct CleanupSlot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a path
    char path[4096] = {};
};

constexpr int kCleanupSlots = 16;
constinit CleanupSlot cleanupSlots[kCleanupSlots];

extern "C" void RemoveTemporaryFilesAndDie(int signal) {
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.state.load() == 2) ::unlink(slot.path);
    // SA_RESETHAND gave the signal its default action back: die of it, as expected.
    ::raise(signal);
}

// Installs the handler for every signal whose default action ends the process, where
// it still has that action; a program's own handlers, or an ignored signal, are left
// alone. Only SIGKILL (and SIGSTOP, which does not end it) can't be caught: without
// O_TMPFILE, kill -9 leaves the temporary file.
void InstallCleanupHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                           SIGXFSZ, SIGPIPE, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP,
#ifdef SIGSTKFLT
                           SIGSTKFLT,
#endif
#ifdef SIGPWR
                           SIGPWR,
#endif
                           SIGIO}) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0) continue;
            if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveTemporaryFilesAndDie;
            sigfillset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

}  // namespace

int RegisterTemporary(const std::string& path) {
    if (path.size() >= sizeof cleanupSlots[0].path) return -1;
    InstallCleanupHandlers();
    for (int i = 0; i < kCleanupSlots; ++i) {
        int expected = 0;
        if (!cleanupSlots[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(cleanupSlots[i].path, path.c_str(), path.size() + 1);
        cleanupSlots[i].state.store(2);
        return i;
    }
    return -1;  // all taken: this file is only removed on the ordinary paths
}

void UnregisterTemporary(int* slot) {
    if (*slot >= 0) cleanupSlots[*slot].state.store(0);
    *slot = -1;
}

}  // namespace vorlix
