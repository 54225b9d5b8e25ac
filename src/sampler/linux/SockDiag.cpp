#include "sampler/linux/SockDiag.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace vt {

int openSockDiag() {
    int sock = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (sock < 0) return -1;
    timeval deadline{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &deadline, sizeof deadline);
    return sock;
}

}  // namespace vt
