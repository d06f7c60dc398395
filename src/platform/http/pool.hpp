#pragma once
// The process-wide side of the client, private to it: libcurl's global
// set-up, the share handle that pools connections, DNS answers and TLS
// sessions, and the bookkeeping that tells the traces whether a connection
// is new or reused and how long it was idle.

#include <curl/curl.h>

#include <string>

#include "platform/http/trace.hpp"

namespace http::pool {

// The share handle; null if libcurl could not make one (then nothing is
// pooled, but requests still work).
CURLSH* Share();

// Connections are known by their address pair, the one identity both the
// pre-request and the socket-close callbacks can see.
std::string ConnectionKey(const std::string& local_ip, int local_port,
                          const std::string& remote_ip, int remote_port);

// A request starts on the connection `key`: returns what GotConn reports.
ConnInfo Acquire(const std::string& key);
// The request on `key` is over; the connection waits in the pool from now.
void Release(const std::string& key);

// libcurl's socket-close callback: forgets the connection, closes `socket`.
int CloseSocket(void* unused, curl_socket_t socket);

}  // namespace http::pool
