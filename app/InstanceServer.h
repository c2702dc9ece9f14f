// The running instance's side of the single-instance socket: it takes requests from
// this user's later starts and nothing else, and no peer can hold it up.
#pragma once

#include "app/Instance.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <list>
#include <memory>
#include <string>

class QSocketNotifier;

namespace instance {

class InstanceServer : public QObject {
public:
    static constexpr std::size_t kMaxPeers = 16;
    static constexpr int kPeerTimeoutMs = 1000;

    // onRequest runs for each complete request of a peer of this user, with the launch
    // it hands over.
    InstanceServer(Fd listener, std::function<void(const Launch&)> onRequest);
    ~InstanceServer() override;

    std::size_t HeldPeers() const { return peers_.size(); }

private:
    struct Peer {
        Fd fd;
        QSocketNotifier* notifier = nullptr;
        QDeadlineTimer deadline;
        std::string received;
    };
    using Peers = std::list<Peer>;

    void AcceptAll();
    void PauseAccepting();
    void ReadFrom(Peers::iterator peer);
    void Drop(Peers::iterator peer);
    void DropExpired();

    Fd listener_;
    std::function<void(const Launch&)> onRequest_;
    QSocketNotifier* accepting_;
    QTimer sweep_;
    Peers peers_;
};

} // namespace instance
