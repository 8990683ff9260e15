#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ios>
#include <new>
#include <stdexcept>
#include <system_error>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using quarn_automation::Automation;
using quarn_automation::json::Args;
using Json = nlohmann::json;

TEST(Args, ReadersAndTheirMessages) {
  Json a = Json::parse(R"({"i":-5,"f":2.0,"big":9223372036854775808,"s":"x","n":null,"l":[1,2.5],
                            "p":[2,1],"z":[0],"e":[],"b":1,"c":1000000,"c2":-1000000.5,"ss":["a",1]})");
  Args args(a);
  EXPECT_EQ(args.int_("i").value(), -5);
  EXPECT_EQ(args.int_("f").error().message(), "f must be an integer");
  EXPECT_EQ(args.int_("big").error().message(), "big must be an integer");
  EXPECT_EQ(args.int_("n").error().message(), "missing argument n");
  EXPECT_FALSE(args.opt_int("n").value());
  EXPECT_EQ(args.opt_num("i").value(), -5.0);
  EXPECT_EQ(args.opt_num("s").error().message(), "s must be a number");
  EXPECT_EQ(args.opt_ints("l").error().message(), "l must be an array of integers");
  EXPECT_EQ(args.strs("ss").error().message(), "ss must be an array of strings");
  EXPECT_TRUE(args.strs("e").value().empty());
  EXPECT_EQ(*args.opt_path("p").value(), (std::vector<std::size_t>{1, 0}));
  EXPECT_EQ(args.opt_path("z").error().message(), "z must be 1-based positions");
  EXPECT_EQ(args.path().error().message(), "missing argument path");
  EXPECT_EQ(args.opt_bool("b").error().message(), "b must be true or false");
  EXPECT_EQ(*args.bookmark_coordinate("c").value(), 1000000.0f);
  EXPECT_EQ(args.bookmark_coordinate("c2").error().message(),
            "c2 must be between -1000000 and 1000000 points");
  Json empty_path = {{"path", Json::array()}};
  EXPECT_EQ(Args(empty_path).path().error().message(), "path must not be empty");
  EXPECT_EQ(quarn_automation::json::one_based({2, 0, -1}).error(), "page numbers start at 1 (got 0)");
}

TEST(Args, ErrorsDisplayAndConvert) {
  using quarn_automation::error::ToolError;
  auto unknown = ToolError::unknown_tool("page\"x");
  EXPECT_EQ(unknown.message(), "unknown tool \"page\\\"x\"");
  auto failed = quarn_automation::error::failed(unknown);
  EXPECT_EQ(failed.kind(), ToolError::Kind::Failed);
  EXPECT_EQ(failed.message(), unknown.message());
  EXPECT_EQ(quarn_automation::quote_name("a\tb\x01"), "\"a\\tb\\u{1}\"");
}

TEST(Entry, ChecksShapeNamesAndRequiredArguments) {
  Automation a;
  EXPECT_EQ(a.call("nope", Json::array()).error().message(), "arguments must be a JSON object");
  EXPECT_EQ(a.call("Doc_open", nullptr).error().kind(),
            quarn_automation::error::ToolError::Kind::UnknownTool);
  EXPECT_EQ(a.call("doc_open", nullptr).error().message(), "doc_open: missing argument path");
  EXPECT_EQ(a.call("doc_open", Json{{"path", nullptr}}).error().message(), "doc_open: missing argument path");
  EXPECT_EQ(a.call("doc_open", Json{{"zz", 1}, {"aa", 2}}).error().message(),
            "doc_open: unknown argument \"aa\" (expected: path)");
  // An unknown name comes before a missing one, whatever the schema's order.
  EXPECT_EQ(a.call("doc_close", Json{{"zz", 1}}).error().message(),
            "doc_close: unknown argument \"zz\" (expected: discard_changes, doc)");
  // A tool of the catalogue that this build lacks says so before any
  // argument check (when the build lacks one).
  for (const auto& lacking : quarn_automation::dispatch::without_handler())
    EXPECT_EQ(a.call(lacking, Json{{"x", 1}}).error().message(), lacking + " is not available in this build");
  // Null arguments are an empty object; a tool that answers a value answers
  // it as exactly one JSON part.
  auto listed = a.call("doc_list", nullptr);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE(listed->front().as_json());
  // Names are compared byte for byte.
  for (const char* name : {"DOC_LIST", " doc_list", "doc_list "})
    EXPECT_EQ(a.call(name, nullptr).error().message(), "unknown tool " + quarn_automation::quote_name(name));
  // A schema without properties refuses every argument.
  EXPECT_EQ(a.call("printers", Json{{"x", 1}}).error().message(), "printers: unknown argument \"x\" (expected: )");
  // Of several missing arguments the first of the schema's list is named;
  // empty texts and zeros are the tool's to judge.
  EXPECT_EQ(a.call("bookmark_add", Json::object()).error().message(), "bookmark_add: missing argument doc");
  EXPECT_EQ(a.call("bookmark_add", Json{{"doc", 1}}).error().message(), "bookmark_add: missing argument title");
  EXPECT_EQ(a.call("bookmark_add", Json{{"doc", 1}, {"page", 0}, {"title", nullptr}}).error().message(),
            "bookmark_add: missing argument title");
  EXPECT_EQ(a.call("bookmark_add", Json{{"doc", 1}, {"page", 0}, {"title", ""}}).error().message(),
            "no open document with id 1 (see doc_list)");
  // Values are the tool's to judge: the document lookup words "doc".
  EXPECT_EQ(a.call("doc_close", Json{{"doc", 7}}).error().message(),
            "no open document with id 7 (see doc_list)");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", 0}}).error().message(),
            "no open document with id 0 (see doc_list)");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", -1}}).error().message(), "doc must be positive");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", "1"}}).error().message(), "doc must be an integer");
  // A value out of its bounds is not the entry's refusal: the tool looks
  // for its document first.
  EXPECT_EQ(a.call("doc_watermark", Json{{"doc", 1}, {"text", "x"}, {"opacity", 2}}).error().message(),
            "no open document with id 1 (see doc_list)");
}

