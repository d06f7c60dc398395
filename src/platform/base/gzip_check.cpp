#include "platform/base/gzip_check.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace base {
namespace {

// zlib's window bits for "gzip wrapper only, largest window".
constexpr int kGzipOnly = 16 + MAX_WBITS;
// Where the decompressed bytes go to be thrown away; big enough that zlib
// spends its time inflating rather than returning to us.
constexpr std::size_t kScratch = std::size_t{64} * 1024;
constexpr unsigned char kMagicBytes[2] = {0x1f, 0x8b};
// A trailer field is four bytes, all read when zlib compares it.
constexpr std::int64_t kTrailerField = 4;

enum class Phase {
  kMagic,   // between members: the next bytes must begin one
  kMember,  // inside a member, fed to zlib
  kDone,    // not gzip, or a fault was found
};

}  // namespace

struct GzipCheck::State {
  z_stream zs{};
  bool zs_ready = false;
  Phase phase = Phase::kMagic;
  int magic_seen = 0;    // of the member being begun
  std::int64_t fed = 0;  // bytes fed before the current piece
  std::int64_t member_start = 0;
  std::int64_t members = 0;  // members begun
  std::optional<GzipFault> fault;
  std::unique_ptr<unsigned char[]> scratch =
      std::make_unique<unsigned char[]>(kScratch);

  ~State() {
    if (zs_ready) {
      inflateEnd(&zs);
    }
  }

  void fail(std::int64_t offset, GzipProblem problem, std::string detail = {}) {
    fault = GzipFault{offset, problem, std::move(detail)};
    phase = Phase::kDone;
  }

  // Starts zlib on a member whose magic bytes we have taken ourselves, and
  // hands them over so its header parsing begins where ours ended.
  void beginMember() {
    ++members;
    int status = zs_ready ? inflateReset(&zs) : inflateInit2(&zs, kGzipOnly);
    if (status != Z_OK) {
      fail(member_start, GzipProblem::kInvalid,
           "cannot start the decompressor");
      return;
    }
    zs_ready = true;
    zs.next_in = const_cast<unsigned char*>(kMagicBytes);
    zs.avail_in = sizeof kMagicBytes;
    zs.next_out = scratch.get();
    zs.avail_out = kScratch;
    inflate(&zs, Z_NO_FLUSH);
    phase = Phase::kMember;
  }

  // Feeds `size` bytes at `in` (found at `at` in the stream) to zlib until
  // they are used up, the member ends or the data is refused. Returns the
  // count used.
  std::size_t inflateSome(const unsigned char* in, std::size_t size,
                          std::int64_t at) {
    zs.next_in = const_cast<unsigned char*>(in);
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
    const std::size_t given = zs.avail_in;
    for (;;) {
      zs.next_out = scratch.get();
      zs.avail_out = kScratch;
      int status = inflate(&zs, Z_NO_FLUSH);
      const std::size_t used = given - zs.avail_in;
      if (status == Z_STREAM_END) {
        phase = Phase::kMagic;
        magic_seen = 0;
        return used;
      }
      if (status == Z_OK) {
        if (zs.avail_in == 0 && zs.avail_out != 0) {
          return used;
        }
        continue;
      }
      if (status == Z_BUF_ERROR) {
        return used;
      }
      refused(status, at + static_cast<std::int64_t>(used));
      return used;
    }
  }

  // zlib refused the data after reading the bytes before `end`.
  void refused(int status, std::int64_t end) {
    const std::string message = zs.msg != nullptr ? zs.msg : "";
    if (status == Z_DATA_ERROR && message == "incorrect data check") {
      fail(end - kTrailerField, GzipProblem::kChecksum);
    } else if (status == Z_DATA_ERROR && message == "incorrect length check") {
      fail(end - kTrailerField, GzipProblem::kLength);
    } else {
      fail(std::max(end - 1, member_start), GzipProblem::kInvalid,
           message.empty() ? "data error " + std::to_string(status) : message);
    }
  }
};

GzipCheck::GzipCheck() : state_(std::make_unique<State>()) {}
GzipCheck::~GzipCheck() = default;

void GzipCheck::Update(const char* data, std::size_t size) {
  State& s = *state_;
  const auto* in = reinterpret_cast<const unsigned char*>(data);
  std::size_t i = 0;
  while (i < size && s.phase != Phase::kDone) {
    if (s.phase == Phase::kMember) {
      i +=
          s.inflateSome(in + i, size - i, s.fed + static_cast<std::int64_t>(i));
      continue;
    }
    const std::int64_t at = s.fed + static_cast<std::int64_t>(i);
    if (in[i] != kMagicBytes[s.magic_seen]) {
      if (s.members == 0) {
        s.phase = Phase::kDone;  // not gzip: nothing to check
      } else {
        s.fail(s.magic_seen == 0 ? at : s.member_start, GzipProblem::kTrailing);
      }
      break;
    }
    if (s.magic_seen == 0) {
      s.member_start = at;
    }
    ++i;
    if (++s.magic_seen == 2) {
      s.beginMember();
    }
  }
  s.fed += static_cast<std::int64_t>(size);
}

bool GzipCheck::IsGzip() const {
  return state_->members > 0;
}

bool GzipCheck::Concluded() const {
  return state_->phase == Phase::kDone;
}

std::optional<GzipFault> GzipCheck::Finish() {
  State& s = *state_;
  if (s.phase == Phase::kMember ||
      (s.phase == Phase::kMagic && s.members > 0 && s.magic_seen > 0)) {
    s.fail(s.fed, GzipProblem::kTruncated);
  }
  s.phase = Phase::kDone;
  return s.fault;
}

}  // namespace base
