// The host state's caps and copy on write, and the value conversions, in a
// context of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine.hpp"
#include "quarn_js/host.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;

// The list is shared as const, with "a" at index 0 and "b" at index 1. A host given it can't write
// through it, so a change has to go to a copy, which is what the change test relies on.
model::SharedFields two_fields() {
  model::FieldState a;
  a.name = "a";
  model::FieldState b;
  b.name = "b";
  return std::make_shared<const model::Fields>(model::Fields{a, b});
}

// Each loop goes exactly one past its cap, so three things are dropped. The 1100 bytes are 100
// messages of "m" plus 1000 lines of "c": a Beep carries no text, and what is dropped must not be
// charged to the budget.
TEST(RunHost, CapsDropAndCountOnce) {
  host::Host h(two_fields(), {});
  for (int i = 0; i < 10'001; ++i) h.request(model::request::Beep{});
  for (int i = 0; i < 101; ++i) h.message(model::Message{.text = "m"});
  for (int i = 0; i < 1001; ++i) h.console_line("c");
  EXPECT_EQ(h.requests.size(), 10'000u);
  EXPECT_EQ(h.messages.size(), 100u);
  EXPECT_EQ(h.console.size(), 1000u);
  EXPECT_EQ(h.dropped, 3u);
  EXPECT_EQ(h.text_bytes, 1100u);
}

// Requests, messages and console lines draw on one count of bytes, so filling it through one of
// them shuts out text in the others.
TEST(RunHost, TextBudgetIsShared) {
  host::Host h(two_fields(), {});
  // The two names hold 20 bytes, yet 68 are charged, so a list costs 48 bytes more than its text.
  h.request(model::request::ResetForm{{"0123456789", "abcdefghij"}});
  EXPECT_EQ(h.text_bytes, 68u);
  // This line takes exactly what is left after the 68. It is kept whole, as the limit itself may
  // be reached.
  h.console_line(std::string(host::kMaxTextBytes - 68, 'x'));
  EXPECT_EQ(h.text_bytes, host::kMaxTextBytes);
  // With the budget full, one more byte is refused: the message and the LaunchUrl make the two
  // drops. Print still gets in, which leaves ResetForm and Print in the list.
  h.message(model::Message{.text = "y"});
  h.request(model::request::LaunchUrl{"u"});
  h.request(model::request::Print{});  // costs nothing
  EXPECT_EQ(h.dropped, 2u);
  EXPECT_EQ(h.requests.size(), 2u);
}

// A request's text is cut to 4096 characters and an ellipsis is put after them, so a long text is
// shortened and the request itself is kept.
TEST(RunHost, RequestTextsAreClipped) {
  host::Host h(two_fields(), {});
  h.request(model::request::SubmitForm{std::string(5000, 'u')});
  const auto& url = std::get<model::request::SubmitForm>(h.requests.at(0)).url;
  EXPECT_EQ(url, std::string(4096, 'u') + "\u2026");
}

// Fields are changed in the order 1, 0, 1 but come back by index, with one entry for each changed
// field. The second change(1) reaches the same copy, so "b2" replaces "b1".
TEST(RunHost, ChangesCopyOnceAndReportInOrder) {
  const model::SharedFields caller = two_fields();
  host::Host h(caller, {});
  (*h.change(1))->values = {"b1"};
  (*h.change(0))->values = {"a1"};
  (*h.change(1))->values = {"b2"};
  // Two fields have the indexes 0 and 1, so 2 is the first one past the end. It gives an error
  // value, not a pointer.
  EXPECT_EQ(h.change(2).error(), "the field is no longer available");
  const auto states = h.changed_states();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].values, std::vector<std::string>{"a1"});
  EXPECT_EQ(states[1].values, std::vector<std::string>{"b2"});
  // The caller still holds the list it passed in, and the writes must not show there.
  EXPECT_TRUE((*caller)[0].values.empty());
  EXPECT_TRUE((*caller)[1].values.empty());
}

class RunConvert : public ::testing::Test {
 protected:
  // A fresh context for each test keeps globals and pending exceptions of one test out of the
  // next.
  void SetUp() override {
    auto made = engine::Context::create(engine::Options{.stack_quota = 1u << 20});
    ASSERT_TRUE(made) << made.error();
    context_ = std::move(*made);
  }
  JSContext* cx() { return context_->cx(); }
  // Evaluates and returns the value, rooted by the caller's handle.
  void eval(const char* source, JS::MutableHandleValue out) {
    // ASSERT_TRUE needs a function that returns void, which is why the value goes out through a
    // handle.
    ASSERT_TRUE(engine::evaluate(cx(), source, "test", out)) << engine::failure_text(cx());
  }
  // The fixture outlives the test body, so the roots declared in a test are gone before the
  // context they belong to.
  std::unique_ptr<engine::Context> context_;
};

// undefined and null become empty text, not their names. A lone surrogate has no UTF-8 form and
// comes out as the six characters of its escape.
TEST_F(RunConvert, Text) {
  const std::pair<const char*, std::string> cases[] = {
      {"undefined", ""}, {"null", ""}, {"0", "0"}, {"'\\ud800x'", "\\ud800x"}, {"'\\u00e9'", "\u00e9"},
  };
  JS::RootedValue v(cx());
  for (const auto& [source, expected] : cases) {
    eval(source, &v);
    EXPECT_EQ(host::text(v, cx()).value_or("(threw)"), expected) << source;
  }
  // When the script's own toString throws, text returns nothing and leaves the exception pending
  // for failure_text to read.
  eval("({ toString() { throw new RangeError('mine') } })", &v);
  EXPECT_FALSE(host::text(v, cx()));
  EXPECT_EQ(engine::failure_text(cx()), "RangeError: mine");
}

