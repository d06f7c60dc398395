#pragma once
// Where TLS peers' certificates are checked against. As Go programs on
// Linux: the CA file is SSL_CERT_FILE or the system bundle, the directories
// SSL_CERT_DIR or the system's; users behind a corporate CA rely on both
// variables. Every command pays for what is read here, so the system
// directories are never read whole: the TLS library looks a certificate up
// in them by its hashed name (c_rehash links) only when a chain needs it.
// Directories named in SSL_CERT_DIR are read file by file, as Go reads them,
// because their files need not carry hashed names, and handed to the TLS
// library as one in-memory bundle with the CA file's certificates.

#include <string>
#include <string_view>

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
  // A PEM file the TLS library reads; empty for none.
  std::string file;
  // ':'-separated directories: searched by hashed name, or, with
  // `read_directories`, read whole into the bundle.
  std::string directories;
  // Whether `TrustBundle(file, directories)` is to be handed over instead.
  bool read_directories = false;

  friend bool operator==(const TrustSource&, const TrustSource&) = default;
};

// Chooses the trust source from SSL_CERT_FILE `cert_file` and SSL_CERT_DIR
// `cert_directories` (each empty when unset). Without `cert_file` the CA
// file is `builtin_file` (the TLS client's own default, may be empty) or
// else the first of `kSystemCaFiles` that exists, or none.
TrustSource ChooseTrust(std::string_view cert_file,
                        std::string_view cert_directories,
                        std::string_view builtin_file);

// The PEM certificate blocks of `file` and of every regular file in the
// ':'-separated `directories`, each distinct block once. Files without
// certificates, unreadable files and files larger than 1 MiB are skipped.
std::string TrustBundle(std::string_view file, std::string_view directories);

}  // namespace http
