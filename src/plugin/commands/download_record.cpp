/*
 * Decides what a download may do with its destination file, then follows that file until it can be
 * marked complete. The DownloadFile constructor reads the file's record where there is one to
 * read, and PlanDownload, which touches no file, turns it into fetch, complete or refuse. For a
 * fetch, Opened must run before the first byte is copied: it creates the gzip check that Wrote and
 * Finished rely on, and both do nothing without it. Finished marks the record complete only if the
 * plan says one is held.
 */
#include "plugin/commands/download_record.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/base/ascii.hpp"
#include "platform/base/format.hpp"
#include "platform/progress/line.hpp"
#include "plugin/i18n.hpp"

namespace plugin {

namespace {

constexpr const char* kAttribute = "user.logging.download";
constexpr std::string_view kPartial = "partial ";
constexpr std::string_view kComplete = "complete ";
// How long the check may go on after the last byte before the wait is told.
constexpr std::chrono::seconds kPatience{1};

// The size must exceed the prefix, so "complete " with no session id stays kNone, the state a new
// lookup starts with. "partial s-1" gives session "s-1" with complete false. The two prefixes
// differ in their first letter, so at most one matches.
RecordLookup parseRecord(std::string_view value) {
  RecordLookup lookup;
  for (auto [prefix, complete] :
       {std::pair{kPartial, false}, std::pair{kComplete, true}}) {
    if (value.size() > prefix.size() && value.starts_with(prefix)) {
      lookup.state = RecordLookup::State::kFound;
      lookup.record = {std::string(value.substr(prefix.size())), complete};
    }
  }
  return lookup;
}

std::string faultText(const base::GzipFault& fault) {
  switch (fault.problem) {
    case base::GzipProblem::kChecksum:
      return T("its CRC-32 does not match its data");
    case base::GzipProblem::kLength:
      return T("its length does not match its data");
    case base::GzipProblem::kTruncated:
      return T("the data ends inside a member");
    case base::GzipProblem::kTrailing:
      return T("bytes that are not gzip follow the last member");
    case base::GzipProblem::kInvalid:
      break;
  }
  return fault.detail;
}

}  // namespace

base::Result<RecordLookup> ReadDownloadRecord(const std::string& path) {
  std::string value;
  for (;;) {
    ssize_t size = ::getxattr(path.c_str(), kAttribute, nullptr, 0);
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      size = ::getxattr(path.c_str(), kAttribute, value.data(), value.size());
    }
    // Reached after either call. The value may have shrunk since its size was asked, so it is cut
    // to the bytes really read; a negative size from either call goes on to errno.
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return parseRecord(value);
    }
    switch (errno) {
      case ERANGE:  // grew between the two calls
      case EINTR:
        continue;
      case ENODATA:
        return RecordLookup{};
      case ENOTSUP:
        return RecordLookup{RecordLookup::State::kUnsupported, {}};
      default:
        return base::Fail("read the session record of " + path + ": " +
                          base::ErrnoText(errno));
    }
  }
}

// Flag 0 creates the attribute or replaces it, so one call serves both the first partial mark and
// the later complete one.
bool WriteDownloadRecord(int fd, const DownloadRecord& record) {
  std::string value(record.complete ? kComplete : kPartial);
  value += record.session;
  return ::fsetxattr(fd, kAttribute, value.data(), value.size(), 0) == 0;
}

