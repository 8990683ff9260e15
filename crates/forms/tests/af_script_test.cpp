/*
 * Checks the translation between form-field JavaScript and typed actions in both directions. The
 * parsers turn a script into an optional Format, Validate or Calculate, the *_js writers turn a
 * value back into script text, and an empty optional means there is no counterpart. Round trips
 * then feed written text to the parsers and expect the starting value. button_script has no empty
 * result: text it does not recognise comes back, trimmed, as a Script.
 */
#include <gtest/gtest.h>

#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::af;
using namespace quarn_forms::af::script;

TEST(AfScripts, FormatScripts) {
  using N = Format::Number;
  // Arguments are coerced rather than rejected: 2.9 is cut to 2, '3' reads as 3, true as 1, and
  // 'false' as true because it is a non-empty string. Numbers are clamped, so 300 becomes 255, -1
  // becomes 0 and AFSpecial_Format(7) gives 3. Date and time indexes are not clamped: 14 and 4
  // give no format. The fourth argument of AFNumber_Format has no place in Number.
  const std::vector<std::pair<std::string, std::optional<Format>>> cases = {
      {"AFNumber_Format(2, 0, 0, 0, '\u20AC', true)", Format{N{2, 0, 0, "\u20AC", true}}},
      {"AFNumber_Format(2,1,2,0,' EUR',false)", Format{N{2, 1, 2, " EUR", false}}},
      {"AFNumber_Format(1)", Format{N{1, 0, 0, "", true}}},
      {"AFNumber_Format(2.9, '3', true, 0, '$', 'false')", Format{N{2, 3, 1, "$", true}}},
      {"AFNumber_Format(300, -1, 0, 0, '', 0)", Format{N{255, 0, 0, "", false}}},
      {"AFPercent_Format(1, 4)", Format{Format::Percent{1, 4}}},
      {"AFDate_Format(1)", Format{Format::Date{"m/d/yy"}}},
      {"AFDate_Format(14)", std::nullopt},
      {"AFTime_Format(1)", Format{Format::Time{"h:MM tt"}}},
      {"AFTime_Format(4)", std::nullopt},
      {"AFSpecial_Format(7)", Format{Format::Special{3}}},
      {"AFDate_FormatEx(123)", Format{Format::Date{"123"}}},
      {"AFDate_FormatEx(true)", std::nullopt},
      {"AFDate_FormatEx(); AFDate_Format(1)", std::nullopt},
      {"AFDate_FormatEx('dd'); AFPercent_Format(1,0)", Format{Format::Percent{1, 0}}},
      {"AFSpecial_KeystrokeEx('999-99-9999')", Format{Format::Mask{"999-99-9999"}}},
      {"AFNumber_Keystroke(2, 0, 0, 0, '', true)", std::nullopt},
      {"myAFNumber_Format(2,0,0,0,'',true)", std::nullopt},
      {"_AFNumber_Format(2,0,0,0,'',true)", std::nullopt},
      {"event.AFNumber_Format(2,0,0,0,'',true)", Format{N{2, 0, 0, "", true}}},
      {"x=1;AFNumber_Format(2,0,0,0,'',true)", Format{N{2, 0, 0, "", true}}},
      {"if (a) AFNumber_Format(2,0,0,0,'',true); else b();", Format{N{2, 0, 0, "", true}}},
  };
  // Position in the script does not decide which call wins: the percent call beats the date call
  // before it, yet an AFDate_FormatEx() without argument does not fall through to the
  // AFDate_Format(1) behind it. A prefix such as my or _ blocks a match, while "event." does not.
  for (const auto& [script, expected] : cases) EXPECT_EQ(parse_format(script), expected) << script;
}

