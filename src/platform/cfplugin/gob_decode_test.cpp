// Decoding beyond the recorded vectors: records of other shapes and
// kinds, fields we do not know, and hostile streams built by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/reader.hpp"
#include "platform/cfplugin/gob.hpp"
#include "platform/cfplugin/wire.hpp"

namespace cfplugin {
namespace {

// A newer host's space record: our fields in another order, plus some we
// do not know.
struct ReorderedSpaceFields {
  std::string Name, Guid;
};
// Numbering this record walks nested kinds. The struct takes 65 first, the map inside Labels 66,
// the slice around it 67, ReorderedSpaceFields 68 and the Neighbours slice 69. SpaceFields and
// Neighbours share the one definition with id 68.
struct WiderSpace {
  std::vector<std::map<std::string, int64_t>> Labels;
  ReorderedSpaceFields SpaceFields;
  std::vector<ReorderedSpaceFields> Neighbours;
  std::string Note;
};

// Has no field name in common with Space or SpaceFields, so decoding it as a Space passes the kind
// check and fails only when no field matches.
struct Unrelated {
  std::string Colour;
};

}  // namespace

namespace gob {

// A specialisation has to sit in the namespace of the primary template, hence the switch to gob
// between the types and the tests. It must also come before the first Encode or Decode of the
// type, which is where the Record concept is checked.
template <>
struct StructInfo<ReorderedSpaceFields> {
  static constexpr std::string_view kName = "SpaceFields";
  // Used in the names of unnamed containers: the Neighbours slice is announced as
  // "[]future.SpaceFields", while the struct's own definition carries kName.
  static constexpr std::string_view kGoName = "future.SpaceFields";
  // The position in this tuple is the field number on the wire, so Name travels as field 0 and
  // Guid as field 1.
  static constexpr auto kFields =
      std::make_tuple(Field("Name", &ReorderedSpaceFields::Name),
                      Field("Guid", &ReorderedSpaceFields::Guid));
};
template <>
struct StructInfo<WiderSpace> {
  static constexpr std::string_view kName = "Space";
  static constexpr std::string_view kGoName = "future.Space";
  // SpaceFields, the field a Space shares with this record, is number 1, with unknown fields on
  // both sides. Its encoded value can be reached only by skipping Labels exactly.
  static constexpr auto kFields =
      std::make_tuple(Field("Labels", &WiderSpace::Labels),
                      Field("SpaceFields", &WiderSpace::SpaceFields),
                      Field("Neighbours", &WiderSpace::Neighbours),
                      Field("Note", &WiderSpace::Note));
};
template <>
struct StructInfo<Unrelated> {
  static constexpr std::string_view kName = "Unrelated";
  static constexpr std::string_view kGoName = "future.Unrelated";
  static constexpr auto kFields =
      std::make_tuple(Field("Colour", &Unrelated::Colour));
};

}  // namespace gob

namespace {

TEST(Gob, MatchesFieldsByNameAndSkipsUnknownOnes) {
  WiderSpace wide;
  // Only struct fields are left out when empty. The second map is a slice element, so it is still
  // written, as a count of zero, and the skip has to step over it.
  wide.Labels = {{{"a", 1}, {"b", -2}}, {}};
  wide.SpaceFields = {"dev", "5f1e"};
  wide.Neighbours = {{"x", "y"}};
  // A field after the known one makes the decoder skip once more before it meets the zero that
  // ends the struct.
  wide.Note = "after the known field";
  gob::Encoder encoder;
  std::string bytes;
  encoder.Encode(wide, bytes);
  // The encoder remembers in sent_ which ids it has announced, so this call appends just the value
  // message.
  encoder.Encode(wide, bytes);  // The second time without definitions.
  base::StringReader reader(bytes);
  gob::Decoder decoder(reader);
  // Both rounds need the same decoder, because the second value relies on the definitions stored
  // during the first.
  for (int round = 0; round < 2; ++round) {
    // Declared inside the loop so that the second round cannot pass on values left over from the
    // first.
    Space space;
    ASSERT_TRUE(decoder.Decode(space));
    EXPECT_EQ(space.SpaceFields.Guid, "5f1e");
    EXPECT_EQ(space.SpaceFields.Name, "dev");
  }
}

// Builds a stream message by message.
class Stream {
 public:
  // Takes the body without its length, which AppendMessage puts in front. Returning the stream
  // lets messages be chained in the order they are to arrive.
  Stream& Message(const std::string& body) {
    gob::AppendMessage(bytes_, body);
    return *this;
  }
  // Returns a copy, so the result outlives the temporary Stream that the chained calls work on.
  std::string bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The three helpers below return their piece as a string, so that a message can be written as a
// sum in wire order. This one serves counts, lengths, field deltas and the zero that ends a
// struct.
std::string U(uint64_t value) {
  std::string out;
  gob::AppendUint(out, value);
  return out;
}
// Type ids and signed values need this form, which keeps the sign in the lowest bit: I(65) holds
// the unsigned number 130 and I(-65) holds 129. A negative id at the start of a message announces
// a definition of that type.
std::string I(int64_t value) {
  std::string out;
  gob::AppendInt(out, value);
  return out;
}
// Writes the length and then the bytes, so S("") is a single zero byte.
std::string S(std::string_view text) {
  std::string out;
  gob::AppendString(out, text);
  return out;
}

// A struct definition with the given (name, id) fields.
std::string StructDef(
    gob::TypeId id, const std::string& name,
    const std::vector<std::pair<std::string, gob::TypeId>>& fields) {
  // A negative id opens the definition. The numbers after it are deltas between field numbers,
  // counted from -1: 3 selects the struct kind, 1 its common part, 1 the name and 1 the id. The
  // zero closes the common part.
  std::string body =
      I(-id) + U(3) + U(1) + U(1) + S(name) + U(1) + I(id) + U(0);
  // An empty field list is left out altogether, as the encoder does for a record without fields.
  if (!fields.empty()) {
    body += U(1) + U(fields.size());
    for (const auto& [field, type] : fields) {
      // Each entry is itself a small struct: delta 1 and the name, delta 1 and the type id, then
      // its own closing zero.
      body += U(1) + S(field) + U(1) + I(type) + U(0);
    }
  }
  // The first zero ends the struct description, the second the whole definition.
  return body + U(0) + U(0);
}

// The slice has no name, so the common part starts with delta 2, which goes straight to the id.
// The leading U(2) selects the slice kind, and U(1) before the element id moves on from the common
// part.
std::string SliceDef(gob::TypeId id, gob::TypeId elem) {
  return I(-id) + U(2) + U(1) + U(2) + I(id) + U(0) + U(1) + I(elem) + U(0) +
         U(0);
}

TEST(Gob, SkipsEveryKindOfUnknownField) {
  // SpaceFields with extra fields of kinds the host never sends today: a
  // float, a complex, []byte, an array, a map, an opaque encoded type.
  const std::string array = I(-70) + U(1) + U(1) + U(2) + I(70) + U(0) + U(1) +
                            I(gob::kIntId) + U(1) + I(2) + U(0) + U(0);
  const std::string map = I(-71) + U(4) + U(1) + U(2) + I(71) + U(0) + U(1) +
                          I(gob::kStringId) + U(1) + I(gob::kFloatId) + U(0) +
                          U(0);
  // Three zeros close three levels: the common part, the opaque kind and the definition.
  const std::string opaque = I(-72) + U(5) + U(1) + U(1) + S("Stamp") + U(1) +
                             I(72) + U(0) + U(0) + U(0);
  // The struct refers to ids 70 to 72 before they are defined, which works because a skipped
  // field's type is looked up only when its value is reached. All eight fields are present, so
  // each is preceded by delta 1. Guid and Name stand among the unknown fields, with Name last, so
  // a skip that takes a byte too few or too many spoils what follows.
  const std::string bytes =
      Stream()
          .Message(StructDef(66, "SpaceFields",
                             {{"Ratio", gob::kFloatId},
                              {"Guid", gob::kStringId},
                              {"Wave", gob::kComplexId},
                              {"Raw", gob::kBytesId},
                              {"Pair", 70},
                              {"Scores", 71},
                              {"Stamp", 72},
                              {"Name", gob::kStringId}}))
          .Message(array)
          .Message(map)
          .Message(opaque)
          .Message(I(66) + U(1) + "\xfe\x31\x40" + U(1) + S("g") + U(1) +
                   "\xfe\xf0\x3f" + U(0) + U(1) + S("raw") + U(1) + U(2) +
                   I(4) + I(-5) + U(1) + U(1) + S("k") + "\xfe\x31\x40" + U(1) +
                   S("opaque bytes") + U(1) + S("n") + U(0))
          .bytes();
  base::StringReader reader(bytes);
  gob::Decoder decoder(reader);
  SpaceFields fields;
  ASSERT_TRUE(decoder.Decode(fields));
  EXPECT_EQ(fields.Guid, "g");
  EXPECT_EQ(fields.Name, "n");
}

TEST(Gob, RefusesHostileStreams) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  };
  // Takes id 65, the first one open to definitions, and is shared by the cases that need a valid
  // type before the broken part.
  const std::string space_fields = StructDef(
      65, "SpaceFields", {{"Guid", gob::kStringId}, {"Name", gob::kStringId}});
  // Field 0 (a Node), whose field 0 is a Node, ... ten thousand deep.
  const std::string deep = I(65) + std::string(10000, '\x01');
  // The cases run from message framing through definitions to values and skipped fields. Each
  // error text is matched in full, so a case must fail at the intended check and not at an earlier
  // one. For the field number case, delta 3 from the start means field 2, but the definition has
  // only fields 0 and 1. In the case of a field of the wrong kind the value is an empty struct:
  // kinds are checked before any field is read.
  const Case cases[] = {
      {"length beyond the limit", "\xf8\x7f\xff\xff\xff\xff\xff\xff\xff",
       "gob: message of 9223372036854775807 bytes exceeds the limit of "
       "33554432"},
      {"length with nine bytes", "\xf7\x01",
       "gob: invalid message length prefix"},
      {"empty message", std::string(1, '\0'), "gob: empty message"},
      {"length prefix cut", "\xfe\x01", "unexpected EOF"},
      {"type id zero", Stream().Message(I(0) + U(0)).bytes(),
       "gob: invalid type id 0"},
      {"definition of a reserved id", Stream().Message(I(-10) + U(0)).bytes(),
       "gob: definition of reserved type id 10"},
      {"definition of the same id twice",
       Stream().Message(space_fields).Message(space_fields).bytes(),
       "gob: type id 65 defined twice"},
      {"definition of two kinds at once",
       Stream()
           .Message(I(-65) + U(2) + U(1) + U(2) + I(65) + U(0) + U(1) + I(6) +
                    U(0) + U(1) + U(0) + U(0))
           .bytes(),
       "gob: malformed type definition"},
      {"definition of no kind", Stream().Message(I(-65) + U(0)).bytes(),
       "gob: malformed type definition"},
      {"data after a definition", Stream().Message(space_fields + U(0)).bytes(),
       "gob: extra data after type definition"},
      {"value of an undefined type", Stream().Message(I(70) + U(0)).bytes(),
       "gob: remote type id 70 does not match local type "
       "plugin_models.SpaceFields"},
      {"value of the wrong kind",
       Stream().Message(I(6) + U(0) + S("x")).bytes(),
       "gob: remote type id 6 does not match local type "
       "plugin_models.SpaceFields"},
      {"no field names in common",
       Stream()
           .Message(StructDef(65, "Other", {{"Colour", 6}}))
           .Message(I(65) + U(0))
           .bytes(),
       "gob: type mismatch: no fields matched compiling decoder for "
       "SpaceFields"},
      {"a field of the wrong kind",
       Stream()
           .Message(StructDef(65, "SpaceFields", {{"Guid", gob::kIntId}}))
           .Message(I(65) + U(0))
           .bytes(),
       "gob: wrong type (string) for received field SpaceFields.Guid"},
      {"field number beyond the definition",
       Stream()
           .Message(space_fields)
           .Message(I(65) + U(3) + S("x") + U(0))
           .bytes(),
       "gob: field number out of range in SpaceFields"},
      {"text longer than its message",
       Stream()
           .Message(space_fields)
           .Message(I(65) + U(1) + U(1000) + "ab")
           .bytes(),
       "gob: length exceeds input size"},
      {"struct without its end",
       Stream().Message(space_fields).Message(I(65) + U(1) + S("x")).bytes(),
       "unexpected EOF"},
      {"data after a value",
       Stream().Message(space_fields).Message(I(65) + U(0) + U(0)).bytes(),
       "gob: extra data after value"},
      {"integer with nine bytes",
       Stream().Message(space_fields).Message(I(65) + "\xf7").bytes(),
       "gob: encoded unsigned integer out of range"},
      {"unknown field of an undefined type",
       Stream()
           .Message(StructDef(65, "SpaceFields", {{"Odd", 90}, {"Guid", 6}}))
           .Message(I(65) + U(1) + U(0) + U(0))
           .bytes(),
       "gob: unknown type id 90"},
      {"unknown field holding an interface",
       Stream()
           .Message(StructDef(65, "SpaceFields", {{"Any", 8}, {"Guid", 6}}))
           .Message(I(65) + U(1) + S("T") + U(0))
           .bytes(),
       "gob: interface values are not supported"},
      {"unknown field nested without end",
       Stream()
           .Message(StructDef(65, "SpaceFields", {{"Node", 66}, {"Guid", 6}}))
           .Message(StructDef(66, "Node", {{"Next", 66}}))
           .Message(deep)
           .bytes(),
       "gob: values nested too deeply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::StringReader reader(c.bytes);
    gob::Decoder decoder(reader);
    SpaceFields fields;
    auto decoded = decoder.Decode(fields);
    // Stops at the first case that decodes, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), c.error);
  }
}

TEST(Gob, RefusesCountsTheMessageCannotHold) {
  // A slice and a map that claim more items than there are bytes.
  const std::string slice = SliceDef(65, gob::kStringId);
  const std::string map = I(-66) + U(4) + U(1) + U(2) + I(66) + U(0) + U(1) +
                          I(gob::kStringId) + U(1) + I(gob::kStringId) + U(0) +
                          U(0);
  // Nothing follows this count in the messages below, so it has to be refused before any element
  // is read.
  const std::string huge = "\xf8\x0f\xff\xff\xff\xff\xff\xff\xff";
  {
    base::StringReader reader(
        Stream().Message(slice).Message(I(65) + U(0) + huge).bytes());
    gob::Decoder decoder(reader);
    std::vector<std::string> lines;
    auto decoded = decoder.Decode(lines);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "gob: length exceeds input size");
  }
  {
    // Three entries need at least six bytes; five are there.
    base::StringReader reader(
        Stream()
            .Message(map)
            .Message(I(66) + U(0) + U(3) + S("") + S("") + S(""))
            .bytes());
    // Each entry needs at least one byte for its key and one for its element, so a count of 3 asks
    // for six bytes. The three empty texts after the count supply only three.
    gob::Decoder decoder(reader);
    std::map<std::string, std::string> entries;
    auto decoded = decoder.Decode(entries);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(), "gob: length exceeds input size");
  }
  {
    // Skipping a value claims the same care.
    base::StringReader reader(
        Stream().Message(slice).Message(I(65) + U(0) + huge).bytes());
    gob::Decoder decoder(reader);
    // Skip has no local type to compare with, so it reaches the count through the received
    // definition alone and must give the same error.
    auto skipped = decoder.Skip();
    ASSERT_FALSE(skipped);
    EXPECT_EQ(skipped.error().message(), "gob: length exceeds input size");
  }
}

