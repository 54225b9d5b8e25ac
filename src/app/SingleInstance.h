#pragma once
// One running copy per user and support folder. The first copy holds a name in the abstract socket
// namespace, made of the user and the support folder's path, for as long as it runs, and listens on it;
// where the folder is ours it also holds a lock on instance.lock there and listens on instance.sock beside
// it (0600, in the 0700 folder). The name holds whatever becomes of the folder (moved away, deleted, a
// link, read-only), and goes with the process however it ends. A later launch finds the name or the lock
// taken, connects, and the running copy shows its window: connecting is the whole request, and the
// running copy answers only peers of its own user, as the later launch trusts only a listener of its own
// user. Anyone may bind a name, and ours is plain to compute: one that the kernel says another user holds
// is nothing of ours, for a hidden launch too (which asks nothing of a running copy), and the folder's
// lock decides alone. A socket left by a crash is replaced by the next first copy. Plain POSIX, so it runs before the application's toolkit exists.
//
// A copy that is stopping keeps the name and the lock until it has gone (its history is still being
// written), but stops taking requests: a launch meanwhile, shown or hidden, sees it refuse and waits for
// it to go, then runs in its place, rather than being answered by a copy about to end.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt {

class SingleInstance {
public:
    enum class Outcome {
        first,       // this is the running copy now
        shown,       // another copy runs and has shown its window
        notShown,    // another copy runs; it was not asked, or did not answer in time
        refused,     // the folder can never hold our files (refusal() says why): this copy runs without it
        stillStopping,  // another copy is stopping and was still there when the wait for it ended
        cancelled,      // a stop signal came while waiting for a copy that is stopping
    };
    // How long a launch waits for a copy that is stopping to go.
    static constexpr std::chrono::seconds stoppingWait{30};

    // `folder` holds the lock and the socket: by default the support folder.
    explicit SingleInstance(std::string folder = {});
    // Stops listening, removes our socket and lets the lock go.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the name and the lock, or, when another copy holds either and `askToShow`, asks that copy to
    // show its window, trying for up to `wait` (a copy that is starting may not listen yet). A copy that
    // is stopping is waited for, up to `stopping`, whether or not this launch would ask anything of it,
    // and this one takes its place once it has gone. Where the folder cannot be made ours, nothing is put
    // in it, and the name alone keeps this copy the only one; where neither can be had, this copy runs as
    // the first: for the person, a second copy is better than none.
    Outcome claim(bool askToShow, std::chrono::milliseconds wait = std::chrono::milliseconds(2000),
                  std::chrono::milliseconds stopping = stoppingWait);
    // Why the folder cannot be ours, after a claim that was refused.
    const std::string& refusal() const { return refusal_; }
    const std::string& folder() const { return folder_; }

    // The listening sockets for the event loop to watch; none when not listening.
    std::vector<int> listeningFds() const;
    // Accepts every waiting connection, answers our own user's and returns how many asked to show the
    // window. Never blocks.
    int acceptRequests();
    // Stops listening on the folder's socket and removes it (only ours: the inode is checked). The name
    // and the lock stay.
    void stopListening();
    // This copy is stopping: from now on launches are refused (the name's socket is shut for reading, the
    // folder's goes) and those that connected already are closed unanswered, so that they wait for this
    // copy to go. The name and the lock stay until it has.
    void stopping();

    std::string lockPath() const { return folder_ + "/instance.lock"; }
    std::string socketPath() const { return folder_ + "/instance.sock"; }

private:
    enum class Lock { taken, held, unavailable };
    // What holds the name or the lock: a copy of ours that takes requests, or one that is stopping,
    // another user's socket, nothing any more, or what the kernel does not tell.
    enum class Holder { ours, stopping, another, gone, unknown };
    Lock takeName();
    // What holds the name or the lock, as far as it can be told without asking anything of it.
    Holder holder(Lock name) const;
    Lock tryLock();
    void listen();
    bool askRunningCopy(std::chrono::milliseconds timeout);

    std::string folder_;
    std::string name_;  // in the abstract namespace, without its leading zero byte
    std::string refusal_;
    int named_ = -1;         // bound to the name and listening on it
    bool squatted_ = false;  // the name is held by another user's process
    int lock_ = -1;
    int listen_ = -1;
    std::optional<std::pair<dev_t, ino_t>> bound_;
};

}  // namespace vt
