// Quit signals sent by a real other process reach the watch's callback from
// the main loop, once per signal, and the default actions come back after.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SessionEndWatch.h"

namespace {

// Runs the default main context until done() or about five seconds pass.
bool IterateUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        g_main_context_iteration(nullptr, FALSE);
        usleep(1000);
    }
    return true;
}

void SendFromAnotherProcess(int signal) {
    const pid_t target = getpid();
    const pid_t pid = fork();
    if (pid == 0) _exit(kill(target, signal) == 0 ? 0 : 1);
    waitpid(pid, nullptr, 0);
}

TEST(SessionEnd, EachQuitSignalRunsTheCallbackOnceFromTheMainLoop) {
    int calls = 0;
    {
        SessionEndWatch watch([&] { ++calls; }, [] {});
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            const int before = calls;
            SendFromAnotherProcess(signal);
            // Nothing runs inside the signal handler: only the loop calls back.
            EXPECT_EQ(calls, before) << signal;
            EXPECT_TRUE(IterateUntil([&] { return calls == before + 1; })) << signal;
            for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
            EXPECT_EQ(calls, before + 1) << signal;
        }
    }
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction action;
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

}  // namespace
