// One instance per folder: the running instance owns a session-bus name made
// from its folder, and a second start in the same folder asks it to show its
// configuration window instead of starting again.
#pragma once

#include <functional>
#include <memory>
#include <string>

// The bus name of the instance running in folder.
std::string InstanceBusName(const std::string& folder);

class InstanceBus {
public:
    enum class Outcome {
        Claimed,      // this process is the folder's instance on the bus
        OtherRaised,  // another instance runs there and was asked to show itself
        NoBus,        // no session bus (or no answer from the other instance)
    };

    // Claims the folder's name. Touches no file, so a second start leaves the
    // first one's files alone. detail says what went wrong for NoBus.
    static std::unique_ptr<InstanceBus> Claim(const std::string& folder, Outcome& outcome,
                                              std::string& detail);
    ~InstanceBus();

    // What to do when a second start asks to be shown; runs on the GUI
    // thread. Requests that come before it is set are kept for it.
    void OnShowRequest(std::function<void()> handler);

private:
    InstanceBus() = default;
    void ShowRequested();

    struct Connection;
    std::unique_ptr<Connection> connection;
    std::function<void()> handler;
    bool pending = false;
};
