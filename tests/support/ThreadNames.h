// The threads of the test's own process by the names they carry, as the
// system lists them: how a test sees the threads the program starts.
#pragma once

#include <fstream>
#include <string>

#include <dirent.h>

inline int ThreadsNamed(const std::string& name) {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + task->d_name + "/comm");
            std::string line;
            if (std::getline(comm, line) && line == name) ++count;
        }
        closedir(tasks);
    }
    return count;
}
