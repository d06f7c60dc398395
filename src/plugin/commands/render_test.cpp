/*
 * Pins the exact text that the JSON readers and table printers give, down to padding and error
 * wording. Input is a literal, decoded by `Decode` or fed through a `StringReader`, and the result
 * is compared with what a string stream received. The first cases cover cell text, titles and
 * whole tables; the later ones follow a reply from its bytes to a table, an echo or an error.
 */
#include "plugin/commands/render.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/base/json.hpp"
#include "platform/base/terminal_stream.hpp"

namespace plugin {
namespace {

using Json = nlohmann::json;

Json Decode(std::string_view text) {
  Json value;
  EXPECT_FALSE(base::DecodeJson(text, value));
  return value;
}

// Fails on the first read, so that no bytes reach the decoder.
class FailingReader final : public base::Reader {
 public:
  base::Result<std::size_t> Read(char*, std::size_t) override {
    return base::Fail("connection reset");
  }
};

// Cutting drops the sign when nothing is left (-0.5 gives 0), and it must work beyond 64-bit
// integers: -1e19 and 1e300 are written out in full, the latter as the exact value of the nearest
// double. Inside a list numbers are not cut, so 2.5 stays and 1e6 reads 1e+06.
TEST(Render, SprintCutsNumbersTowardZero) {
  const struct {
    const char* json;
    const char* sep;
    const char* want;
  } cases[] = {
      {"3.7", "", "3"},
      {"-0.5", "", "0"},
      {"1e3", "", "1000"},
      {"-2.9", "", "-2"},
      {"5", " ", " 5"},
      {"-1e19", "", "-10000000000000000000"},
      {"1e300", "",
       "1000000000000000052504760255204420248704468581108159154915854115511802"
       "4579889081957863713750804478640437044438328838781769425232353604305756"
       "4479218478670698284838720092657580373783023379478809005936895323497079"
       "9945081119038967640880074652742780142494579258788820056842838115669472"
       "196386865459400540160"},
      {R"("abc")", " ", "abc "},
      {"true", "", "true"},
      {R"([1, "a b", null, 2.5, {"k": 1e6}])", "",
       "[1 a b <nil> 2.5 map[k:1e+06]]"},
      {"null", " ", ""},
      {R"({"b": [], "a": {"x": 1}})", " ",
       "{\n \"a\": {\n  \"x\": 1\n },\n \"b\": []\n}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(Sprint(Decode(c.json), c.sep), c.want);
  }
  // A missing member reads as null, so its cell is empty even with a separator.
  EXPECT_EQ(Sprint(Member(Decode("{}"), "missing"), " "), "");
}

TEST(Render, KindOfNeedsPresentValueOfThatKind) {
  const Json value =
      Decode(R"({"o":{},"l":[],"s":"","n":0,"b":false,"z":null})");
  EXPECT_TRUE(KindOf(Member(value, "o"), Kind::kObject));
  EXPECT_TRUE(KindOf(Member(value, "l"), Kind::kList));
  EXPECT_TRUE(KindOf(Member(value, "s"), Kind::kString));
  EXPECT_TRUE(KindOf(Member(value, "n"), Kind::kNumber));
  EXPECT_TRUE(KindOf(Member(value, "b"), Kind::kBoolean));
  EXPECT_FALSE(KindOf(Member(value, "o"), Kind::kList));
  EXPECT_FALSE(KindOf(Member(value, "s"), Kind::kNumber));
  // Null and missing fail for each kind, so a kind test also proves that the value is there.
  for (Kind kind : {Kind::kObject, Kind::kList, Kind::kString, Kind::kNumber,
                    Kind::kBoolean}) {
    EXPECT_FALSE(KindOf(Member(value, "z"), kind));
    EXPECT_FALSE(KindOf(Member(value, "missing"), kind));
  }
}

// Only the character at a word start changes: aBc keeps its capital B, and the s of 1st follows a
// digit and stays small. The digraph takes its title form, which is not its upper-case form.
TEST(Render, TitleNameUpperCasesWordStarts) {
  const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"organization_id", "Organization Id"},
      {"access_token", "Access Token"},
      {"log-count", "Log-Count"},
      {"aBc dEF", "ABc DEF"},
      {"x.y/z9a", "X.Y/Z9a"},
      {"1st_place", "1st Place"},
      {"ébc_ñ", "Ébc Ñ"},
      {"ǆx ß", "ǅx ß"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TitleName(c.name), c.want);
  }
}

// Numbers are aligned right and text left, null gives an empty cell, and the nested object takes
// one table line per line of its JSON, its members sorted as well.
TEST(Render, PrintJsonShowsSortedNameValueRows) {
  std::ostringstream out;
  PrintJson(Decode(R"({"organization_id":"abc","count":12,
                       "nested":{"b":1,"a":[1,2]},"nothing":null})"),
            out);
  EXPECT_EQ(out.str(),
            "+-----------------+---------+\n"
            "|      NAME       |  VALUE  |\n"
            "+-----------------+---------+\n"
            "| Count           |      12 |\n"
            "| Nested          | {       |\n"
            "|                 |  \"a\": [ |\n"
            "|                 |   1,    |\n"
            "|                 |   2     |\n"
            "|                 |  ],     |\n"
            "|                 |  \"b\": 1 |\n"
            "|                 | }       |\n"
            "| Nothing         |         |\n"
            "| Organization Id | abc     |\n"
            "+-----------------+---------+\n");
}

