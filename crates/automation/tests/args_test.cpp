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
  // A tool of the catalogue that this build lacks says so before any
  // argument check (when the build lacks one).
  for (const auto& lacking : quarn_automation::dispatch::without_handler())
    EXPECT_EQ(a.call(lacking, Json{{"x", 1}}).error().message(), lacking + " is not available in this build");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", 7}}).error().message(),
            "no open document with id 7 (see doc_list)");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", 0}}).error().message(), "doc must be at least 1");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", -1}}).error().message(), "doc must be at least 1");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", "1"}}).error().message(), "doc must be an integer");
}

// Every bound a tool's schema shows is held before the tool runs, in one
// sentence form, however deep the value sits; nothing runs on a refusal.
TEST(Entry, HoldsEveryArgumentToTheSchema) {
  Automation a;
  struct Case {
    const char* tool;
    const char* args;
    const char* sentence;
  };
  const Case cases[] = {
      {"doc_watermark", R"({"doc":1,"text":"x","opacity":2})", "opacity must be between 0 and 1"},
      {"doc_watermark", R"({"doc":1,"text":"x","opacity":-0.5})", "opacity must be between 0 and 1"},
      {"doc_watermark", R"({"doc":1,"text":""})", "text must not be empty"},
      {"doc_watermark", R"({"doc":1,"scale":0})", "scale must be greater than 0 and at most 1"},
      {"doc_watermark", R"({"doc":1,"behind":"yes"})", "behind must be true or false"},
      {"doc_create", R"({"from":"blank","pages":1000000000})", "pages must be between 1 and 10000"},
      {"doc_create", R"({"from":"blank","pages":1e9})", "pages must be an integer"},
      {"doc_create", R"({"from":"nothing"})", "from must be one of blank, images, text"},
      {"doc_create", R"({"from":"images","paths":[]})", "paths must not be empty"},
      {"doc_create", R"({"from":"images","paths":["a",2]})", "paths[1] must be a string"},
      {"doc_export_images", R"({"doc":1,"folder":"out","dpi":1e9})",
       "dpi must be between 18 and 1200"},
      {"doc_export_images", R"({"doc":1,"folder":"out","format":"PNG"})",
       "format must be one of png, jpeg, tiff"},
      {"text_find", R"({"doc":1,"query":""})", "query must not be empty"},
      {"text_find", R"({"doc":1,"query":"a","skip":-1})", "skip must be at least 0"},
      {"page_rotate", R"({"doc":1,"degrees":90,"subset":"some"})", "subset must be one of all, even, odd"},
      {"page_rotate", R"({"doc":1,"degrees":90,"pages":[1,0]})", "pages[1] must be at least 1"},
      {"text_extract", R"({"doc":1,"rect":[1,2,3]})", "rect must hold exactly 4 items"},
      {"object_move", R"({"doc":1,"page":1,"offset":[1,1],"objects":[{"kind":"text","index":1},{"kind":"word","index":1}]})",
       "objects[1].kind must be one of added, text, image"},
      {"object_move", R"({"doc":1,"page":1,"offset":[1,1],"objects":[{"kind":"text"}]})",
       "object_move: missing argument objects[0].index"},
      {"object_move", R"({"doc":1,"page":1,"offset":[1,1],"objects":[{"kind":"text","index":1,"z":1}]})",
       "object_move: unknown argument \"objects[0].z\" (expected: index, kind)"},
      {"object_move", R"({"doc":1,"page":1,"offset":[1,1],"objects":[{"kind":"text","index":1},{"kind":"text","index":1}]})",
       "objects must not list the same item twice"},
      {"doc_batch", R"({"paths":["a"],"out_dir":"o","steps":["ocr","ocr","ocr","ocr"]})",
       "steps must hold at most 3 items"},
      {"doc_bates_multi", R"({"files":[{"input":"a.pdf","output":""}]})",
       "files[0].output must not be empty"},
  };
  for (const auto& c : cases) {
    auto out = a.call(c.tool, Json::parse(c.args));
    ASSERT_FALSE(out) << c.tool << " " << c.args;
    EXPECT_EQ(out.error().message(), c.sentence) << c.args;
    EXPECT_EQ(out.error().kind(), quarn_automation::error::ToolError::Kind::InvalidArgument);
  }
  // Values inside the bounds reach the tool, which then looks for the
  // document: the bound itself is not the refusal.
  for (const char* args : {R"({"doc":1,"text":"x","opacity":1})", R"({"doc":1,"text":"x","opacity":0})"})
    EXPECT_EQ(a.call("doc_watermark", Json::parse(args)).error().message(),
              "no open document with id 1 (see doc_list)");
  // The folder of a refused export is never made.
  EXPECT_FALSE(std::filesystem::exists("out"));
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
