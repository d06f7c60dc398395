/*
 * Checks the gob codec against recorded plug-in RPC streams and against hand-computed integer
 * encodings. A recorded vector lists calls in wire order. The encode test rebuilds the client's
 * bytes with one Encoder per stream, while DecodeReplies and DecodeRequests run one Decoder over a
 * stream and collect headers, values and the first failure in a Decoded. The truncation,
 * length-prefix and corruption tests damage those same streams and judge the result by the error
 * text, where "EOF" stands for a clean end between messages. A decoder must read header and body
 * alternately, because a body left unread would be taken for the next header.
 */
#include "platform/cfplugin/gob.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/cfplugin/test_support.hpp"
#include "platform/cfplugin/wire.hpp"

namespace cfplugin {
namespace {

// The metadata as plug-ins built before LibraryVersion existed declare it.
struct LegacyCommand {
  std::string Name, Alias, HelpText;
  cfplugin::Usage UsageDetails;
};
// Has the fields of PluginMetadata except LibraryVersion, in the same relative order. Fields are
// matched by name, so the host can still decode this into its own record and leaves the absent
// field at zero.
struct LegacyPluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<LegacyCommand> Commands;
};

// A wrong client: version numbers declared unsigned.
struct BadVersionType {
  // Signed and unsigned integers are different kinds in gob, so these fields have the right names
  // but cannot be decoded into the int64_t fields of VersionType.
  uint64_t Major = 0, Minor = 0, Build = 0;
};
// Same fields as LegacyCommand, but a type of its own, because a StructInfo specialization can
// give only one kGoName per C++ type.
struct BadCommand {
  std::string Name, Alias, HelpText;
  cfplugin::Usage UsageDetails;
};
struct BadPluginMetadata {
  std::string Name;
  BadVersionType Version, LibraryVersion, MinCliVersion;
  std::vector<BadCommand> Commands;
};

}  // namespace

namespace gob {

// A specialization has to stand in a namespace that encloses its template, so the unnamed
// namespace is closed before these and reopened after them. They must also come before the first
// Encode call that would instantiate StructInfo for these types.
template <>
struct StructInfo<LegacyCommand> {
  static constexpr std::string_view kName = "Command";
  static constexpr std::string_view kGoName = "legacy.Command";
  static constexpr auto kFields =
      std::make_tuple(Field("Name", &LegacyCommand::Name),
                      Field("Alias", &LegacyCommand::Alias),
                      Field("HelpText", &LegacyCommand::HelpText),
                      Field("UsageDetails", &LegacyCommand::UsageDetails));
};
template <>
struct StructInfo<LegacyPluginMetadata> {
  static constexpr std::string_view kName = "PluginMetadata";
  static constexpr std::string_view kGoName = "legacy.PluginMetadata";
  // The order here decides the bytes: gob numbers fields by position and sends the distance from
  // the previous field sent. Moving an entry would break the byte-for-byte comparison, even though
  // decoding by name would still work.
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &LegacyPluginMetadata::Name),
      Field("Version", &LegacyPluginMetadata::Version),
      Field("MinCliVersion", &LegacyPluginMetadata::MinCliVersion),
      Field("Commands", &LegacyPluginMetadata::Commands));
};
template <>
struct StructInfo<BadVersionType> {
  static constexpr std::string_view kName = "VersionType";
  static constexpr std::string_view kGoName = "bad.VersionType";
  static constexpr auto kFields =
      std::make_tuple(Field("Major", &BadVersionType::Major),
                      Field("Minor", &BadVersionType::Minor),
                      Field("Build", &BadVersionType::Build));
};
template <>
struct StructInfo<BadCommand> {
  static constexpr std::string_view kName = "Command";
  static constexpr std::string_view kGoName = "bad.Command";
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &BadCommand::Name), Field("Alias", &BadCommand::Alias),
      Field("HelpText", &BadCommand::HelpText),
      Field("UsageDetails", &BadCommand::UsageDetails));
};
template <>
struct StructInfo<BadPluginMetadata> {
  static constexpr std::string_view kName = "PluginMetadata";
  static constexpr std::string_view kGoName = "bad.PluginMetadata";
  // Lists the same five names in the same order as the host's record, so the integer kind inside
  // the versions is the only thing that can make decoding fail.
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &BadPluginMetadata::Name),
      Field("Version", &BadPluginMetadata::Version),
      Field("LibraryVersion", &BadPluginMetadata::LibraryVersion),
      Field("MinCliVersion", &BadPluginMetadata::MinCliVersion),
      Field("Commands", &BadPluginMetadata::Commands));
};

}  // namespace gob