TEST(Gob, BoundsWhatTypeDefinitionsHold) {
  // Comes to 349525 bytes. Three names 512 bytes shorter take 1047039, which leaves 1537 bytes of
  // the budget for the other definition and the bookkeeping of each type. Four full thirds overrun
  // it.
  const std::size_t third = gob::kMaxTypeBytes / 3;
  // Fields of no name and no type take one byte each on the wire but a
  // whole entry once held.
  std::string empty_fields = I(-66) + U(3) + U(1) + U(1) + S("Wide") + U(1) +
                             I(66) + U(0) + U(1) + U(40000);
  // Every zero byte here is a complete field entry, just its end mark, and the last two zeros
  // close the struct and the definition. Held as a name and an id of at least 32 bytes together,
  // 40000 entries take 1280000 bytes or more, above the limit of 1048576.
  empty_fields += std::string(40000, '\0') + U(0) + U(0);
  const std::string space_fields = StructDef(
      65, "SpaceFields", {{"Guid", gob::kStringId}, {"Name", gob::kStringId}});
  // Uses only type 65. The other definitions count against the stream even though no value refers
  // to them.
  const std::string value = I(65) + U(1) + S("g") + U(0);
  struct Case {
    const char* what;
    std::vector<std::string> definitions;
    bool fits;
  };
  const Case cases[] = {
      {"three long names within the budget",
       {StructDef(66, std::string(third - 512, 'a'), {}),
        StructDef(67, std::string(third - 512, 'b'), {}),
        StructDef(68, std::string(third - 512, 'c'), {})},
       true},
      {"four long names beyond it",
       {StructDef(66, std::string(third, 'a'), {}),
        StructDef(67, std::string(third, 'b'), {}),
        StructDef(68, std::string(third, 'c'), {}),
        StructDef(69, std::string(third, 'd'), {})},
       false},
      {"one name beyond it",
       {StructDef(66, std::string(gob::kMaxTypeBytes, 'a'), {})},
       false},
      {"many empty fields", {empty_fields}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream stream;
    stream.Message(space_fields);
    for (const std::string& definition : c.definitions) {
      stream.Message(definition);
    }
    base::StringReader reader(stream.Message(value).bytes());
    gob::Decoder decoder(reader);
    SpaceFields fields;
    auto decoded = decoder.Decode(fields);
    if (c.fits) {
      // The streamed text is evaluated only when the assertion fails, so error() is not called on
      // a successful result.
      ASSERT_TRUE(decoded) << decoded.error().message();
      EXPECT_EQ(fields.Guid, "g");
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().message(),
                "gob: type definitions exceed 1048576 bytes");
    }
  }
}

