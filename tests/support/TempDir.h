// Helpers of the core tests that touch files: a fresh temporary directory per
// test, whole-file reads and writes, and running code in a child process with
// other limits or another user.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SafeFile.h"

class TempDirTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quillane-core-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // Tests that run as another user must be able to reach the files.
        std::filesystem::permissions(dir, std::filesystem::perms(0755));
    }
    void TearDown() override {
        for (auto& cleanup : cleanups) cleanup();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Names in a directory, sorted; shows left-over temporary files.
    static std::vector<std::string> Entries(const std::string& directory) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(directory))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

public:
    std::string dir;
    std::vector<std::function<void()>> cleanups;  // run before the directory goes
};

// Runs save in a forked child after setup, and hands its result back.
inline FileResult RunInChild(const std::function<void()>& setup,
                             const std::function<FileResult()>& save) {
    int fds[2];
    if (pipe(fds) != 0) return FileResult::Failure("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setup();
        const FileResult r = save();
        const std::string msg = std::string(r.ok ? "1" : "0") + r.error;
        (void)!write(fds[1], msg.data(), msg.size());
        _exit(0);
    }
    close(fds[1]);
    std::string msg;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (msg.empty()) return FileResult::Failure("child died");
    return FileResult{msg[0] == '1', msg.substr(1)};
}
