/*
 * Checks how command references are built from text, written as canonical text and compared. The
 * expected texts are spelled out in full, so a change in escaping, member order or spacing fails a
 * case.
 */
#include "weft_keymap/command.hpp"

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

namespace {

using nlohmann::json;
using weft_keymap::command::CommandRef;

TEST(CommandRef, FromTextIsTheIdentifierAsItStands) {
  // The text looks like an identifier with arguments, yet it stays whole in id and args stays
  // null, so key() returns it unchanged.
  const CommandRef c = "file.save_as {\"x\":1}";
  EXPECT_EQ(c.id, "file.save_as {\"x\":1}");
  EXPECT_TRUE(c.args.is_null());
  EXPECT_EQ(c.key(), "file.save_as {\"x\":1}");
  const std::string owned = "file.open";
  // A std::string converts through the constructor whose arguments default to null, which makes it
  // equal to the string_view form.
  const CommandRef d = owned;
  EXPECT_EQ(d, CommandRef(std::string_view("file.open")));
}

TEST(CommandRef, CanonicalText) {
  struct Case {
    json args;
    std::string want;
  };
  const Case cases[] = {
      {nullptr, "view.zoom"},
      {json::object(), "view.zoom"},
      {json::array(), "view.zoom []"},
      {json{{"b", 1}, {"a", json::array({true, nullptr})}}, R"(view.zoom {"a":[true,null],"b":1})"},
      {json("tab\tand\x01"), R"(view.zoom "tab\tand\u0001")"},
      {json("q\"b\\/é\n\r\x1f"), "view.zoom \"q\\\"b\\\\/é\\n\\r\\u001f\""},
      {json(1.5), "view.zoom 1.5"},
      {json(-3), "view.zoom -3"},
      {json(false), "view.zoom false"},
      {json{{"z", json{{"y", 2}, {"x", "s"}}}}, R"(view.zoom {"z":{"x":"s","y":2}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandRef("view.zoom", c.args).key(), c.want);
  }
}

TEST(CommandRef, EqualityAndDeepCopy) {
  CommandRef a("page.go", json{{"page", 3}, {"list", json::array({"x"})}});
  CommandRef b = a;
  EXPECT_EQ(a, b);
  // Writes into an array nested in the copy; the original must still hold "x".
  b.args["list"][0] = "y";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.args["list"][0], "x");
  EXPECT_NE(CommandRef("page.go"), CommandRef("page.Go"));
  // Null and {} differ as values, even though key() gives "page.go" for both.
  EXPECT_NE(CommandRef("page.go"), CommandRef("page.go", json::object()));
  // Member order never matters.
  EXPECT_EQ(CommandRef("x", json::parse(R"({"a":1,"b":2})")),
            CommandRef("x", json::parse(R"({"b":2,"a":1})")));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