// A reader judges a value's JSON type only: whatever bounds the tool's
// schema shows an agent, a value of the right type is read as it is, and
// the tool decides what it does with it.
TEST(Args, ReadersJudgeTypesNotTheSchemasBounds) {
  const Json args = Json::parse(R"({"x":2,"k":"c","l":[1,0],"m":[0,"2"],"e":[],"s":""})");
  const Args in(args);
  EXPECT_EQ(in.opt_num("x").value(), 2.0);
  EXPECT_EQ(in.opt_str("k").value(), "c");
  EXPECT_EQ(in.opt_ints("l").value(), (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(in.opt_ints("m").error().message(), "m must be an array of integers");
  EXPECT_TRUE(in.strs("e").value().empty());
  EXPECT_EQ(in.str("s").value(), "");
}

// The tools whose own sentences a check of every value at the entry used to
// replace: each refusal is the tool's sentence, in the tool's order, and each
// value the tool takes as another is accepted.
class ToolSentences : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_page("", 612, 792);
    write("in.pdf", b.build());
    write("stamp.pdf", b.build());
    write("photo.png", quarn_testkit::to_bytes("not a photo"));
    ASSERT_EQ(open_doc("in.pdf"), 1);
    value("page_add_text", {{"doc", 1}, {"page", 1}, {"text", "Box"}, {"at", {72, 100}}});
  }
};

