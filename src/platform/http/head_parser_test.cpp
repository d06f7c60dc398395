/*
 * Feeds reply heads to HeadParser one line at a time and checks the status, headers, framing and
 * error texts that come out. Several tests hand a whole head to the parse helper, which gives up
 * at the first refused line. The tests on limits, malformed framing and chunked bodies drive a
 * parser themselves, because they count what they have fed or pass the constructor's no-body flag.
 * A blank line ends a head, and whatever is fed after a final head counts as trailers. The last
 * test needs no parser: it reads lengths straight from header lists.
 */
#include "platform/http/head_parser.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace http {
namespace {

// After a refused line only `error` is filled in; the other fields keep these defaults, so a
// status of 0 then says nothing about the reply.
struct Parsed {
  base::Error error;
  bool complete = false;
  int status = 0;
  std::string proto;
  std::string reason;
  Headers headers;
};

Parsed parse(const std::vector<std::string>& lines) {
  HeadParser parser;
  Parsed parsed;
  for (const std::string& line : lines) {
    parsed.error = parser.Feed(line);
    // An error returns at once, so later lines never reach the parser and cannot replace the first
    // error with another result.
    if (parsed.error) {
      return parsed;
    }
  }
  parsed.complete = parser.complete();
  parsed.status = parser.status_code();
  parsed.proto = parser.proto();
  parsed.reason = parser.reason();
  parsed.headers = parser.headers();
  return parsed;
}

// Blanks on both sides of a value are trimmed, an empty value is kept, and a repeated name gives
// separate entries in the order of arrival instead of one joined value.
TEST(HeadParser, ReadsStatusLineAndCanonicalHeaders) {
  Parsed parsed = parse(
      {"HTTP/1.1 404 Not Found\r\n", "content-type:  application/json \r\n",
       "X-AUTH-Thing:\r\n", "Set-Cookie: a\r\n", "set-cookie: b\r\n", "\r\n"});
  ASSERT_FALSE(parsed.error) << parsed.error.message();
  EXPECT_TRUE(parsed.complete);
  EXPECT_EQ(parsed.status, 404);
  EXPECT_EQ(parsed.proto, "HTTP/1.1");
  EXPECT_EQ(parsed.reason, "Not Found");
  EXPECT_EQ(parsed.headers, (Headers{{"Content-Type", "application/json"},
                                     {"X-Auth-Thing", ""},
                                     {"Set-Cookie", "a"},
                                     {"Set-Cookie", "b"}}));
}

// The blank line after the 100 head does not complete the parse; it throws away that status
// together with X-Interim. After the 200 head's blank line the remaining lines are trailers, which
// are neither stored nor checked for a colon.
TEST(HeadParser, DropsInterimHeadsAndIgnoresTrailers) {
  Parsed parsed = parse({"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n",
                         "\r\n", "HTTP/1.1 200 OK\r\n", "A: 1\r\n", "\r\n",
                         "Trailer-Thing: x\r\n", "garbage without colon\r\n"});
  ASSERT_FALSE(parsed.error) << parsed.error.message();
  EXPECT_EQ(parsed.status, 200);
  EXPECT_EQ(parsed.headers, (Headers{{"A", "1"}}));
}

// Each continuation is joined with a single space, whatever blanks it starts with, so "one", "
// two" and "\tthree" give "one two three". The lines here end in a bare line feed, which is
// accepted like CRLF.
TEST(HeadParser, JoinsFoldedLines) {
  Parsed parsed = parse(
      {"HTTP/1.0 200 OK\n", "X-Long: one\n", "  two\n", "\tthree\n", "\n"});
  ASSERT_FALSE(parsed.error) << parsed.error.message();
  EXPECT_EQ(parsed.proto, "HTTP/1.0");
  EXPECT_EQ(parsed.headers, (Headers{{"X-Long", "one two three"}}));
}

TEST(HeadParser, StatusLineForms) {
  // `status` and `reason` are compared only when `ok` is true; in the refused rows they are
  // placeholders.
  struct Case {
    const char* line;
    bool ok;
    int status;
    const char* reason;
  };
  // The code must be exactly three digits and 099 is refused, while the reason may be missing or
  // empty and keeps its inner double blanks. "HTTP/2" shows that a version without a minor number
  // is accepted.
  const Case cases[] = {
      {"HTTP/1.1 200 OK", true, 200, "OK"},
      {"HTTP/1.1 200", true, 200, ""},
      {"HTTP/1.1 599 Custom  words here", true, 599, "Custom  words here"},
      {"HTTP/2 204 ", true, 204, ""},
      {"HTTP/1.1 2000 OK", false, 0, ""},
      {"HTTP/1.1 20 OK", false, 0, ""},
      {"HTTP/1.1 099 Low", false, 0, ""},
      {"HTTP/1.1 abc OK", false, 0, ""},
      {"HTTP/11.1 200 OK", false, 0, ""},
      {"HTTQ/1.1 200 OK", false, 0, ""},
      {"HTTP/1.1", false, 0, ""},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The lines carry no terminator here, so the empty second string is the blank line that ends
    // the head.
    Parsed parsed = parse({c.line, ""});
    EXPECT_EQ(!parsed.error, c.ok) << parsed.error.message();
    if (c.ok) {
      EXPECT_EQ(parsed.status, c.status);
      EXPECT_EQ(parsed.reason, c.reason);
    }
  }
}

TEST(HeadParser, RefusesMalformedHeaderLines) {
  EXPECT_TRUE(parse({"HTTP/1.1 200 OK", "no colon here", ""}).error);
  // A line that starts with a blank continues the header before it, and directly after the status
  // line there is none to continue.
  EXPECT_TRUE(parse({"HTTP/1.1 200 OK", " folded first", ""}).error);
  // An empty name is skipped rather than refused.
  Parsed parsed = parse({"HTTP/1.1 200 OK", ": value", "A: b", ""});
  EXPECT_FALSE(parsed.error);
  EXPECT_EQ(parsed.headers, (Headers{{"A", "b"}}));
}

TEST(HeadParser, RefusesOversizedHead) {
  HeadParser parser;
  ASSERT_FALSE(parser.Feed("HTTP/1.1 200 OK\r\n"));
  std::string line = "X-Big: " + std::string(64 * 1024, 'a') + "\r\n";
  base::Error error;
  int fed = 0;
  // The cap of 100 ends the loop if nothing is ever refused, so a broken limit shows up as a
  // failed expectation and not as a hang.
  while (!error && fed < 100) {
    error = parser.Feed(line);
    ++fed;
  }
  EXPECT_EQ(error.message(), "reply head too large");
  // A line is 7 + 65536 + 2 = 65545 bytes. The division rounds down to the number of lines that
  // fit, and the one added is the line that is refused.
  EXPECT_EQ(fed, HeadParser::kMaxHeadBytes / line.size() + 1);
}

TEST(HeadParser, RefusesHeadOfTooManyLines) {
  HeadParser parser;
  base::Error error = parser.Feed("HTTP/1.1 200 OK\r\n");
  // Starts at 1 because the status line counts as a line too.
  std::size_t lines = 1;
  while (!error && lines <= 2 * HeadParser::kMaxHeadLines) {
    error = parser.Feed("X: y\r\n");
    ++lines;
  }
  EXPECT_EQ(error.message(), "reply head too large");
  // The byte limit reports the same text, so this count is what shows that the line limit was hit:
  // kMaxHeadLines lines pass and the next one fails.
  EXPECT_EQ(lines, HeadParser::kMaxHeadLines + 1);
}

// Interim heads are held by no one, but a peer could send them without end.
TEST(HeadParser, CountsInterimHeadsTowardTheHead) {
  HeadParser parser;
  const std::string interim =
      "HTTP/1.1 102 Processing\r\nX-Pad: " + std::string(1000, 'p') +
      "\r\n\r\n";
  base::Error error;
  std::size_t fed = 0;
  while (!error && fed <= HeadParser::kMaxHeadBytes) {
    // Cuts the text after each line feed, since Feed takes one line at a time. `interim` ends in a
    // line feed, so the search always finds one and `at` keeps moving forward.
    for (std::size_t at = 0; !error && at < interim.size();) {
      std::size_t end = interim.find('\n', at) + 1;
      error = parser.Feed(std::string_view(interim).substr(at, end - at));
      at = end;
    }
    // Adds the full size even when a line in the middle was refused; the sum only bounds the loop.
    fed += interim.size();
  }
  EXPECT_EQ(error.message(), "reply head too large");
  EXPECT_FALSE(parser.complete());
}

TEST(HeadParser, CountsTrailersWithTheHead) {
  HeadParser parser;
  for (const char* line : {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "\r\n"}) {
    ASSERT_FALSE(parser.Feed(line));
  }
  // Each trailer line is 5 + 1000 + 2 = 1007 bytes, small enough to pass the head's own bound in
  // many steps before the larger one is reached.
  const std::string trailer = "X-T: " + std::string(1000, 't') + "\r\n";
  std::size_t fed = 0;
  base::Error error;
  while (!error && fed <= HeadParser::kMaxHeadAndTrailerBytes) {
    error = parser.Feed(trailer);
    fed += trailer.size();
  }
  EXPECT_EQ(error.message(), "reply trailers larger than 1 MiB");
  // Trailers have room beyond the head's own bound.
  EXPECT_GT(fed, HeadParser::kMaxHeadBytes);
  // `fed` includes the refused line, so it may pass the bound by up to one line.
  EXPECT_LE(fed, HeadParser::kMaxHeadAndTrailerBytes + trailer.size());
}

TEST(HeadParser, RefusesWhatGoRefusesAsMalformed) {
  // Rows that leave out the last two members get a plain 200 reply that may have a body.
  struct Case {
    std::vector<std::string> lines;  // After the status line.
    const char* error;               // Empty when the head is sound.
    const char* status = "HTTP/1.1 200 OK";
    bool no_body = false;
  };
  // Equal lengths repeated count as one, while differing ones are refused even for a 204. A
  // malformed length does not matter when the reply has no body or when chunked framing overrides
  // it. Transfer-Encoding is judged for HTTP/1.1 only, so the same gzip row passes as HTTP/1.0.
  // 9223372036854775807 is the largest 64-bit signed value, and one more is refused. The strings
  // with a zero byte give their length, because construction from a plain literal would stop at
  // that byte.
  const Case cases[] = {
      {{"Content-Length: 5", "Content-Length: 6"},
       "message cannot contain multiple Content-Length headers; got [\"5\" "
       "\"6\"]"},
      {{"Content-Length: 5", "content-length: 5"}, ""},
      {{"Content-Length: 5", "Content-Length: 6"},
       "message cannot contain multiple Content-Length headers; got [\"5\" "
       "\"6\"]",
       "HTTP/1.1 204 No Content"},
      {{"Content-Length: x"}, "bad Content-Length \"x\""},
      {{"Content-Length: +5"}, "bad Content-Length \"+5\""},
      {{"Content-Length: 5 5"}, "bad Content-Length \"5 5\""},
      {{"Content-Length: 9223372036854775808"},
       "bad Content-Length \"9223372036854775808\""},
      {{"Content-Length: 9223372036854775807"}, ""},
      {{"Content-Length:"}, "invalid empty Content-Length"},
      {{"Content-Length: x"}, "", "HTTP/1.1 304 Not Modified"},
      {{"Content-Length: x"}, "", "HTTP/1.1 200 OK", true},
      {{"Transfer-Encoding: chunked", "Content-Length: x"}, ""},
      {{"Transfer-Encoding: Chunked"}, ""},
      {{"Transfer-Encoding: gzip", "Content-Length: 5"},
       "unsupported transfer encoding: \"gzip\""},
      {{"Transfer-Encoding: gzip, chunked"},
       "unsupported transfer encoding: \"gzip, chunked\""},
      {{"Transfer-Encoding: chunked", "Transfer-Encoding: chunked"},
       "too many transfer encodings: [\"chunked\" \"chunked\"]"},
      {{"Transfer-Encoding: gzip"}, "", "HTTP/1.0 200 OK"},
      {{std::string("X-Nul: a\0b", 10)},
       "malformed HTTP header value for \"X-Nul\""},
      {{"X-Cr: a\rb"}, "malformed HTTP header value for \"X-Cr\""},
      {{"X-Del: a\x7f"}, "malformed HTTP header value for \"X-Del\""},
      {{"X-Cr: value\r\r"}, ""},
      {{"X-Fold: a", " b\x01"}, "malformed HTTP header value for \"X-Fold\""},
      {{"X(Y): a"}, "malformed HTTP header name"},
      {{std::string("X\0Y: a", 6)}, "malformed HTTP header name"},
      {{"X Y: a"}, ""},
      {{"X-Tab:\tvalue\t", "X-High: \xc3\xa9"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.lines));
    HeadParser parser(c.no_body);
    base::Error error = parser.Feed(c.status);
    for (const std::string& line : c.lines) {
      // Keeps the first error: once a line is refused, nothing more is fed.
      if (!error) {
        error = parser.Feed(line + "\r\n");
      }
    }
    if (!error) {
      // Some rows are refused only once the whole head is known, such as differing lengths, so the
      // blank line must be fed before the error is compared. A sound head leaves an error with an
      // empty message, which matches the empty `error` of its row.
      error = parser.Feed("\r\n");
    }
    EXPECT_EQ(error.message(), c.error);
  }
}

// Only a reply that has a body can be framed in chunks; one that cannot
// have a body ends with its head, whatever it announces.
TEST(HeadParser, ChunkedOnlyWhenThereIsABody) {
  struct Case {
    const char* status_line;
    bool no_body;
    bool chunked;
  };
  // The rows after the first each change one thing that rules chunked framing out: the protocol
  // version, the no-body flag, or a status that has no body.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\n", false, true},
      {"HTTP/1.0 200 OK\r\n", false, false},
      {"HTTP/1.1 200 OK\r\n", true, false},
      {"HTTP/1.1 204 No Content\r\n", false, false},
      {"HTTP/1.1 304 Not Modified\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status_line) + (c.no_body ? " (head)" : ""));
    HeadParser parser(c.no_body);
    for (const char* line :
         {c.status_line, "Transfer-Encoding: chunked\r\n", "\r\n"}) {
      ASSERT_FALSE(parser.Feed(line));
    }
    EXPECT_TRUE(parser.complete());
    EXPECT_EQ(parser.chunked(), c.chunked);
  }
}

TEST(HeadParser, ContentLength) {
  struct Case {
    Headers headers;
    std::int64_t want;
  };
  // Here -1 stands for an unknown length, and doubtful input leads to it instead of to an error.
  // Only plain digits that fit 64 signed bits count; two equal entries give their common value and
  // two different ones give -1.
  const Case cases[] = {
      {{}, -1},
      {{{"Content-Length", "0"}}, 0},
      {{{"Content-Length", "1048577"}}, 1048577},
      {{{"Content-Length", "12"}, {"Content-Length", "12"}}, 12},
      {{{"Content-Length", "12"}, {"Content-Length", "13"}}, -1},
      {{{"Content-Length", "-1"}}, -1},
      {{{"Content-Length", "+5"}}, -1},
      {{{"Content-Length", "5x"}}, -1},
      {{{"Content-Length", ""}}, -1},
      {{{"Content-Length", "99999999999999999999"}}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseContentLength(c.headers), c.want);
  }
}

}  // namespace
}  // namespace http
