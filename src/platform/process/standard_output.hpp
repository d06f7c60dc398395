#pragma once
// The standard output stream written through a buffer of our own straight
// to descriptor 1. The C library's buffer behind std::cout forgets why a
// write failed once the stream has failed, so a full disk would be told as
// an unknown input/output error; this one keeps the first failure's reason.
// On a terminal each line goes out as it ends, as the C library does there.

#include <cstddef>
#include <streambuf>
#include <string>

namespace process {

class OutputBuffer final : public std::streambuf {
 public:
  // `line_buffered`: write out at the end of every line, not only when the
  // buffer is full or flushed.
  OutputBuffer(int fd, bool line_buffered);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The errno of the first write the system refused, or 0. After it, what
  // is written is dropped and every flush fails.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Written out once it holds this much.
  static constexpr std::size_t kSize = 8192;
  const int fd_;
  const bool line_buffered_;
  int error_ = 0;
  std::string pending_;
};

// Start-up step: std::cout writes through an `OutputBuffer` on descriptor 1,
// line by line when that is a terminal. Call before anything is written.
void RouteStandardOutput();

// The errno of the first failed write of std::cout since
// `RouteStandardOutput`, or 0.
int StandardOutputError();

}  // namespace process
