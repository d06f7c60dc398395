#pragma once
// The file a download writes knows which session it holds and whether it
// holds all of it, so a later run resumes only its own partial file, leaves
// every other file alone, and checks what it finished.
//
// The record is an extended attribute of the file, "user.logging.download",
// holding "partial <session id>" or "complete <session id>". An attribute
// rather than a file beside the data, because it belongs to the file itself:
// it follows a rename or move, goes when the file goes, can never be left
// behind to vouch for another file later written under the same name, needs
// no write access to the directory, and changes no byte of the data. A tool
// that writes the data anew (an editor, a copy without attributes) drops
// it, and the file then counts as a stranger's: the safe side. Where the
// file system keeps no user attributes (some network and older in-memory
// file systems), a download goes on as before records existed and says
// that the file's session cannot be checked there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/gzip_file_check.hpp"
#include "platform/base/result.hpp"
#include "plugin/commands/destination.hpp"

namespace plugin {

struct DownloadRecord {
  std::string session;
  bool complete = false;
};

// What a file says about its session.
struct RecordLookup {
  enum class State {
    kFound,
    kNone,         // no record, where one could be kept
    kUnsupported,  // the file system keeps no records
  };
  State state = State::kNone;
  DownloadRecord record;  // for kFound
};

// Reads the record of the file at `path`. A record in a form this program
// never writes counts as none. Errors read
// "read the session record of <path>: <reason>".
[[nodiscard]] base::Result<RecordLookup> ReadDownloadRecord(
    const std::string& path);

// Puts `record` on the file open at `fd`, replacing any record it had.
// False when the file system refuses it.
bool WriteDownloadRecord(int fd, const DownloadRecord& record);

// What a download run does with its destination, decided before any
// request is sent.
struct DownloadPlan {
  enum class Action {
    kFetch,     // send the request and write what comes
    kComplete,  // the file holds the whole session: nothing to fetch
    kRefuse,    // the file is not this session's: leave it alone
  };
  Action action = Action::kFetch;
  // kFetch: a new or empty file gets the session's record once opened.
  bool record_on_open = false;
  // kFetch: the file carries this session's record, to be marked complete
  // when the run ends well.
  bool recorded = false;
  // kFetch: a line for the standard error stream before the progress line,
  // if any; kComplete: the line for the standard output; kRefuse: the
  // failure's text.
  std::string message;
};

// The decision for a download of `session` into `destination`, from the
// `lookup` of its record (which matters only for an existing non-empty
// file). The standard output and new or empty files are always fetched.
DownloadPlan PlanDownload(const Destination& destination,
                          std::string_view session, const RecordLookup& lookup);

// One download run's destination file, from the decision before the
// request to the check and the mark of completion after the last byte.
class DownloadFile {
 public:
  // Reads the record where it matters and decides; a record that cannot be
  // read refuses the file.
  DownloadFile(const Destination& destination, std::string_view session);

  const DownloadPlan& plan() const { return plan_; }

  // Once the destination is open at `fd`: records the session on a new or
  // empty file. Returns the line to show when the record cannot be kept.
  std::optional<std::string> Opened(int fd);

  // Once more bytes are written to the destination: lets the check of a
  // regular file read them.
  void Wrote();

  // After the last byte was written to `fd`: waits for the check of gzip
  // data end to end, which has followed the file since `Opened`, and marks
  // the record complete when the file passes. Returns the failure's text
  // when it does not; the file stays as it is. When the check is still
  // going a moment after the last byte (a link faster than inflating),
  // `tell` gets a line saying so, for the wait not to look like a hang.
  std::optional<std::string> Finished(
      int fd, const std::function<void(const std::string&)>& tell = {});

 private:
  Destination destination_;
  std::string session_;
  DownloadPlan plan_;
  bool regular_ = false;  // the open destination is a regular file
  // From the file's first byte, including any it held before this run.
  std::optional<base::GzipFileCheck> check_;
};

}  // namespace plugin
