#include "platform/process/standard_output.hpp"

#include <unistd.h>

#include <iostream>
#include <string_view>

#include "platform/process/write.hpp"

namespace process {
namespace {

// Never destroyed: the stream is flushed at exit, after static destructors
// may have run.
OutputBuffer* routed = nullptr;

}  // namespace

OutputBuffer::OutputBuffer(int fd, bool line_buffered)
    : fd_(fd), line_buffered_(line_buffered) {
  // No put area: every piece comes through here, so a line end is seen
  // wherever it is.
  pending_.reserve(kSize);
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  }
  const char text = traits_type::to_char_type(c);
  return xsputn(&text, 1) == 1 ? c : traits_type::eof();
}

std::streamsize OutputBuffer::xsputn(const char* text, std::streamsize count) {
  const std::string_view piece(text, static_cast<std::size_t>(count));
  pending_ += piece;
  const bool due = pending_.size() >= kSize ||
                   (line_buffered_ && piece.find('\n') != piece.npos);
  if (due && sync() != 0) {
    return 0;
  }
  return count;
}

int OutputBuffer::sync() {
  if (error_ == 0 && !pending_.empty()) {
    error_ = WriteAll(fd_, pending_);
  }
  pending_.clear();
  return error_ == 0 ? 0 : -1;
}

void RouteStandardOutput() {
  if (routed == nullptr) {
    routed = new OutputBuffer(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1);
  }
  std::cout.rdbuf(routed);
}

int StandardOutputError() {
  return routed == nullptr ? 0 : routed->error();
}

}  // namespace process