namespace {

using testing::ClientBytes;
using testing::FromJson;
using testing::json;
using testing::ServerBytes;
using testing::ToJson;
using testing::Vectors;

// Writes two lower-case digits per byte, high half first, so the bytes fe 07 d0 become "fe07d0".
// The vectors store hex as text, so the letter case has to agree with theirs. Zero bytes are kept,
// since the loop goes by the string's size.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (char c : bytes) {
    hex.push_back(kDigits[(static_cast<uint8_t>(c) >> 4) & 0xf]);
    hex.push_back(kDigits[static_cast<uint8_t>(c) & 0xf]);
  }
  return hex;
}

// Returns a copy in wire order. The encode and decode loops depend on that order, because nothing
// looks up a call by its sequence number.
std::vector<json> CallsOf(const json& vector) {
  return vector["go_values"]["calls"].get<std::vector<json>>();
}

// Encodes the argument of `call` as its Go type says it was declared.
void EncodeArg(gob::Encoder& encoder, const json& call, std::string& out) {
  // The type string picks the C++ type, since JSON alone can't tell the three metadata
  // declarations apart. The current declaration is matched in full and the legacy one by a longer
  // prefix, so neither branch can catch the other's calls.
  const std::string type = call["arg_go_type"];
  const json& arg = call["arg"];
  if (type == "string") {
    encoder.Encode(FromJson<std::string>(arg), out);
  } else if (type == "bool") {
    encoder.Encode(FromJson<bool>(arg), out);
  } else if (type == "[]string") {
    encoder.Encode(FromJson<std::vector<std::string>>(arg), out);
  } else if (type == "plugin.PluginMetadata") {
    encoder.Encode(FromJson<PluginMetadata>(arg), out);
  } else if (type.starts_with("plugin.PluginMetadata (legacy")) {
    encoder.Encode(FromJson<LegacyPluginMetadata>(arg), out);
  } else if (type.starts_with("bad.PluginMetadata")) {
    encoder.Encode(FromJson<BadPluginMetadata>(arg), out);
  } else {
    // Marks the test as failed but doesn't stop it; `out` then lacks this argument.
    ADD_FAILURE() << "no encoding for " << type;
  }
}

// Decodes into `T` and gives the value in the vectors' JSON form.
template <typename T>
base::Error DecodeAs(gob::Decoder& decoder, json& out) {
  // Gob leaves zero-valued struct fields out of the stream, so the target starts zeroed and an
  // absent field reads as 0, false or empty.
  T value{};
  auto decoded = decoder.Decode(value);
  if (!decoded) {
    return decoded.error();
  }
  // Reached only after a successful decode, so on failure the caller's json keeps the value it
  // had.
  out = ToJson(value);
  // A default-constructed Error means success; callers test it in their `if` conditions.
  return {};
}

// Reply types carry a leading "*", because the client passes a pointer to receive the result;
// argument types in DecodeArg have none. An unknown type gives an error that is neither "EOF" nor
// prefixed with "gob: ", so the tests that check for those texts fail on it.
base::Error DecodeReply(gob::Decoder& decoder, const std::string& type,
                        json& out) {
  if (type == "*bool") {
    return DecodeAs<bool>(decoder, out);
  }
  if (type == "*string") {
    return DecodeAs<std::string>(decoder, out);
  }
  if (type == "*[]string") {
    return DecodeAs<std::vector<std::string>>(decoder, out);
  }
  if (type == "*plugin_models.Organization") {
    return DecodeAs<Organization>(decoder, out);
  }
  if (type == "*plugin_models.Space") {
    return DecodeAs<Space>(decoder, out);
  }
  return base::Error("no decoding for " + type);
}

