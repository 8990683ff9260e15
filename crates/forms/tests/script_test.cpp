/*
 * Checks how form scripts are read without being run: string literals, argument lists, the
 * calculations recognised in them, and the field names they read. The tests climb from the
 * smallest piece upwards, from Parser::string through call to parse_calculate, then to notation
 * tokens and to the scan for places where a script names a field. Most are tables of a script and
 * its expected result, where nullopt means the text is not understood. Ranges are start and end
 * offsets, with the end left out.
 */
#include "quarn_forms/af/script.hpp"

#include <gtest/gtest.h>

#include "quarn_forms/af/calc.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::af;
using namespace quarn_forms::af::script;
using namespace quarn_forms::af::calc;

// Reads one literal at the very start of the text and gives its decoded value, or nullopt if it is
// malformed or unclosed. Text after the closing quote is not looked at, so callers that care must
// check pos themselves.
std::optional<std::string> literal(std::string_view text) {
  Parser p{text, 0, 0};
  return p.string();
}

TEST(Script, StringLiterals) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {R"('a\u0041\x42')", "aAB"},
      {R"('\uD83D\uDE00')", "\U0001F600"},
      {R"('\uD83Dxabcdef')", "\uFFFDxabcdef"},
      {R"('\uD83Dx')", std::nullopt},
      {R"('\uD83D\u0041')", "\uFFFDA"},
      {R"('it\'s')", "it's"},
      {R"("a\"b")", "a\"b"},
      {R"('\q\n')", "q\n"},
      {R"('\x4')", std::nullopt},
      {R"('\u00G1')", std::nullopt},
      {"'abc", std::nullopt},
      {"'abc\\", std::nullopt},
      {"\"'\"", "'"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(literal(text), expected) << text;

  Parser p{"'ab' + x", 0, 0};
  ASSERT_TRUE(p.string());
  // The literal 'ab' takes four characters, so reading stops just past its closing quote and
  // leaves the rest for the caller.
  EXPECT_EQ(p.pos, 4u);
}

TEST(Script, QuotingReadsBack) {
  // Output is kept to printable ASCII. U+1F600 lies above U+FFFF, so it is written as two halves:
  // 0x1F600 - 0x10000 = 0xF600, giving D83D and DE00. The apostrophe needs no escape inside double
  // quotes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"T\t\"x\"\\", R"("T\t\"x\"\\")"},
      {"Gr\u00F6\u00DFe", R"("Gr\u00F6\u00DFe")"},
      {"\U0001F600", R"("\uD83D\uDE00")"},
      {"\x7F", R"("\u007F")"},
      {"", R"("")"},
      {"it's", R"("it's")"},
  };
  for (const auto& [text, quoted] : cases) {
    EXPECT_EQ(js_str(text), quoted);
    EXPECT_EQ(literal(quoted), text);
  }
}

TEST(Script, ArgumentLists) {
  // Gives the number of top-level arguments, so a nested array counts as one. nullopt means no
  // readable call to f was found, which differs from a call with 0 arguments.
  auto count = [](std::string_view script) -> std::optional<std::size_t> {
    auto args = call(script, "f");
    if (!args) return std::nullopt;
    return args->size();
  };
  EXPECT_EQ(count("f(1,)"), 1u);
  EXPECT_EQ(count("f()"), 0u);
  EXPECT_EQ(count("f(1, 'a', true, false, [2, [3]], new Array ('x'))"), 6u);
  // The last four fail on the name: f must not be the tail of a longer identifier, and the
  // accented letter counts as part of one. A dot or semicolon before f is fine, as shown below.
  for (auto bad : {"f(,1)", "f(1 2)", "f(1,,2)", "f(null)", "f(1", "g(1)", "xf(1)", "_f(1)", "\u00E9f(1)"}) {
    EXPECT_FALSE(count(bad)) << bad;
  }
  EXPECT_EQ(count("event.f(1)"), 1u);
  EXPECT_EQ(count("x=1;f(1)"), 1u);

  std::string deep = "f(" + std::string(64, '[') + "1" + std::string(64, ']') + ")";
  EXPECT_EQ(count(deep), 1u);
  // Arrays may nest 64 deep; one level more makes the whole call unreadable, which bounds the
  // recursion.
  std::string deeper = "f(" + std::string(65, '[') + "1" + std::string(65, ']') + ")";
  EXPECT_FALSE(count(deeper));

  // A string is trimmed before it is read as a number, and 1e21 is written out in full where
  // JavaScript itself would print 1e+21.
  auto args = call("f('a\\u0041\\x42', ' 10 ', 2.5, 1e21)", "f").value();
  EXPECT_EQ(args[0].string(), "aAB");
  EXPECT_EQ(args[1].num(), 10.0);
  EXPECT_EQ(args[2].string(), "2.5");
  EXPECT_EQ(args[3].string(), "1000000000000000000000");
}

