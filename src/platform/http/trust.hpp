#pragma once
// Extra trust for TLS peers from SSL_CERT_DIR. Go programs on Linux read
// every certificate file in those directories, hashed names or not, besides
// the CA file (SSL_CERT_FILE or the system bundle); users behind a corporate
// CA set them that way. The client reads the same files and hands them to the
// TLS library as one in-memory bundle.

#include <string>
#include <string_view>

namespace http {

// The PEM certificate blocks of `file` and of every regular file in the
// ':'-separated `directories`, each distinct block once. Files without
// certificates, unreadable files and files larger than 1 MiB are skipped.
std::string TrustBundle(std::string_view file, std::string_view directories);

}  // namespace http