// The arguments as the host decodes them: every metadata declaration into
// the host's own record.
base::Error DecodeArg(gob::Decoder& decoder, const std::string& type,
                      json& out) {
  if (type == "string") {
    return DecodeAs<std::string>(decoder, out);
  }
  if (type == "bool") {
    return DecodeAs<bool>(decoder, out);
  }
  if (type == "[]string") {
    return DecodeAs<std::vector<std::string>>(decoder, out);
  }
  // Current, legacy and unsigned metadata all end up here, so the host's record meets whatever
  // layout the sender declared.
  return DecodeAs<PluginMetadata>(decoder, out);
}

// Headers are stored before their bodies are read, so after a failure in a body there is one
// header more than there are values. An empty error means that even the read past the last call
// succeeded, so data was left over.
struct Decoded {
  base::Error error;  // The first failure, which ends the stream.
  std::vector<json> headers;
  std::vector<json> values;  // null for an error answer.
};

// Reads `bytes` as the host's answers to the calls of `vector`.
Decoded DecodeReplies(const json& vector, const std::string& bytes) {
  base::StringReader reader(bytes);
  // One decoder serves the whole stream: gob sends a type's definition only before its first
  // value, and later messages refer back to it by id.
  gob::Decoder decoder(reader);
  Decoded result;
  for (const json& call : CallsOf(vector)) {
    ResponseHeader header;
    if (auto read = decoder.Decode(header); !read) {
      result.error = read.error();
      return result;
    }
    result.headers.push_back({{"ServiceMethod", header.ServiceMethod},
                              {"Seq", header.Seq},
                              {"Error", header.Error}});
    json value;
    // An error answer still has a placeholder body after its header. Skip consumes it so the next
    // header is read from the right place, and `value` stays null to match the vector's null
    // reply.
    if (!header.Error.empty()) {
      if (auto skipped = decoder.Skip(); !skipped) {
        result.error = skipped.error();
        return result;
      }
    } else if (auto error = DecodeReply(decoder, call["reply_go_type"], value);
               error) {
      result.error = error;
      return result;
    }
    result.values.push_back(value);
  }
  // One read more than there are calls. On a well-formed stream it must fail with "EOF"; if it
  // succeeds, the error stays empty and the comparison with "EOF" in the tests fails.
  ResponseHeader extra;
  if (auto read = decoder.Decode(extra); !read) {
    result.error = read.error();
  }
  return result;
}

// Reads `bytes` as the client's requests of `vector`.
Decoded DecodeRequests(const json& vector, const std::string& bytes) {
  base::StringReader reader(bytes);
  gob::Decoder decoder(reader);
  Decoded result;
  for (const json& call : CallsOf(vector)) {
    RequestHeader header;
    if (auto read = decoder.Decode(header); !read) {
      result.error = read.error();
      return result;
    }
    result.headers.push_back(
        {{"ServiceMethod", header.ServiceMethod}, {"Seq", header.Seq}});
    json value;
    if (auto error = DecodeArg(decoder, call["arg_go_type"], value); error) {
      result.error = error;
      return result;
    }
    result.values.push_back(value);
  }
  // Same probe as for replies: it turns the end of the requests into "EOF" or exposes bytes after
  // the last argument.
  RequestHeader extra;
  if (auto read = decoder.Decode(extra); !read) {
    result.error = read.error();
  }
  return result;
}

// The other tests loop over the vectors and would pass without checking anything if the list were
// empty. Adding or removing a vector means changing this number.
TEST(Gob, VectorsAreThere) {
  ASSERT_TRUE(Vectors().is_array());
  EXPECT_EQ(Vectors().size(), 20u);
}