TEST_F(RunConvert, TextLineCountsCharacters) {
  JS::RootedValue v(cx());
  eval("'\\u00e9'.repeat(4096)", &v);
  EXPECT_EQ(host::text_line(v, cx()).value(), [] {
    std::string s;
    for (int i = 0; i < 4096; ++i) s += "\u00e9";
    return s;
  }());
  eval("'x'.repeat(100000)", &v);
  EXPECT_EQ(host::text_line(v, cx()).value(), std::string(4096, 'x') + "\u2026");
}

// An array gives one text per element, with null, undefined and a hole as empty text so that
// positions hold. Another value gives a list of one and is not split at commas; null gives an
// empty list.
TEST_F(RunConvert, Strings) {
  JS::RootedValue v(cx());
  eval("['s', 1, null, , undefined]", &v);
  EXPECT_EQ(host::strings(v, cx()).value(), (std::vector<std::string>{"s", "1", "", "", ""}));
  eval("'a,b'", &v);
  EXPECT_EQ(host::strings(v, cx()).value(), std::vector<std::string>{"a,b"});
  eval("({ toString() { return 'obj' } })", &v);
  EXPECT_EQ(host::strings(v, cx()).value(), std::vector<std::string>{"obj"});
  eval("null", &v);
  EXPECT_TRUE(host::strings(v, cx()).value().empty());
  // This is one more than 1048576. Setting the length stores no elements, so the refusal rests on
  // the length alone.
  eval("var big = []; big.length = 1048577; big", &v);
  EXPECT_FALSE(host::strings(v, cx()));
  EXPECT_EQ(engine::failure_text(cx()), "TypeError: array length exceeds 1048576");
}

TEST_F(RunConvert, Colour) {
  JS::RootedValue v(cx());
  JS::RootedValue text(cx());
  // Converts a stored colour, hands it to a script as the global c and reads it back as JSON,
  // which shows numbers and strings apart. The lambda returns a value, so it can't use ASSERT
  // macros.
  auto show = [&](const std::optional<std::vector<std::string>>& stored) {
    EXPECT_TRUE(host::colour(stored, cx(), &v));
    JS::RootedObject global(cx(), context_->global());
    EXPECT_TRUE(JS_SetProperty(cx(), global, "c", v));
    EXPECT_TRUE(engine::evaluate(cx(), "JSON.stringify(c)", "test", &text));
    return host::text(text, cx()).value();
  };
  EXPECT_EQ(show(std::nullopt), "[\"T\"]");
  // The first entry stays text and the rest become numbers. "no" and " 1" both give 0, so a
  // leading space already spoils a number.
  EXPECT_EQ(show(std::vector<std::string>{"RGB", "1", "0.5", "no", " 1"}), "[\"RGB\",1,0.5,0,0]");
  EXPECT_EQ(show(std::vector<std::string>{}), "[]");
}

// The fixture attaches no host, so the lookup has to fail with a pending TypeError that a script
// could catch.
TEST_F(RunConvert, MissingHostIsAScriptError) {
  EXPECT_FALSE(host::host(cx()));
  EXPECT_EQ(engine::failure_text(cx()), "TypeError: the script host is not set up");
}

// The XFA session's contexts compile what the pre-check accepts.
TEST(RunCheckedCode, AllowsWhatThePrecheckAccepts) {
  auto made = engine::Context::create(
      engine::Options{.hooks = run::Hooks::CheckedCodeFromStrings, .stack_quota = 4u << 20});
  ASSERT_TRUE(made) << made.error();
  JSContext* cx = (*made)->cx();
  JS::RootedValue v(cx);
  struct Case {
    std::string source;
    std::string expected;  // the value's text, or the failure
  };
  const Case cases[] = {
      {"eval('1+1')", "2"},
      {"(0, eval)('2+2')", "4"},
      {"Function('a', 'b', 'return a + b')(1, 2)", "3"},
      // eval's text is checked as a line feed and then its body.
      {"eval('1;' + ' '.repeat(262141))", "1"},
      {"eval('1;' + ' '.repeat(262142))", "RangeError: the script is too long (256 KiB; the limit is 256 KiB)"},
      {"eval('1;' + ' '.repeat(262143))", "RangeError: the code is too long to compile"},
      // The lengths of the texts the script supplied count, not the commas
      // the engine puts between the parameters (a comma inside one does).
      {"Function('a', 'b', ' '.repeat(262142))",
       "RangeError: the script is too long (256 KiB; the limit is 256 KiB)"},
      {"Function('a,b', ' '.repeat(262142))", "RangeError: the code is too long to compile"},
      {"new Function('a', 'b', 'return a * b')(3, 4)", "12"},
      {"(function () {}).constructor('return 5')()", "5"},
      {"(function* () {}).constructor('yield 6')().next().value", "6"},
      {"class F extends Function {}; new F('return 7') instanceof F", "true"},
      {"Function('\\u00e9'.repeat(131072))",
       "RangeError: the script is too long (256 KiB; the limit is 256 KiB)"},
      {"eval('('.repeat(65))", "RangeError: the script is nested too deeply to run safely"},
  };
  for (const Case& c : cases) {
    // The cases share one context, so a case that follows a refusal also shows that the refusal
    // did not spoil it.
    std::string got;
    if (engine::evaluate(cx, c.source, "test", &v)) {
      got = host::text(v, cx).value_or("(threw)");
    } else {
      got = engine::failure_text(cx);
    }
    EXPECT_EQ(got, c.expected) << c.source;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