DownloadPlan PlanDownload(const Destination& destination,
                          std::string_view session,
                          const RecordLookup& lookup) {
  DownloadPlan plan;
  if (destination.to_stdout) {
    return plan;
  }
  const std::string& path = destination.path;
  // Tested before the lookup: an empty file has nothing to lose, so it is fetched even when its
  // record names another session, and that record is replaced on opening.
  if (!destination.exists || destination.size == 0) {
    plan.record_on_open = true;
    return plan;
  }
  switch (lookup.state) {
    // Still a fetch, but recorded stays false, so Finished will not try to mark the file.
    case RecordLookup::State::kUnsupported:
      plan.message = base::Format(
          T("The session of %s cannot be recorded or checked on its file "
            "system."),
          path);
      return plan;
    case RecordLookup::State::kNone:
      plan.action = DownloadPlan::Action::kRefuse;
      plan.message = base::Format(
          T("%s was not written by a download. Session %s needs a new path."),
          path, session);
      return plan;
    case RecordLookup::State::kFound:
      break;
  }
  // The session is compared before completeness; the other way round, another session's finished
  // file would be reported as this one's.
  if (lookup.record.session != session) {
    plan.action = DownloadPlan::Action::kRefuse;
    plan.message =
        base::Format(T("%s holds session %s. Session %s needs a new path."),
                     path, lookup.record.session, session);
  } else if (lookup.record.complete) {
    plan.action = DownloadPlan::Action::kComplete;
    plan.message =
        base::Format(T("%s already holds all %d bytes of session %s."), path,
                     destination.size, session);
  } else {
    plan.recorded = true;
    plan.message = base::Format(
        T("Resuming session %s at %s."), session,
        progress::FormatBytes(static_cast<double>(destination.size)));
  }
  return plan;
}

DownloadFile::DownloadFile(const Destination& destination,
                           std::string_view session)
    : destination_(destination), session_(session) {
  RecordLookup lookup;
  // The same condition under which PlanDownload looks at the lookup. If this one were narrower, a
  // file with a valid record would arrive as kNone and be refused.
  if (!destination.to_stdout && destination.exists && destination.size > 0) {
    auto read = ReadDownloadRecord(destination.path);
    if (!read) {
      plan_.action = DownloadPlan::Action::kRefuse;
      plan_.message = read.error().message();
      return;
    }
    lookup = *read;
  }
  plan_ = PlanDownload(destination, session, lookup);
}

std::optional<std::string> DownloadFile::Opened(int fd) {
  if (destination_.to_stdout) {
    return std::nullopt;
  }
  struct stat info {};
  regular_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // A pipe or a device keeps nothing to resume or check later.
  if (!regular_) {
    return std::nullopt;
  }
  // Set up before the record is dealt with, so a file that cannot keep a record is checked all the
  // same.
  check_.emplace(fd);
  if (!plan_.record_on_open) {
    return std::nullopt;
  }
  // Marked partial before any data arrives, so a run that breaks off leaves a file the next run
  // recognises and resumes.
  if (WriteDownloadRecord(fd, {session_, false})) {
    plan_.recorded = true;
    return std::nullopt;
  }
  return base::Format(
      T("The session of %s cannot be recorded or checked on its file system."),
      destination_.path);
}

void DownloadFile::Wrote() {
  if (check_) {
    check_->Grew();
  }
}

std::optional<std::string> DownloadFile::Finished(
    int fd, const std::function<void(const std::string&)>& tell) {
  if (!check_) {
    return std::nullopt;
  }
  std::function<void()> waiting;
  if (tell) {
    waiting = [&] {
      tell(base::Format(T("Checking the gzip data of %s."), destination_.path));
    };
  }
  // Two failures are told apart: an error means the check itself could not be done, a fault means
  // the data did not pass. Both return before the mark below, so the record stays partial.
  auto read = check_->Finish(kPatience, waiting);
  if (!read) {
    return base::Format(T("%s cannot be checked: %s"), destination_.path,
                        read.error().message());
  }
  const std::optional<base::GzipFault>& fault = *read;
  if (fault) {
    return base::Format(
        T("%s fails the gzip check at byte %d: %s. The file is kept."),
        destination_.path, fault->offset, faultText(*fault));
  }
  // A mark that does not stick costs one request later: the file stays
  // partial, and the next run asks the service for the rest, which is none.
  if (plan_.recorded) {
    WriteDownloadRecord(fd, {session_, true});
  }
  return std::nullopt;
}

}  // namespace plugin
