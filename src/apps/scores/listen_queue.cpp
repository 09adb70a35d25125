/*
 * Finds the server's listening socket among the process's open descriptors and lengthens its
 * accept queue. It walks /proc/self/fd and keeps each descriptor that is a listening socket bound
 * to `port` over IPv4 or IPv6, then calls listen on it again.
 */
#include "apps/scores/listen_queue.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qvz::scores {

void WidenListenQueue(int port) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const int fd = std::atoi(entry.path().filename().c_str());
    int listening = 0;
    socklen_t size = sizeof listening;
    // A descriptor that is not a socket makes getsockopt fail, and a socket that is not listening
    // gives 0; either way it is passed over.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) continue;
    int bound = 0;
    if (address.ss_family == AF_INET) {
      bound = ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    } else if (address.ss_family == AF_INET6) {
      bound = ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    }
    // Listening again on a listening socket only sets its queue's length.
    if (bound == port) listen(fd, SOMAXCONN);
  }
}

}  // namespace qvz::scores