TEST(Gob, EncodesIntegersAsGoDoes) {
  struct Case {
    uint64_t value;
    const char* hex;
  };
  // Values up to 127 are a single byte. Larger ones start with 256 minus the number of bytes that
  // follow, then the value in big-endian order without leading zeros: 546 is 0x0222, two bytes, so
  // 256 - 2 = 0xfe gives fe 02 22. The maximum needs eight bytes, hence f8.
  const Case unsigned_cases[] = {
      {0, "00"},
      {127, "7f"},
      {128, "ff80"},
      {256, "fe0100"},
      {546, "fe0222"},
      {std::numeric_limits<uint64_t>::max(), "f8ffffffffffffffff"},
  };
  for (const Case& c : unsigned_cases) {
    std::string out;
    gob::AppendUint(out, c.value);
    EXPECT_EQ(Hex(out), c.hex) << c.value;
  }
  struct SignedCase {
    int64_t value;
    const char* hex;
  };
  // The sign moves to the lowest bit: n becomes 2n when it is not negative, otherwise ~n shifted
  // left by one with the low bit set. So 65 gives 130 (ff82), and -65 gives 64 * 2 + 1 = 129
  // (ff81). The complement keeps the int64 minimum in range, where negating it would overflow.
  const SignedCase signed_cases[] = {
      {1, "02"},
      {6, "0c"},
      {-1, "01"},
      {65, "ff82"},
      {-65, "ff81"},
      {1000, "fe07d0"},
      {-129, "fe0101"},
      {std::numeric_limits<int64_t>::min(), "f8ffffffffffffffff"},
      {std::numeric_limits<int64_t>::max(), "f8fffffffffffffffe"},
  };
  for (const SignedCase& c : signed_cases) {
    std::string out;
    gob::AppendInt(out, c.value);
    EXPECT_EQ(Hex(out), c.hex) << c.value;
  }
}

TEST(Gob, ReadsBackWhatItWrites) {
  const int64_t signed_values[] = {0,
                                   1,
                                   -1,
                                   127,
                                   -129,
                                   1 << 20,
                                   std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max()};
  for (int64_t value : signed_values) {
    gob::Encoder encoder;
    std::string bytes;
    encoder.Encode(value, bytes);
    base::StringReader reader(bytes);
    gob::Decoder decoder(reader);
    // Starts at a value missing from the list, so a decoder that leaves its target untouched
    // fails, even for 0.
    int64_t back = 7;
    ASSERT_TRUE(decoder.Decode(back)) << value;
    EXPECT_EQ(back, value);
  }
  gob::Encoder encoder;
  std::string bytes;
  // The pair of empty strings must survive: zero values are dropped from structs, but not from
  // maps.
  const std::map<std::string, std::string> options{{"a", "all"}, {"", ""}};
  encoder.Encode(options, bytes);
  // Goes into the same stream as the map, so the second Decode works only if the first consumed
  // exactly its own messages.
  encoder.Encode(std::numeric_limits<uint64_t>::max(), bytes);
  base::StringReader reader(bytes);
  gob::Decoder decoder(reader);
  std::map<std::string, std::string> options_back;
  uint64_t max_back = 0;
  ASSERT_TRUE(decoder.Decode(options_back));
  ASSERT_TRUE(decoder.Decode(max_back));
  EXPECT_EQ(options_back, options);
  EXPECT_EQ(max_back, std::numeric_limits<uint64_t>::max());
}

TEST(Gob, EncodesEveryVectorRequestByteForByte) {
  for (const json& vector : Vectors()) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    // Shared by the calls of a vector, because type definitions may go out only once per stream;
    // an encoder per call would repeat them and the bytes would differ.
    gob::Encoder encoder;
    std::string out;
    for (const json& call : CallsOf(vector)) {
      encoder.Encode(RequestHeader{call["service_method"].get<std::string>(),
                                   call["seq"].get<uint64_t>()},
                     out);
      EncodeArg(encoder, call, out);
    }
    EXPECT_EQ(Hex(out), vector["client_to_server_hex"].get<std::string>());
  }
}

TEST(Gob, DecodesEveryVectorReplyAsGoDid) {
  for (const json& vector : Vectors()) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    Decoded decoded = DecodeReplies(vector, ServerBytes(vector));
    EXPECT_EQ(decoded.error.message(), "EOF");  // Clean end after the last.
    const auto calls = CallsOf(vector);
    ASSERT_EQ(decoded.headers.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const json& call = calls[i];
      EXPECT_EQ(decoded.headers[i]["ServiceMethod"], call["service_method"]);
      EXPECT_EQ(decoded.headers[i]["Seq"], call["seq"]);
      // The vectors write "no error" as null, while the header carries it as an empty string.
      EXPECT_EQ(decoded.headers[i]["Error"],
                call["error"].is_null() ? json("") : call["error"]);
      EXPECT_EQ(decoded.values[i], call["reply"]);
    }
  }
}

