#include "app/InstanceServer.h"

#include <QSocketNotifier>
#include <cerrno>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace instance {

InstanceServer::InstanceServer(Fd listener, std::function<void(const Launch&)> onRequest)
    : listener_(std::move(listener)), onRequest_(std::move(onRequest)),
      accepting_(new QSocketNotifier(listener_.Get(), QSocketNotifier::Read, this)) {
    connect(accepting_, &QSocketNotifier::activated, this, &InstanceServer::AcceptAll);
    sweep_.setInterval(kPeerTimeoutMs / 4);
    connect(&sweep_, &QTimer::timeout, this, &InstanceServer::DropExpired);
}

InstanceServer::~InstanceServer() {
    while (!peers_.empty())
        Drop(peers_.begin());
}

void InstanceServer::AcceptAll() {
    for (;;) {
        Fd fd(::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of handles or memory: try again shortly instead of spinning or giving up.
            PauseAccepting();
            return;
        }
        if (PeerUid(fd.Get()) != ::geteuid())
            continue;
        // The oldest peer makes room, so idle connections cannot shut out a real request.
        if (peers_.size() >= kMaxPeers)
            Drop(peers_.begin());
        Peer& peer = peers_.emplace_back();
        peer.fd = std::move(fd);
        peer.deadline = QDeadlineTimer(kPeerTimeoutMs);
        peer.notifier = new QSocketNotifier(peer.fd.Get(), QSocketNotifier::Read, this);
        const auto it = std::prev(peers_.end());
        connect(peer.notifier, &QSocketNotifier::activated, this, [this, it] { ReadFrom(it); });
        if (!sweep_.isActive())
            sweep_.start();
    }
}

void InstanceServer::PauseAccepting() {
    accepting_->setEnabled(false);
    QTimer::singleShot(100, this, [this] { accepting_->setEnabled(true); });
}

namespace {

// What a request can still become: "raise", then a space or the line's end.
bool CanBecomeRequest(std::string_view received) {
    constexpr std::string_view kRaise = "raise";
    if (received.size() <= kRaise.size())
        return kRaise.starts_with(received);
    return received.starts_with(kRaise) && received[kRaise.size()] == ' ';
}

} // namespace

void InstanceServer::ReadFrom(Peers::iterator peer) {
    char buffer[kMaxRequestBytes];
    // Never more than the rest of the longest request: a flood stays in the peer's socket.
    const ssize_t n = ::read(peer->fd.Get(), buffer, kMaxRequestBytes - peer->received.size());
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        Drop(peer);
        return;
    }
    peer->received.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = peer->received.find('\n');
    if (end == std::string::npos) {
        if (peer->received.size() >= kMaxRequestBytes || !CanBecomeRequest(peer->received))
            Drop(peer);
        return;
    }
    const std::optional<Launch> launch =
        ParseRequest(std::string_view(peer->received).substr(0, end + 1));
    Drop(peer);
    if (launch)
        onRequest_(*launch);
}

void InstanceServer::Drop(Peers::iterator peer) {
    // Deleted later: this may run inside the notifier's own signal.
    peer->notifier->setEnabled(false);
    peer->notifier->deleteLater();
    peers_.erase(peer);
    if (peers_.empty())
        sweep_.stop();
}

void InstanceServer::DropExpired() {
    for (auto it = peers_.begin(); it != peers_.end();) {
        const auto next = std::next(it);
        if (it->deadline.hasExpired())
            Drop(it);
        it = next;
    }
}

} // namespace instance