TEST_F(ToolSentences, EachToolSpeaksItsOwnSentences) {
  struct Case {
    const char* tool;
    Json args;
    const char* sentence;  // null: the call is accepted
  };
  const Json on_page = {{"doc", 1}, {"page", 1}};
  auto with = [&](Json extra) {
    Json args = on_page;
    for (auto& [key, v] : extra.items()) args[key] = v;
    return args;
  };
  const Json text = {{"type", "text"}, {"at", {10, 10}}, {"text", "x"}};
  auto typed = [&](Json extra) {
    Json args = with(text);
    for (auto& [key, v] : extra.items()) args[key] = v;
    return args;
  };
  auto scan = [&](const char* path) {
    return with({{"type", "signature"}, {"at", {10, 10}}, {"scan", true}, {"sensitivity", 101}, {"path", path}});
  };
  const Case cases[] = {
      {"fill_sign_add", typed({{"type", "Text"}}), "unknown type \"Text\""},
      {"fill_sign_add", typed({{"font_size", 3.9}}), "font_size must be 4–300 pt"},
      {"fill_sign_add", typed({{"font_size", 301}}), "font_size must be 4–300 pt"},
      {"fill_sign_add", typed({{"font_size", 4}}), nullptr},
      {"fill_sign_add", typed({{"font_size", 300}}), nullptr},
      {"fill_sign_add", typed({{"border", 12.5}}), "border must be 0–12 pt"},
      {"fill_sign_add", typed({{"border_shape", "Oval"}, {"border", 1}}), nullptr},
      {"fill_sign_add", typed({{"at", {1, 2, 3}}}), "at must be an array of 2 numbers"},
      {"fill_sign_add", scan("photo.png"), "sensitivity must be 0–100, got 101"},
      {"content_copy", with({{"index", 1}, {"to_doc", -1}}), "to_doc must be positive"},
      {"content_copy", with({{"index", 1}, {"to_doc", 1.5}}), "to_doc must be an integer"},
      {"content_copy", with({{"index", 1}, {"at", {10, "20"}}}), "at must be [x, y]"},
      {"content_copy", with({{"index", 1}, {"at", {1, 2, 3}}}), "at must be [x, y]"},
      {"content_copy", with({{"index", 1}, {"to_page", 0}}), "to_page 0 is out of range: the document has 1 pages"},
      {"content_copy", with({{"index", 1}, {"to_page", 2.0}}), "to_page must be an integer"},
      {"content_copy", with({{"index", 1}, {"at", {10, 20}}}), nullptr},
      {"form_calculation_order", {{"doc", 1}, {"field", "A"}, {"move", "up"}},
       "move must be earlier or later, not \"up\""},
      {"form_tab_order", {{"doc", 1}, {"order", "Row"}}, "unknown order \"Row\" (row, column, structure, annotations)"},
      {"stamp_custom", with({{"path", "stamp.pdf"}, {"at", {100, 100}}, {"file_page", 0}}), nullptr},
      {"stamp_custom", with({{"path", "stamp.pdf"}, {"at", {100, 100}}, {"file_page", -3}}), nullptr},
      {"page_add_text", with({{"text", "T"}, {"at", {72, "x", 100}}}), nullptr},
      {"page_add_text", with({{"text", "T"}, {"at", {72}}}), "at must be [x, y]"},
      {"page_add_text", with({{"text", "T"}, {"at", {72, 100}}, {"align", "Center"}}), "unknown align \"Center\""},
      {"page_add_text", with({{"text", "T"}, {"at", {72, 100}}, {"font", "Comic"}}),
       "unknown font \"Comic\" (helvetica, times, courier)"},
      {"accessibility_review_save",
       {{"doc", 1}, {"path", "r.json"}, {"decisions", {{{"rule", "title"}, {"decision", "accepted"}, {"page", 0}}}}},
       "decision page is outside the document"},
      {"accessibility_review_save",
       {{"doc", 1}, {"path", "r.json"}, {"decisions", {{{"rule", "title"}, {"decision", "accepted"}, {"page", -1}}}}},
       "decision page must be positive"},
      {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"subset", "some"}}, "unknown subset \"some\" (all, even, odd)"},
      {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"orientation", "wide"}},
       "unknown orientation \"wide\" (all, landscape, portrait)"},
      {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"pages", {1, 0}}}, "page numbers start at 1 (got 0)"},
      {"page_rotate", {{"doc", 1}, {"degrees", 90}, {"pages", Json::array()}}, "pages must list at least one page"},
      {"page_rotate", {{"doc", 1}, {"degrees", 45}}, "degrees must be a multiple of 90"},
      {"page_rotate", {{"doc", 1}, {"degrees", -90}}, nullptr},
  };
  for (const auto& c : cases) {
    auto out = a.call(c.tool, c.args);
    if (!c.sentence) {
      EXPECT_TRUE(out) << c.tool << " " << c.args.dump() << ": " << (out ? "" : out.error().message());
      continue;
    }
    ASSERT_FALSE(out) << c.tool << " " << c.args.dump();
    EXPECT_EQ(out.error().message(), c.sentence) << c.tool << " " << c.args.dump();
  }
  // The sensitivity is judged once the photo is found.
  auto missing = refused("fill_sign_add", scan("gone.png"));
  EXPECT_TRUE(missing.starts_with("gone.png not found")) << missing;
}

// Where the tool is silent about a value's bounds, the reader judges its
// type and the tool (or its engine) what it then does with it.
TEST_F(ToolSentences, ValuesTheToolsLeaveAreJudgedWhereTheyAreUsed) {
  using Kind = quarn_automation::error::ToolError::Kind;
  struct Case {
    const char* tool;
    Json args;
    const char* sentence;
    Kind kind;
  };
  const Case cases[] = {
      {"doc_watermark", {{"doc", 1}, {"text", "x"}, {"behind", "yes"}}, "behind must be true or false",
       Kind::InvalidArgument},
      {"text_extract", {{"doc", 1}, {"rect", {1, 2, 3}}}, "rect must be an array of 4 numbers", Kind::InvalidArgument},
      // The box is handed to the engine, which refuses one too narrow.
      {"page_add_text", {{"doc", 1}, {"page", 1}, {"text", "T"}, {"at", {1, 1}}, {"width", 0}},
       "the text box is too narrow", Kind::Failed},
  };
  for (const auto& c : cases) {
    auto out = a.call(c.tool, c.args);
    ASSERT_FALSE(out) << c.tool << " " << c.args.dump();
    EXPECT_EQ(out.error().message(), c.sentence) << c.tool << " " << c.args.dump();
    EXPECT_EQ(out.error().kind(), c.kind) << c.tool << " " << c.args.dump();
  }
}