TEST(Gob, DecodesEveryVectorRequestAsTheHostDoes) {
  for (const json& vector : Vectors()) {
    const std::string name = vector["name"];
    SCOPED_TRACE(name);
    Decoded decoded = DecodeRequests(vector, ClientBytes(vector));
    // Decoding stops at the first metadata argument with unsigned versions, so there are no
    // complete values to compare and the message is the whole result.
    if (name == "SetPluginMetadata-type-mismatch") {
      EXPECT_EQ(decoded.error.message(),
                "gob: wrong type (int64) for received field VersionType.Major");
      continue;
    }
    EXPECT_EQ(decoded.error.message(), "EOF");
    const auto calls = CallsOf(vector);
    ASSERT_EQ(decoded.values.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(decoded.headers[i]["ServiceMethod"],
                calls[i]["service_method"]);
      EXPECT_EQ(decoded.headers[i]["Seq"], calls[i]["seq"]);
      json want = calls[i]["arg"];
      // Only metadata arguments are JSON objects, so strings, booleans and lists pass through
      // unchanged. The condition holds for the legacy declaration.
      if (want.is_object() && !want.contains("LibraryVersion")) {
        // The host fills a field the sender left out with zeros.
        want["LibraryVersion"] = {{"Major", 0}, {"Minor", 0}, {"Build", 0}};
      }
      EXPECT_EQ(decoded.values[i], want);
    }
  }
}

// Cuts every stream at every offset: a cut between messages is a clean end
// ("EOF"), a cut inside one is not.
TEST(Gob, TruncatedStreamsEndWithEof) {
  for (const json& vector : Vectors()) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    for (bool replies : {true, false}) {
      const std::string bytes =
          replies ? ServerBytes(vector) : ClientBytes(vector);
      const auto boundaries = testing::MessageBoundaries(bytes);
      // Stops before the full length, so at least the last byte is missing and the last call can
      // never be complete.
      for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::string head = bytes.substr(0, cut);
        Decoded decoded = replies ? DecodeReplies(vector, head)
                                  : DecodeRequests(vector, head);
        const bool complete = decoded.values.size() == CallsOf(vector).size();
        EXPECT_FALSE(complete) << "cut at " << cut;
        // "EOF" doesn't mean that the calls were complete: a cut right after a header is on a
        // boundary too, and the read of the body then reports "EOF".
        EXPECT_EQ(decoded.error.message(),
                  boundaries.count(cut) != 0 ? "EOF" : "unexpected EOF")
            << (replies ? "replies" : "requests") << " cut at " << cut;
      }
    }
  }
}

