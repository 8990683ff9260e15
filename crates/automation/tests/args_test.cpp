#include <gtest/gtest.h>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"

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
  EXPECT_EQ(a.call("doc_list", Json{{"x", 1}}).error().message(),
            "doc_list: unknown argument \"x\" (expected: )");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", 0}}).error().message(),
            "no open document with id 0 (see doc_list)");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", -1}}).error().message(), "doc must be positive");
  EXPECT_EQ(a.call("doc_close", Json{{"doc", "1"}}).error().message(), "doc must be an integer");
}