// A bound the schema shows an agent is not a refusal of its own: the value
// reaches the tool, which takes it as it says.
TEST_F(ToolSentences, ValuesPastTheShownBoundsReachTheTool) {
  // A blank document's page count is clamped to 1 to 10000 without a word.
  EXPECT_EQ(value("doc_create", {{"from", "blank"}, {"pages", 20000}})["pages"], 10000);
  EXPECT_EQ(value("doc_create", {{"from", "blank"}, {"pages", 0}})["pages"], 1);
  // A search limit below 1 counts as 1 and a negative skip as 0.
  Json found = value("text_find", {{"doc", 1}, {"query", "Box"}, {"limit", 0}, {"skip", -4}});
  EXPECT_EQ(found["count"], 1) << found.dump();
  // An empty query finds nothing.
  EXPECT_EQ(value("text_find", {{"doc", 1}, {"query", ""}})["count"], 0);
}

TEST(Args, ExactlyCountNumbers) {
  struct Case {
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"[0, 0, 10.5, -2]", true},
      {"null", true},
      {"[0, 0, 10]", false},
      {"\"x\"", false},
      {"[0, 0, 10, \"1\"]", false},
      {"[1, 2, 3, 4, 5]", false},
      {"{}", false},
      {"[]", false},
  };
  for (const auto& c : cases) {
    Json args = {{"rect", Json::parse(c.value)}};
    auto read = Args(args).nums("rect", 4);
    EXPECT_EQ(read.has_value(), c.ok) << c.value;
    if (!read) {
      EXPECT_EQ(read.error().message(), "rect must be an array of 4 numbers") << c.value;
    }
  }
  Json given = {{"rect", {0, 0, 10.5, -2}}};
  EXPECT_EQ(*Args(given).nums("rect", 4).value(), (std::vector<double>{0, 0, 10.5, -2}));
  EXPECT_FALSE(Args(Json::object()).nums("rect", 4).value());
}

TEST(Args, DecimalNumbersFromText) {
  using quarn_automation::json::decimal;
  const std::pair<const char*, double> plain[] = {{"72", 72}, {"+1.5", 1.5}, {"-2", -2},    {".5", 0.5},
                                                  {"5.", 5},  {"1e1", 10},   {"2E-1", 0.2}, {"1e-999", 0}};
  for (auto [text, value] : plain) EXPECT_EQ(decimal(text), value) << text;
  for (const char* text : {"inf", "-Infinity", "1e999"}) EXPECT_TRUE(std::isinf(*decimal(text))) << text;
  EXPECT_TRUE(std::isnan(*decimal("NaN")));
  // Anything but plain decimal is no number at all.
  for (const char* text : {"", "0x48", " 72", "72 ", "abc", "1e", "e5", ".", "+", "1.2.3", "7_2", "nan(1)"})
    EXPECT_FALSE(decimal(text)) << '"' << text << '"';
}

TEST(Args, FaultsBecomeSentences) {
  using quarn_automation::error::fault_sentence;
  auto sentence = [](auto fault) { return fault_sentence(std::make_exception_ptr(fault), "test"); };
  EXPECT_EQ(sentence(std::bad_alloc()), "out of memory");
  EXPECT_EQ(sentence(std::filesystem::filesystem_error(
                "cannot tell", "/tmp/x.pdf", std::make_error_code(std::errc::no_such_file_or_directory))),
            "/tmp/x.pdf: No such file or directory");
  EXPECT_EQ(
      sentence(std::system_error(std::make_error_code(std::errc::io_error), "basic_filebuf::underflow")),
      "Input/output error");
  EXPECT_EQ(sentence(std::ios_base::failure("basic_filebuf::underflow error reading the file")),
            "a file could not be read or written");
  for (auto text : {sentence(std::runtime_error("[json.exception.type_error.302] type must be number")),
                    fault_sentence(std::make_exception_ptr(42), "test")})
    EXPECT_EQ(text, "an unexpected fault stopped it (the log has the details)");
}

}  // namespace QUARN_TEST_FILE
