#include "platform/http/trust.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "platform/base/ascii.hpp"

namespace http {
namespace {

constexpr std::uintmax_t kMaxFileSize = 1 << 20;
constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

class Bundle {
 public:
  void Add(std::string_view block) {
    if (seen_.insert(std::string(block)).second) {
      text_.append(block);
      text_ += '\n';
    }
  }
  std::string Take() { return std::move(text_); }

 private:
  std::set<std::string> seen_;
  std::string text_;
};

void appendCertificates(const std::filesystem::path& file, Bundle& out) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error) ||
      std::filesystem::file_size(file, error) > kMaxFileSize || error) {
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  for (std::size_t at = text.find(kBegin); at != std::string::npos;
       at = text.find(kBegin, at)) {
    std::size_t end = text.find(kEnd, at);
    if (end == std::string::npos) {
      return;
    }
    end += kEnd.size();
    out.Add(std::string_view(text).substr(at, end - at));
    at = end;
  }
}

bool isFile(std::string_view path) {
  std::error_code error;
  return !path.empty() &&
         std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

// Calls `visit` with each non-empty entry of the ':'-separated `list`.
template <typename Visit>
void forEachEntry(std::string_view list, Visit visit) {
  while (!list.empty()) {
    std::string_view entry = list.substr(0, list.find(':'));
    list.remove_prefix(std::min(list.size(), entry.size() + 1));
    if (!entry.empty()) {
      visit(entry);
    }
  }
}

// The path with links and dots resolved, so "/etc/ssl/certs/" and a link
// to it count as the same directory.
std::filesystem::path resolved(std::string_view directory) {
  std::error_code error;
  auto path = std::filesystem::weakly_canonical(directory, error);
  return error ? std::filesystem::path(directory) : path;
}

bool isSystemDirectory(std::string_view directory) {
  const std::filesystem::path path = resolved(directory);
  bool found = false;
  forEachEntry(kSystemCaDirectories, [&](std::string_view system) {
    found = found || path == resolved(system);
  });
  return found;
}

void append(std::string& list, std::string_view entry) {
  if (!list.empty()) {
    list += ':';
  }
  list += entry;
}

}  // namespace

TrustSource ChooseTrust(std::string_view cert_file,
                        std::string_view cert_directories,
                        std::string_view builtin_file) {
  TrustSource source;
  if (!cert_file.empty()) {
    source.file = cert_file;
  } else if (isFile(builtin_file)) {
    source.file = builtin_file;
  } else {
    for (std::string_view candidate : kSystemCaFiles) {
      if (isFile(candidate)) {
        source.file = candidate;
        break;
      }
    }
  }
  if (cert_directories.empty()) {
    source.hashed_directories = kSystemCaDirectories;
    return source;
  }
  forEachEntry(cert_directories, [&](std::string_view directory) {
    append(isSystemDirectory(directory) ? source.hashed_directories
                                        : source.read_directories,
           directory);
  });
  return source;
}

std::string TrustBundle(std::string_view file, std::string_view directories) {
  Bundle bundle;
  if (!file.empty()) {
    appendCertificates(std::filesystem::path(file), bundle);
  }
  forEachEntry(directories, [&](std::string_view directory) {
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(directory, error), end;
         !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
    // A stable order keeps the bundle the same from run to run.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
      appendCertificates(entry, bundle);
    }
  });
  return bundle.Take();
}

base::Result<std::string> InMemoryFile(std::string_view contents) {
  int fd = memfd_create("trust-bundle", MFD_CLOEXEC);
  if (fd < 0) {
    return base::Fail("cannot make a file in memory: " +
                      base::ErrnoText(errno));
  }
  for (std::string_view rest = contents; !rest.empty();) {
    ssize_t written = write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      std::string reason = base::ErrnoText(errno);
      close(fd);
      return base::Fail("cannot write a file in memory: " + reason);
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (access(path.c_str(), R_OK) != 0) {
    std::string reason = base::ErrnoText(errno);
    close(fd);
    return base::Fail("cannot open " + path + ": " + reason);
  }
  return path;
}

}  // namespace http
