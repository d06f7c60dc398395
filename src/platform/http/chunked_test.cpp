/*
 * Feeds hand-written chunked bodies to ChunkedDecoder and checks the decoded bytes, the error text
 * and whether the end was seen. A real HeadParser takes a reply head first and then the trailers,
 * as one parser does for a whole reply. The main table is replayed with several cuts of the same
 * bytes, since the result must not depend on where the input is split.
 */
#include "platform/http/chunked.hpp"

#include <gtest/gtest.h>

#include <string>

namespace http {
namespace {

struct Decoded {
  std::string body;
  std::string error;
  bool done = false;
  HeadParser head;
};

// Decodes `wire` after a chunked reply head, handed over in pieces of
// `piece` bytes, as the network may cut it anywhere.
void decode(std::string_view wire, std::size_t piece, Decoded& out) {
  // The parser has to be through a complete chunked head before it is handed trailer lines, so
  // each test feeds it one first.
  for (const char* line :
       {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"}) {
    ASSERT_FALSE(out.head.Feed(line));
  }
  ASSERT_TRUE(out.head.chunked());
  ChunkedDecoder decoder;
  // `substr` shortens the last piece when fewer than `piece` bytes are left.
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    if (base::Error error =
            decoder.Feed(wire.substr(at, piece), out.body, out.head)) {
      out.error = error.message();
      break;
    }
  }
  // Read after an error as well, so the table can demand that a refused body does not count as
  // done.
  out.done = decoder.done();
}

TEST(ChunkedDecoder, DecodesAndRefusesAsGosClientDoes) {
  struct Case {
    const char* name;
    std::string wire;
    std::string body;
    std::string error;  // Empty when the framing is sound.
    bool done;
  };
  // `body` holds what was decoded before the error or the cut. In "no line end after contents" the
  // five bytes of "hello" are already out when the "0" arrives where a "\r" is due. "largest size"
  // has 15 digits and passes, though only two bytes of its contents follow; one more digit makes
  // "size too large".
  const Case cases[] = {
      {"chunks", "5\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n", "hello, world", "",
       true},
      {"upper-case size", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789", "",
       true},
      {"extension", "5;name=\"v;x\"\r\nhello\r\n0;last\r\n\r\n", "hello", "",
       true},
      {"blanks after size", "5 \t\r\nhello\r\n0 ;x\r\n\r\n", "hello", "", true},
      {"bare line feeds", "5\nhello\r\n0\n\n", "hello", "", true},
      {"trailers", "5\r\nhello\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n", "hello",
       "", true},
      {"bytes after the end", "0\r\n\r\nHTTP/1.1 200 OK\r\n", "", "", true},
      {"cut in a chunk", "5\r\nhel", "hel", "", false},
      {"cut before trailers end", "5\r\nhello\r\n0\r\nX-Sum: 1\r\n", "hello",
       "", false},
      {"no line end after contents", "5\r\nhello0\r\n\r\n", "hello",
       "malformed chunked encoding", false},
      {"bare line feed after contents", "5\r\nhello\n0\r\n\r\n", "hello",
       "malformed chunked encoding", false},
      {"carriage return alone", "5\rhello", "", "malformed chunked encoding",
       false},
      {"not hex", "5g\r\nhello\r\n", "", "invalid byte in chunk length", false},
      {"sign", "-5\r\nhello\r\n", "", "invalid byte in chunk length", false},
      {"blank before size", " 5\r\nhello\r\n", "",
       "invalid byte in chunk length", false},
      {"no size", "\r\nhello\r\n", "", "empty hex number for chunk length",
       false},
      {"extension only", ";x\r\n", "", "empty hex number for chunk length",
       false},
      {"largest size", "fffffffffffffff\r\nab", "ab", "", false},
      {"size too large", "1000000000000000\r\n", "",
       "http chunk length too large", false},
      {"endless size line", "5;" + std::string(5000, 'x') + "\r\n", "",
       "chunk size line too long", false},
      {"endless trailer line",
       "0\r\nX-Big: " + std::string(ChunkedDecoder::kMaxTrailerLine, 'b'), "",
       "reply trailer line too long", false},
  };
  for (const Case& c : cases) {
    // The whole input at once, then single bytes so that every state is entered at the start of a
    // call, then sevens, which cut tokens at uneven places.
    for (std::size_t piece : {c.wire.size(), std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " +
                   std::to_string(piece));
      Decoded got;
      decode(c.wire, piece, got);
      EXPECT_EQ(got.body, c.body);
      EXPECT_EQ(got.error, c.error);
      EXPECT_EQ(got.done, c.done);
    }
  }
}

// Each trailer is about 1000 bytes, far below the bound on one line, so it is their sum that must
// be refused. The error comes from the HeadParser and must pass through the decoder unchanged.
TEST(ChunkedDecoder, TrailersShareTheHeadsBound) {
  std::string wire = "0\r\n";
  const std::string trailer = "X-T: " + std::string(1000, 't') + "\r\n";
  while (wire.size() <= HeadParser::kMaxHeadAndTrailerBytes) {
    wire += trailer;
  }
  Decoded got;
  decode(wire + "\r\n", 4096, got);
  EXPECT_EQ(got.error, "reply trailers larger than 1 MiB");
}

TEST(ChunkedDecoder, TellsWhenInsideATrailerLine) {
  HeadParser head;
  for (const char* line :
       {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"}) {
    ASSERT_FALSE(head.Feed(line));
  }
  ChunkedDecoder decoder;
  std::string body;
  struct Step {
    const char* bytes;
    bool inside;
  };
  // The first two steps cut a chunk's contents and then finish them along with the last chunk's
  // size line, after which no trailer byte is held yet. A lone "\r" already counts as inside a
  // line, because only the "\n" after it shows that the line is blank.
  const Step steps[] = {
      {"3\r\nab", false}, {"c\r\n0\r\n", false}, {"X-A", true},
      {": 1\r\n", false}, {"\r", true},          {"\n", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.bytes);
    ASSERT_FALSE(decoder.Feed(step.bytes, body, head));
    EXPECT_EQ(decoder.in_trailer_line(), step.inside);
  }
  EXPECT_TRUE(decoder.done());
  EXPECT_EQ(body, "abc");
}

}  // namespace
}  // namespace http