// Replaces the length prefix of every message with wrong ones.
TEST(Gob, WrongLengthPrefixesFail) {
  for (const json& vector : Vectors()) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    for (bool replies : {true, false}) {
      const std::string bytes =
          replies ? ServerBytes(vector) : ClientBytes(vector);
      const auto boundaries = testing::MessageBoundaries(bytes);
      for (std::size_t start : boundaries) {
        if (start == bytes.size()) {
          continue;
        }
        // The end of the stream has to be among the boundaries as well, otherwise there would be
        // no next one to dereference for the last message.
        const auto next = boundaries.upper_bound(start);
        uint64_t length = static_cast<uint8_t>(bytes[start]);
        std::size_t prefix = 1;
        // The first byte is a length itself below 0x80, and otherwise 256 minus the count of
        // length bytes after it. With 0xfe that is 2 more, so the prefix is 3 bytes long.
        if (length >= 0x80) {
          prefix += 256 - length;
        }
        // Taken from the distance between boundaries, not decoded from the prefix: a message from
        // 10 to 50 with a 1-byte prefix has length 39.
        length = *next - start - prefix;
        const std::string rest = bytes.substr(start + prefix);
        std::vector<std::string> prefixes;
        // Covers an empty message, one byte short, one byte long (which takes in the next
        // message's first byte or runs past the end), just over the size limit, and the largest
        // encodable number.
        for (uint64_t wrong : {uint64_t{0}, length - 1, length + 1,
                               uint64_t{gob::kMaxMessageSize} + 1,
                               std::numeric_limits<uint64_t>::max()}) {
          std::string encoded;
          gob::AppendUint(encoded, wrong);
          prefixes.push_back(encoded);
        }
        prefixes.push_back("\xf7");  // Nine length bytes: no such form.
        for (const std::string& wrong : prefixes) {
          const std::string broken = bytes.substr(0, start) + wrong + rest;
          Decoded decoded = replies ? DecodeReplies(vector, broken)
                                    : DecodeRequests(vector, broken);
          // Messages before `start` are intact, so the failure has to come from the broken one.
          // Neither a clean end nor a fully successful read may hide it.
          EXPECT_NE(decoded.error.message(), "EOF")
              << "prefix " << Hex(wrong) << " at " << start;
          EXPECT_FALSE(decoded.error.empty());
        }
      }
    }
  }
}

// Changes every byte of every reply stream: decoding ends with a value or
// one of the codec's own errors, never anything else.
TEST(Gob, CorruptBytesGiveCodecErrors) {
  for (const json& vector : Vectors()) {
    SCOPED_TRACE(vector["name"].get<std::string>());
    const std::string bytes = ServerBytes(vector);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      // XOR with a non-zero mask always changes the byte: the lowest bit, the highest bit, or all
      // eight. For example, 0x0c becomes 0x0d, 0x8c and 0xf3.
      for (uint8_t change : {0x01, 0x80, 0xff}) {
        std::string broken = bytes;
        broken[at] =
            static_cast<char>(static_cast<uint8_t>(broken[at]) ^ change);
        Decoded decoded = DecodeReplies(vector, broken);
        const std::string& text = decoded.error.message();
        // "EOF" is accepted because a changed letter inside a string leaves the structure intact,
        // and the stream then decodes to its end with a different value.
        EXPECT_TRUE(text == "EOF" || text == "unexpected EOF" ||
                    text.starts_with("gob: "))
            << text << " at " << at;
      }
    }
  }
}

TEST(Gob, ReadsAStreamThatArrivesByteByByte) {
  // Hands out one byte per call however much is asked for, so the decoder has to keep reading
  // until it has the whole prefix or message.
  class Trickle final : public base::Reader {
   public:
    explicit Trickle(std::string bytes) : bytes_(std::move(bytes)) {}
    base::Result<std::size_t> Read(char* buffer, std::size_t size) override {
      // A count of zero is how this reader signals the end of the stream.
      if (pos_ == bytes_.size() || size == 0) {
        return std::size_t{0};
      }
      buffer[0] = bytes_[pos_++];
      return std::size_t{1};
    }

   private:
    std::string bytes_;
    std::size_t pos_ = 0;
  };
  const json& vector = testing::Vector("GetCurrentOrg-all-fields");
  Trickle reader(ServerBytes(vector));
  gob::Decoder decoder(reader);
  ResponseHeader header;
  Organization org;
  ASSERT_TRUE(decoder.Decode(header));
  ASSERT_TRUE(decoder.Decode(org));
  EXPECT_EQ(ToJson(org), CallsOf(vector)[0]["reply"]);
}

TEST(Gob, PassesOnErrorsOfTheStream) {
  // Fails on the first read, before any message exists. The text must come through unchanged,
  // without a "gob: " prefix and not turned into "EOF", so that callers can tell a broken
  // connection from bad data.
  class Failing final : public base::Reader {
   public:
    base::Result<std::size_t> Read(char*, std::size_t) override {
      return base::Fail("read tcp: connection reset by peer");
    }
  };
  Failing reader;
  gob::Decoder decoder(reader);
  bool value = false;
  auto decoded = decoder.Decode(value);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().message(), "read tcp: connection reset by peer");
}

}  // namespace
}  // namespace cfplugin
