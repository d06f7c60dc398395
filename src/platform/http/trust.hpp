#pragma once
// Where TLS peers' certificates are checked against. As Go programs on
// Linux: the CA file is SSL_CERT_FILE or the system bundle, the directories
// SSL_CERT_DIR or the system's; users behind a corporate CA rely on both
// variables. Every command pays for what is read here, so the system
// directories are never read whole, even when SSL_CERT_DIR names them (many
// environments set it to the system's): the TLS library looks a certificate
// up in them by its hashed name (c_rehash links, which the system's
// certificate tools keep for every file) only when a chain needs it. Other
// directories named in SSL_CERT_DIR are read file by file, as Go reads
// them, because their files need not carry hashed names, and handed to the
// TLS library as one in-memory bundle with the CA file's certificates.

#include <string>
#include <string_view>

#include "platform/base/result.hpp"

namespace http {

// The system CA bundles, the first present one standing for the system.
inline constexpr std::string_view kSystemCaFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};

// The system CA directories, ':'-separated as the TLS library takes them.
inline constexpr std::string_view kSystemCaDirectories =
    "/etc/ssl/certs:/etc/pki/tls/certs";

struct TrustSource {
  // The CA file; empty for none. With `read_directories` it goes into the
  // in-memory bundle, otherwise the TLS library reads it.
  std::string file;
  // ':'-separated directories the TLS library searches by hashed name.
  std::string hashed_directories;
  // ':'-separated directories to read whole: when not empty, the TLS
  // library is handed `TrustBundle(file, read_directories)` instead of
  // `file`.
  std::string read_directories;

  friend bool operator==(const TrustSource&, const TrustSource&) = default;
};

// Chooses the trust source from SSL_CERT_FILE `cert_file` and SSL_CERT_DIR
// `cert_directories` (each empty when unset). Without `cert_file` the CA
// file is `builtin_file` (the TLS client's own default, may be empty) or
// else the first of `kSystemCaFiles` that exists, or none. Without
// `cert_directories` the system directories are searched by hashed name;
// with it, those of its directories that are system directories (by their
// resolved paths) are, and the others are read whole.
TrustSource ChooseTrust(std::string_view cert_file,
                        std::string_view cert_directories,
                        std::string_view builtin_file);

// The PEM certificate blocks of `file` and of every regular file in the
// ':'-separated `directories`, each distinct block once. Files without
// certificates, unreadable files and files larger than 1 MiB are skipped.
std::string TrustBundle(std::string_view file, std::string_view directories);

// `contents` as a file the TLS library can open by name, for libraries that
// take no bundle from memory: an anonymous file in memory, open for the
// rest of the process, named by its /proc/self/fd path. Nothing touches a
// disk or outlives the process. Fails when the system offers no such file.
[[nodiscard]] base::Result<std::string> InMemoryFile(std::string_view contents);

}  // namespace http