TEST(Gob, ChargesEveryDecodedElementAgainstOneValue) {
  // Empty texts are one byte each on the wire and a whole string object
  // each once decoded.
  const std::size_t most = gob::kMaxValueBytes / sizeof(std::string);
  const std::string slice = SliceDef(65, gob::kStringId);
  const auto emptyTexts = [](std::size_t count) {
    return I(65) + U(0) + U(count) + std::string(count, '\0');
  };
  // Returns nothing because ASSERT_FALSE needs a void function. A failed assertion leaves just
  // this lambda, and the test carries on.
  const auto expectTooCostly = [&slice](const std::string& value) {
    base::StringReader reader(Stream().Message(slice).Message(value).bytes());
    gob::Decoder decoder(reader);
    std::vector<std::string> lines;
    auto decoded = decoder.Decode(lines);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message(),
              "gob: decoded value would take more than 134217728 bytes");
  };
  // At one byte per text the message stays far below kMaxMessageSize, so it is the charge for the
  // string objects that refuses it.
  expectTooCostly(emptyTexts(most + 1));
  {
    // The budget is per value: two values of half of it each both decode.
    base::StringReader reader(Stream()
                                  .Message(slice)
                                  .Message(emptyTexts(most / 2))
                                  .Message(emptyTexts(most / 2))
                                  .bytes());
    // The slice is defined once, ahead of both values, so one decoder has to read the two.
    gob::Decoder decoder(reader);
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> lines;
      auto decoded = decoder.Decode(lines);
      ASSERT_TRUE(decoded) << decoded.error().message();
      EXPECT_EQ(lines.size(), most / 2);
    }
  }
  {
    // Text bytes count as well as the strings holding them: without the
    // long text's bytes this value would fit.
    const std::size_t length = 24 << 20;
    // With 32-byte strings, 109051904 bytes remain beside the long text, room for 3407872 strings.
    // The long text needs a string object too, which brings the total to 134217760, 32 bytes over
    // the limit.
    const std::size_t empty =
        (gob::kMaxValueBytes - length) / sizeof(std::string);
    // The long text comes last, so the limit is crossed only when its bytes are charged.
    std::string value = I(65) + U(0) + U(empty + 1) + std::string(empty, '\0');
    value += U(length) + std::string(length, 'x');
    expectTooCostly(value);
  }
}

