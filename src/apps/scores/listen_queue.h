// The queue of connections the kernel keeps for the server before it accepts them.
#pragma once

namespace qvz::scores {

// Lets the listening socket on `port` queue as many connections as the system allows. The HTTP
// library as Debian builds it listens with room for 5: a burst of new connections beyond that is
// dropped, and each dropped client tries again only a second or more later.
void WidenListenQueue(int port);

}  // namespace qvz::scores