TEST(Script, CalculationScripts) {
  using Simple = Calculate::Simple;
  using Notation = Calculate::Notation;
  // Names in a comma list are trimmed and empty ones dropped. In an array, 2 turns into the name
  // "2", while true and the nested array are ignored. Operation names are case-sensitive. A
  // notation counts inside a block comment, even an empty one, but not in line comments, so that
  // script falls through to its PRD call.
  const std::vector<std::pair<std::string, std::optional<Calculate>>> cases = {
      {"AFSimple_Calculate('SUM', 'a, b,,c ');", Calculate{Simple{SimpleOp::Sum, {"a", "b", "c"}}}},
      {"AFSimple_Calculate('AVG', new Array('x', 2, true, ['y']));",
       Calculate{Simple{SimpleOp::Average, {"x", "2"}}}},
      {"AFSimple_Calculate(\"MAX\", [\"p.q\"])", Calculate{Simple{SimpleOp::Max, {"p.q"}}}},
      {"AFSimple_Calculate('sum', 'a');", std::nullopt},
      {"AFSimple_Calculate('SUM');", std::nullopt},
      {"AFSimple_Calculate('SUM', 3);", std::nullopt},
      {"/** BVCALC  a + b  EVCALC **/ event.value = 1;", Calculate{Notation{"a + b"}}},
      {"/* BVCALC EVCALC */", Calculate{Notation{""}}},
      {"// BVCALC a\n// EVCALC\nAFSimple_Calculate('PRD', 'x')", Calculate{Simple{SimpleOp::Product, {"x"}}}},
      {"event.value = 3;", std::nullopt},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(parse_calculate(script), expected) << script;
}

TEST(Script, CalculationReads) {
  EXPECT_EQ((Calculate{Calculate::Simple{SimpleOp::Sum, {"a", "b", "a"}}}.reads()),
            (std::vector<std::string>{"a", "b"}));
  // The escaped space keeps "Unit Price" one name, the number 2 is no field, and the repeated Qty
  // is listed once, at its first place.
  EXPECT_EQ((Calculate{Calculate::Notation{"Unit\\ Price * Qty + Qty / 2"}}.reads()),
            (std::vector<std::string>{"Unit Price", "Qty"}));
  EXPECT_TRUE(Calculate{}.reads().empty());
}

TEST(Script, NotationTokens) {
  // Spells the tokens as a short string: N for a number, the operator itself, and names in
  // brackets so that their limits show.
  auto kinds = [](std::string_view text) {
    std::string out;
    for (const auto& [range, token] : notation_tokens(text)) {
      if (std::holds_alternative<Notation::Number>(token.value))
        out += 'N';
      else if (auto op = std::get_if<Notation::Op>(&token.value))
        out += op->op;
      else
        out += "[" + std::get<Notation::Name>(token.value).name + "]";
    }
    return out;
  };
  EXPECT_EQ(kinds("Total.Amount2 * 1.5"), "[Total.Amount2]*N");
  EXPECT_EQ(kinds("2x"), "N[x]");
  // A backslash lets a name begin with a digit or contain a space. At the very end of the text it
  // has nothing to escape and stays in the name.
  EXPECT_EQ(kinds("\\3A+(b\\ c)"), "[3A]+([b c])");
  EXPECT_EQ(kinds("a\\"), "[a\\]");
  EXPECT_EQ(kinds(" \u00A0 "), "");
  auto tokens = notation_tokens("ab + c");
  EXPECT_EQ(tokens[2].first, (Range{5, 6}));
}

TEST(Script, SitesOfCalculationScripts) {
  // reads holds the names given as plain literals; built says that some name, or the call around
  // it, could not be read as such, so reads may be incomplete.
  struct Case {
    const char* script;
    std::vector<std::string> reads;
    bool built;
  };
  // Calls inside comments, strings and template text do not count. A slash after the ")" of an if
  // starts a regular expression, whose quote must not open a string, while after the ")" of f(x)
  // it divides. In an array, reading stops at the first entry that is no literal: ['A', v, 'B']
  // gives A only.
  const std::vector<Case> cases = {
      {"this.getField(\"A\").value + this.getField('B').value", {"A", "B"}, false},
      {"getField(name)", {}, true},
      {"getField(\"A\" + n)", {}, true},
      {"// getField(\"A\")\nvar s = 'getField(\"B\")';", {}, false},
      {"AFSimple_Calculate('SUM', 'A, B, ,C')", {"A", "B", "C"}, false},
      {"AFSimple_Calculate('SUM', new Array('A', 'B', 'C'))", {"A", "B", "C"}, false},
      {"AFSimple_Calculate('SUM', ['A', v, 'B'])", {"A"}, true},
      {"AFSimple_Calculate('SUM', 'A', 2)", {"A"}, true},
      {"AFSimple_Calculate(op, 'A')", {}, true},
      {"x = a / b / c; getField('D')", {"D"}, false},
      {"x = /a\"b/; getField('D')", {"D"}, false},
      {"if (x) /re'/.test(s); getField('E')", {"E"}, false},
      {"f(x) / 2; getField('F')", {"F"}, false},
      // A ")" with nothing open leaves the condition flag as the one before set it.
      {"if (a)) /'/; event.value = this.getField(\"A\").value;", {"A"}, false},
      {"var s = 'open; getField('G')", {}, false},
      {"getField('')", {""}, false},
      {"/** BVCALC A*2 EVCALC **/ event.value = AFMakeNumber(this.getField(\"A\").value)*2;", {"A"}, false},
      {"`t ${getField('T')}` + getField('U')", {"U"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calculation_reads(c.script), c.reads) << c.script;
    EXPECT_EQ(reads_built_names(c.script), c.built) << c.script;
  }
  auto sites = calculation_sites("/** BVCALC A*2 EVCALC **/ this.getField(\"A\")");
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0].first, (Range{11, 12}));
  EXPECT_EQ(sites[1].second, (Site{Site::Field{"A"}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