// This printer folds cell text, so the object's JSON is joined and broken anew instead of keeping
// its own lines. A null element gives an empty row.
TEST(Render, PrintJsonListRewrapsObjectsAndLeavesMissingCellsEmpty) {
  std::ostringstream out;
  PrintJsonList({"Alias", "Obj"},
                Decode(R"([{"Alias":"a","Obj":{"k":"v"}},{"Alias":"b"},null])"),
                out);
  EXPECT_EQ(out.str(),
            "+-------+-----------+\n"
            "| ALIAS |    OBJ    |\n"
            "+-------+-----------+\n"
            "| a     | { \"k\":    |\n"
            "|       | \"v\" }     |\n"
            "| b     |           |\n"
            "|       |           |\n"
            "+-------+-----------+\n");
  // An empty list still draws its header, unlike in `PrintJsonListDataByKey`.
  std::ostringstream empty;
  PrintJsonList({"Alias", "Type"}, Json::array(), empty);
  EXPECT_EQ(empty.str(),
            "+-------+------+\n"
            "| ALIAS | TYPE |\n"
            "+-------+------+\n"
            "+-------+------+\n");
}

// The first two rows are equal throughout, yet only their dates merge: the second row's other
// cells become " 5" and "app ", which differ from "5" and "app". The third row has no added blank
// and so differs from the second in turn. The table shows none of these blanks.
TEST(Render, PrintJsonListDataByKeyMergesOnlyTheFirstColumn) {
  std::ostringstream out;
  PrintJsonListDataByKey(
      Decode(R"([{"Date":"2017-06-01","Count":5,"Type":"app"},
                 {"Date":"2017-06-01","Count":5,"Type":"app"},
                 {"Date":"2017-06-01","Count":7,"Type":"app"},
                 {"Date":"2017-06-02","Count":1}])"),
      {"Date", "Total-Log-Count", "Type"}, {"Date", "Count", "Type"}, out);
  EXPECT_EQ(out.str(),
            "+------------+-----------------+------+\n"
            "|    DATE    | TOTAL-LOG-COUNT | TYPE |\n"
            "+------------+-----------------+------+\n"
            "| 2017-06-01 |               5 | app  |\n"
            "+            +-----------------+------+\n"
            "|            |               5 | app  |\n"
            "+            +-----------------+------+\n"
            "|            |               7 | app  |\n"
            "+------------+-----------------+------+\n"
            "| 2017-06-02 |               1 |      |\n"
            "+------------+-----------------+------+\n");
  std::ostringstream nothing;
  PrintJsonListDataByKey(Json::array(), {"Date"}, {"Date"}, nothing);
  EXPECT_EQ(nothing.str(), "");
}

// An empty body is a decoding error, but null, an empty object and a null list count as no logs.
// "not json" starts like null, hence the complaint about its second letter. A wrong member beside
// a good "LogStatus" still fails the whole reply. 1e999 is valid JSON but too large for a double.
TEST(Render, PrintJsonListMessageByKeyReportsEmptyListsAndBadReplies) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {R"({"LogStatus":[]})", "No logs. \n"},
      {R"({})", "No logs. \n"},
      {"null", "No logs. \n"},
      {R"({"LogStatus":null})", "No logs. \n"},
      {"", "unexpected end of JSON input"},
      {"not json", "invalid character 'o' in literal null (expecting 'u')"},
      {"[1]",
       "json: cannot unmarshal array into Go value of type "
       "map[string][]map[string]interface {}"},
      {R"({"LogStatus":"x"})",
       "json: cannot unmarshal string into Go value of type "
       "[]map[string]interface {}"},
      {R"({"Other":5,"LogStatus":[{"a":1}]})",
       "json: cannot unmarshal number into Go value of type "
       "[]map[string]interface {}"},
      {R"({"LogStatus":[{"a":1},3]})",
       "json: cannot unmarshal number into Go value of type "
       "map[string]interface {}"},
      {R"({"LogStatus":[{"a":1e999}]})",
       "json: cannot unmarshal number 1e999 into Go value of type float64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    base::StringReader body(c.body);
    std::ostringstream out;
    EXPECT_EQ(PrintJsonListMessageByKey(body, {"A"}, {"a"}, out).message(),
              c.error);
    EXPECT_EQ(out.str(), "");
  }
  FailingReader failing;
  std::ostringstream out;
  EXPECT_EQ(PrintJsonListMessageByKey(failing, {"A"}, {"a"}, out).message(),
            "connection reset");
  // `out` is shared with the failing read above, so the exact comparison also shows that the
  // failure printed nothing.
  base::StringReader good(R"({"LogStatus":[{"a":"x"}]})");
  EXPECT_FALSE(PrintJsonListMessageByKey(good, {"A"}, {"a"}, out));
  EXPECT_EQ(out.str(), "+---+\n| A |\n+---+\n| x |\n+---+\n");
}