TEST(AfScripts, ValidationScripts) {
  using R = Validate::Range;
  // A bound needs both its flag and a value that reads as a number, so the 100 behind a false
  // flag, the 'x' and the missing value all leave it unset. A call without arguments still gives a
  // Range, one with no bounds, which is not the same as std::nullopt.
  const std::vector<std::pair<std::string, std::optional<Validate>>> cases = {
      {"AFRange_Validate(true, 0, false, 100)", Validate{R{0, std::nullopt}}},
      {"AFRange_Validate(1, '10', 1, 'x')", Validate{R{10, std::nullopt}}},
      {"AFRange_Validate(true, 5, true)", Validate{R{5, std::nullopt}}},
      {"AFRange_Validate()", Validate{R{}}},
      {"AFRange_Validate(x)", std::nullopt},
      {"event.rc = true;", std::nullopt},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(parse_validate(script), expected) << script;
}

TEST(AfScripts, Writing) {
  // Expected result of format_js: the format script first, the keystroke script second.
  auto pair = [](const char* f, const char* k) {
    return std::optional(std::pair<std::string, std::string>(f, k));
  };
  EXPECT_EQ(
      format_js(Format{Format::Number{2, 0, 0, "$", true}}),
      pair("AFNumber_Format(2, 0, 0, 0, \"$\", true);", "AFNumber_Keystroke(2, 0, 0, 0, \"$\", true);"));
  // The currency is one character in the value but a six-character ASCII escape in the script.
  EXPECT_EQ(format_js(Format{Format::Number{0, 2, 3, "\u20AC", false}})->first,
            "AFNumber_Format(0, 2, 3, 0, \"\\u20AC\", false);");
  EXPECT_EQ(format_js(Format{Format::Percent{1, 4}}),
            pair("AFPercent_Format(1, 4);", "AFPercent_Keystroke(1, 4);"));
  EXPECT_EQ(format_js(Format{Format::Date{"mm/dd/yyyy"}}),
            pair("AFDate_FormatEx(\"mm/dd/yyyy\");", "AFDate_KeystrokeEx(\"mm/dd/yyyy\");"));
  EXPECT_EQ(format_js(Format{Format::Special{2}}), pair("AFSpecial_Format(2);", "AFSpecial_Keystroke(2);"));
  // A mask is carried by the keystroke script alone, so the first string is empty.
  EXPECT_EQ(format_js(Format{Format::Mask{"999-99-9999"}}),
            pair("", "AFSpecial_KeystrokeEx(\"999-99-9999\");"));
  EXPECT_EQ(format_js(Format{}), std::nullopt);

  using R = Validate::Range;
  // An unset bound is written as false with a filler 0, which the flag tells the parser to ignore.
  EXPECT_EQ(validate_js(Validate{R{std::nullopt, 5.5}}), "AFRange_Validate(false, 0, true, 5.5);");
  EXPECT_EQ(validate_js(Validate{R{0, 100}}), "AFRange_Validate(true, 0, true, 100);");
  EXPECT_EQ(validate_js(Validate{R{}}), "AFRange_Validate(false, 0, false, 0);");
  // Numbers are written out in plain decimals, without an exponent.
  EXPECT_EQ(validate_js(Validate{R{1e-7, 1e21}}),
            "AFRange_Validate(true, 0.0000001, true, 1000000000000000000000);");
  EXPECT_EQ(validate_js(Validate{}), std::nullopt);

  using S = Calculate::Simple;
  EXPECT_EQ(calculate_js(Calculate{S{SimpleOp::Sum, {"a", "b"}}}),
            "AFSimple_Calculate(\"SUM\", new Array(\"a\", \"b\"));");
  EXPECT_EQ(calculate_js(Calculate{S{SimpleOp::Sum, {}}}), "AFSimple_Calculate(\"SUM\", new Array());");
  // The notation is kept between BVCALC and EVCALC in a leading comment, followed by the code
  // generated from it.
  EXPECT_EQ(calculate_js(Calculate{Calculate::Notation{"a + b"}}),
            "/** BVCALC a + b EVCALC **/ event.value = AFMakeNumber(this.getField(\"a\").value) + "
            "AFMakeNumber(this.getField(\"b\").value);");
  EXPECT_EQ(calculate_js(Calculate{}), std::nullopt);
}

TEST(AfScripts, WrittenScriptsReadBack) {
  // The first currency mixes a non-ASCII character, a quote and a backslash, so escaping and
  // unescaping must cancel out exactly.
  const std::vector<Format> formats = {
      Format{Format::Number{2, 1, 3, "Fr. \u00A3\"\\", false}},
      Format{Format::Percent{0, 2}},
      Format{Format::Date{"dd. mmmm yyyy"}},
      Format{Format::Time{"h:MM tt"}},
      Format{Format::Special{1}},
  };
  for (const auto& f : formats) EXPECT_EQ(parse_format(format_js(f)->first), f);
  EXPECT_EQ(parse_format(format_js(Format{Format::Mask{"A9"}})->second), (Format{Format::Mask{"A9"}}));
  // The index is not preserved: 1 becomes the pattern m/d/yy, which is written through
  // AFDate_FormatEx and read back as that pattern.
  EXPECT_EQ(parse_format(format_js(*parse_format("AFDate_Format(1)"))->first),
            (Format{Format::Date{"m/d/yy"}}));

  // Range{} has a script even without bounds, so the result can be dereferenced; a default
  // Validate{} would give std::nullopt.
  for (const Validate& v : {Validate{Validate::Range{-2.5, std::nullopt}}, Validate{Validate::Range{}},
                            Validate{Validate::Range{0, 1e21}}})
    EXPECT_EQ(parse_validate(*validate_js(v)), v);

  const std::vector<Calculate> calcs = {
      Calculate{Calculate::Simple{SimpleOp::Max, {"a,b", "x\"y", "\u00E9"}}},
      Calculate{Calculate::Notation{"(Qty * Unit\\ Price) / 2"}},
  };
  // A list entry with a comma reads back as one name: the array form keeps it.
  for (const auto& c : calcs) EXPECT_EQ(parse_calculate(*calculate_js(c)), c);
}

TEST(AfScripts, StorableNotation) {
  EXPECT_TRUE(notation_storable("a + b"));
  EXPECT_TRUE(notation_storable("  Qty*Price "));
  EXPECT_TRUE(notation_storable(""));
  EXPECT_FALSE(notation_storable("a EVCALC b"));
  EXPECT_FALSE(notation_storable("a */ b"));
}

TEST(AfButtons, Recognition) {
  using B = ButtonAction;
  using Names = std::vector<std::string>;
  // print is recognised at the start of the script or after a semicolon, but not behind an if,
  // whereas resetForm is found behind one too. Array entries that are not strings are dropped,
  // which is how [true] ends up like []. An alert without a message stays a Script.
  const std::vector<std::pair<std::string, B>> cases = {
      {"this.print({bUI: true})", B{B::Named{"Print"}}},
      {"this.print(true, 0, 1);", B{B::Named{"Print"}}},
      {"  print()  ", B{B::Named{"Print"}}},
      {"x = 1; this.print()", B{B::Named{"Print"}}},
      {"x = 1;this.print()", B{B::Named{"Print"}}},
      {"if (x) this.print()", B{B::Script{"if (x) this.print()"}}},
      {"this.resetForm();", B{B::ResetForm{}}},
      {"this.resetForm(['a', 'b'])", B{B::ResetForm{Names{"a", "b"}, false}}},
      {"resetForm('a')", B{B::ResetForm{Names{"a"}, false}}},
      {"this.resetForm(3)", B{B::ResetForm{}}},
      // An array that names nothing resets every field, as no argument does.
      {"this.resetForm([])", B{B::ResetForm{}}},
      {"this.resetForm([true])", B{B::ResetForm{}}},
      // The reset check runs before the alert check.
      {"this.resetForm(); app.alert('done')", B{B::ResetForm{}}},
      {"app.alert('Hi')", B{B::Alert{"Hi"}}},
      {"app.alert('a'); submit()", B{B::Alert{"a"}}},
      {"app.alert()", B{B::Script{"app.alert()"}}},
      {"app.launchURL(\"https://example.org/\", true);", B{B::Uri{"https://example.org/"}}},
      {"this.pageNum = 0 ;", B{B::Named{"FirstPage"}}},
      {"pageNum=0", B{B::Script{"pageNum=0"}}},
      {"this.pageNum++", B{B::Named{"NextPage"}}},
      {"pageNum --;", B{B::Named{"PrevPage"}}},
      {"event.target.buttonImportIcon();;", B{B::ImportIcon{}}},
      {" \n ", B{B::Script{""}}},
      // A reset call anywhere in the script makes it a reset.
      {"var a = 1; this.resetForm();", B{B::ResetForm{}}},
      {"if (app.alert('Clear?', 2) == 4) this.resetForm(['x']);", B{B::ResetForm{Names{"x"}, false}}},
      {"x = 1; resetForm('y')", B{B::ResetForm{Names{"y"}, false}}},
  };
  for (const auto& [script, expected] : cases) EXPECT_EQ(button_script(script), expected) << script;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