// Encodes `value` and decodes it as `Out`; returns the error text.
template <typename Out, typename In>
std::string DecodeAsOther(const In& value) {
  gob::Encoder encoder;
  std::string bytes;
  encoder.Encode(value, bytes);
  base::StringReader reader(bytes);
  gob::Decoder decoder(reader);
  // The braces give plain types such as bool a defined value before decoding.
  Out out{};
  auto decoded = decoder.Decode(out);
  // An unexpected success comes back as a text that equals none of the wanted errors, so it shows
  // up as an ordinary mismatch.
  return decoded ? "decoded" : decoded.error().message();
}

TEST(Gob, DecodesOnlyIntoMatchingKinds) {
  struct Case {
    std::string got;
    const char* want;
  };
  // Slices and maps sent on their own have no name, so their errors show the id, 65 for the first
  // type a stream defines, while Unrelated is reported by name. A slice of structs passes the kind
  // check whatever its fields are. Its mismatch appears when the first element is decoded, so that
  // vector must not be empty.
  const Case cases[] = {
      {DecodeAsOther<bool>(std::string("text")),
       "gob: remote type id 6 does not match local type bool"},
      {DecodeAsOther<uint64_t>(int64_t{1}),
       "gob: remote type id 2 does not match local type uint64"},
      {DecodeAsOther<std::vector<int64_t>>(std::vector<std::string>{"a"}),
       "gob: remote type id 65 does not match local type []int64"},
      {DecodeAsOther<std::string>(Unrelated{"red"}),
       "gob: remote type Unrelated does not match local type string"},
      {DecodeAsOther<Space>(Unrelated{"red"}),
       "gob: type mismatch: no fields matched compiling decoder for Space"},
      {DecodeAsOther<std::vector<Space>>(std::vector<Unrelated>{{"red"}}),
       "gob: type mismatch: no fields matched compiling decoder for Space"},
      {DecodeAsOther<std::map<std::string, int64_t>>(
           std::map<std::string, std::string>{{"a", "b"}}),
       "gob: remote type id 65 does not match local type map[string]int64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace cfplugin