// The number 3 becomes null in place, so the list keeps its three positions; the wrong member "A"
// costs only the error.
TEST(Render, StatusSliceKeepsWhatDecodedBesideAnError) {
  base::StringReader body(R"({"A":5,"LogStatus":[{"a":1},3,null]})");
  Json list;
  std::ostringstream out;
  EXPECT_TRUE(StatusSlice(body, list, out));
  EXPECT_EQ(base::Marshal(list).value(), R"([{"a":1},null,null])");
}

// An empty shape skips the form check. The echo is JSON, not cell text: 2.5 is not cut, and "<"
// and ">" are escaped.
TEST(Render, ReadJsonEchoesIndentedValueOnlyOnSuccess) {
  base::StringReader body(R"({"b":[1,2.5],"a":"<x>"})");
  Json value;
  std::ostringstream echo;
  EXPECT_FALSE(ReadJsonEcho(body, value, {}, &echo));
  EXPECT_EQ(echo.str(),
            "{\n \"a\": \"\\u003cx\\u003e\",\n \"b\": [\n  1,\n  2.5\n ]\n}\n");
  EXPECT_EQ(value, Decode(R"({"a":"<x>","b":[1,2.5]})"));

  base::StringReader bad("{");
  std::ostringstream quiet;
  EXPECT_TRUE(ReadJsonEcho(bad, value, {}, &quiet));
  // Decodes well but has the wrong form, which silences the echo just as broken JSON does.
  base::StringReader mismatch(R"({"LogStatus":1})");
  EXPECT_TRUE(ReadJsonEcho(mismatch, value, StatusShape, &quiet));
  EXPECT_EQ(quiet.str(), "");

  FailingReader failing;
  EXPECT_EQ(ReadJsonEcho(failing, value, {}, &quiet).message(),
            "connection reset");
}

// The encoder leaves C1 controls as they are, as Go's does; a terminal is
// shown them escaped.
TEST(Render, ReadJsonEchoesControlsEscapedOnATerminal) {
  // The escape and bell characters are JSON escapes in the text, while U+009B stands there as
  // itself. The encoder escapes the first two again, so only the third differs between pipe and
  // terminal.
  const std::string body = "{\"a\":\"\\u001b]0;x\\u0007\u009b2J\"}";
  Json value;
  base::StringReader piped_body(body);
  std::ostringstream pipe;
  EXPECT_FALSE(ReadJsonEcho(piped_body, value, {}, &pipe));
  EXPECT_EQ(pipe.str(), "{\n \"a\": \"\\u001b]0;x\\u0007\u009b2J\"\n}\n");

  base::StringReader shown_body(body);
  std::ostringstream terminal;
  base::MarkTerminal(terminal, true);
  EXPECT_FALSE(ReadJsonEcho(shown_body, value, {}, &terminal));
  EXPECT_EQ(terminal.str(), "{\n \"a\": \"\\u001b]0;x\\u0007\\u009b2J\"\n}\n");
}

// A value of the wrong form must be gone afterwards: [1] leaves null, so that later member
// look-ups find nothing instead of a stray list.
TEST(Render, ObjectShapeAcceptsOneObjectOrNull) {
  struct Case {
    const char* body;
    const char* error;  // empty for none
    const char* kept;   // the value left behind, compact
  };
  const Case cases[] = {
      {R"({"id":"s1","n":[1]})", "", R"({"id":"s1","n":[1]})"},
      {"{}", "", "{}"},
      {"null", "", "null"},
      {"[1]",
       "json: cannot unmarshal array into Go value of type "
       "map[string]interface {}",
       "null"},
      {R"("text")",
       "json: cannot unmarshal string into Go value of type "
       "map[string]interface {}",
       "null"},
      {"7",
       "json: cannot unmarshal number into Go value of type "
       "map[string]interface {}",
       "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    base::StringReader body(c.body);
    Json value;
    std::ostringstream quiet;
    EXPECT_EQ(ReadJsonEcho(body, value, ObjectShape, &quiet).message(),
              c.error);
    EXPECT_EQ(base::Marshal(value).value(), c.kept);
  }
}

}  // namespace
}  // namespace plugin
