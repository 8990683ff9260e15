// FormCalc's built-in functions, family by family, through whole scripts.
#include <gtest/gtest.h>

#include <string>

#include "formcalc_run.hpp"

namespace QUARN_TEST_FILE {

namespace {

using fc_run::run;

// One script and its result as text: numbers stand bare, strings in quotes, and a failed run shows
// its message after an exclamation mark.
struct Case {
  const char* source;
  const char* shown;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(run(c.source), c.shown) << c.source;
}

TEST(FormcalcBuiltins, DispatchIgnoresCaseAndRefusesTheRest) {
  // Names match in any case, and messages repeat the name as the script wrote it. Undefined() is
  // not a function, so evaluating it fails the run. The tables below use it as a probe: a row that
  // expects a value although it passes Undefined() proves that the argument was not evaluated.
  check({
      {"SUM(1, 2) + sum(3) + Sum(4)", "10"},
      {"Null()", "!unknown function Null"},
      {"nosuch(1)", "!unknown function nosuch"},
      {"Get(\"http://example.invalid\")", "!Get: network access is not available to form scripts"},
      {"POST(1, 2)", "!POST: network access is not available to form scripts"},
      {"put()", "!put: network access is not available to form scripts"},
      // The refusal comes before any argument is evaluated.
      {"Get(Undefined())", "!Get: network access is not available to form scripts"},
  });
}

TEST(FormcalcBuiltins, Arithmetic) {
  // With no arguments Sum and Count give 0, but Avg, Max and Min give null. Null is skipped, while
  // text that is no number counts as 0: Avg(1, null, "a") is (1 + 0) / 2. Mod keeps the sign of
  // the dividend. Round takes halves away from zero and uses at most 12 places. Scaling 1e308 by
  // 1e12 would overflow to infinity, so a value that large must come back unchanged.
  check({
      {"Abs(-2.5)", "2.5"},
      {"Ceil(1.2) + Floor(-1.2) * 10", "-18"},
      {"Sum()", "0"},
      {"Count()", "0"},
      {"Avg()", "null"},
      {"Max()", "null"},
      {"Min()", "null"},
      {"Count(1, null, \"\", 0)", "3"},
      {"Sum(1, null, \"a\")", "1"},
      {"Avg(1, null, \"a\")", "0.5"},
      {"Max(3, \"12\", -1)", "12"},
      {"Min(3, \"12\", -1)", "-1"},
      {"Max(nan, 2, nan)", "2"},
      {"Count(n1, nb, ng, ns)", "2"},
      {"Sum(n1, n1, ng)", "6"},
      {"Mod(7.5, 2)", "1.5"},
      {"Mod(-7, 2)", "-1"},
      {"Mod(1, 0)", "!division by zero"},
      {"Round(2.5)", "3"},
      {"Round(-2.5)", "-3"},
      {"Round(1.2345, 2)", "1.23"},
      {"Round(0.1234567890123456, 20) * 1e12", "123456789012"},
      {"Round(1e308, 12) == 1e308", "1"},
  });
}

TEST(FormcalcBuiltins, Logical) {
  // Choose evaluates only the argument it picks, whereas Within evaluates its bounds even when the
  // first already settles the answer. Texts that look like numbers are compared as numbers: as
  // plain text "10" sorts before "9" and the row would give 0. HasValue treats blank text as no
  // value but 0 as one.
  check({
      {"Choose(2, Undefined(), \"y\", Undefined())", "\"y\""},
      {"Choose(0, 1)", "null"},
      {"Choose(4, 1)", "null"},
      {"Choose(nan, 1)", "null"},
      {"Choose(1.9, 7, 8)", "7"},
      {"Exists()", "0"},
      {"Exists(n1)", "1"},
      {"Exists(ng)", "0"},
      {"Exists(nothing.here)", "0"},
      {"HasValue(\"  \")", "0"},
      {"HasValue(\" x \")", "1"},
      {"HasValue(null)", "0"},
      {"HasValue(0)", "1"},
      {"HasValue(nb)", "0"},
      {"Oneof(3, 1, \"3\", 5)", "1"},
      {"Oneof(\"b\", \"a\", \"c\")", "0"},
      {"Oneof(2)", "0"},
      {"Within(5, 1, 10)", "1"},
      {"Within(\"b\", \"a\", \"c\")", "1"},
      {"Within(\"10\", \"9\", \"11\")", "1"},
      {"Within(11, 1, 10)", "0"},
      {"Within(0, 1, Undefined())", "!unknown function Undefined"},
  });
}

TEST(FormcalcBuiltins, Strings) {
  // Positions start at 1 and count characters, so "c" in "äbc" is at 3, not at byte 4. A start
  // below 1 is taken as 1, and Stuff past the end appends. Str defaults to width 10 without
  // decimals and fills the field with asterisks when the number does not fit: 31.23 needs five
  // places, not four. Replace goes left to right without overlap, so "aaa" becomes "ba", and an
  // empty search text changes nothing.
  check({
      {"At(\"abcabc\", \"c\")", "3"},
      {"At(\"abc\", \"\")", "0"},
      {"At(\"äbc\", \"c\")", "3"},
      {"At(\"abc\", \"z\")", "0"},
      {"Concat()", "\"\""},
      {"Concat(\"a\", 1, null, \"b\")", "\"a1b\""},
      {"Len(\"café\")", "4"},
      {"Left(\"abc\", -1)", "\"\""},
      {"Left(\"äbc\", 2)", "\"äb\""},
      {"Right(\"abc\", 10)", "\"abc\""},
      {"Right(\"abcé\", 2)", "\"cé\""},
      {"Lower(\"ÀB\")", "\"àb\""},
      {"Upper(\"straße\")", "\"STRASSE\""},
      {"Ltrim(\"\u3000 a \")", "\"a \""},
      {"Rtrim(\" a \u00A0\")", "\" a\""},
      {"Replace(\"a-b-c\", \"-\", \"+\")", "\"a+b+c\""},
      {"Replace(\"aaa\", \"aa\", \"b\")", "\"ba\""},
      {"Replace(\"abc\", \"\", \"x\")", "\"abc\""},
      {"Replace(\"a-b\", \"-\")", "\"ab\""},
      {"Len(Space(3))", "3"},
      {"Len(Space(-3))", "0"},
      {"Len(Space(2000000))", "1048576"},
      {"Str(3.14159)", "\"         3\""},
      {"Str(31.2345, 4, 2)", "\"****\""},
      {"Str(4.532, 6, 4)", "\"4.5320\""},
      {"Str(-2.5, 3)", "\" -3\""},
      {"Stuff(\"abcdef\", 3, 2, \"XY\")", "\"abXYef\""},
      {"Stuff(\"abc\", 10, 1, \"Z\")", "\"abcZ\""},
      {"Stuff(\"abc\", 0, 1)", "\"bc\""},
      {"Substr(\"abc\", 5, 1)", "\"\""},
      {"Substr(\"abcdef\", 0, 2)", "\"ab\""},
      {"Substr(\"abcdef\", 3, 100)", "\"cdef\""},
      {"Substr(\"äöü\", 2, 1)", "\"ö\""},
      {"WordNum(1234.56)", "\"One Thousand Two Hundred Thirty-Four\""},
      {"WordNum(1234.56, 2)", "\"One Thousand Two Hundred Thirty-Four Dollars And 56 Cents\""},
      {"WordNum(1234.56, 1)", "\"One Thousand Two Hundred Thirty-Four\""},
      {"WordNum(-1, 2)", "\"\""},
  });
}

TEST(FormcalcBuiltins, LongTextsAreRefused) {
  // Space cuts its length to 1,048,576, but Concat, Replace and Stuff fail when their result would
  // be longer: 2 * 600,000 is 1,200,000. The last row lands exactly on the limit and passes.
  check({
      {"var a = Space(600000)\nConcat(a, a)", "!a string is too long"},
      {"Replace(Space(1048576), \" \", \"xx\")", "!a string is too long"},
      {"Stuff(Space(1048576), 1, 0, \"x\")", "!a string is too long"},
      {"Len(Concat(Space(1048575), \"x\"))", "1048576"},
  });
}

TEST(FormcalcBuiltins, UuidFollowsTheStepCount) {
  fc_run::Runner r;
  const std::string a = r.run("Uuid()");
  // The added statement makes Uuid run at a later step than in the first script, which is what
  // makes the two results differ.
  const std::string b = r.run("1 + 1\nUuid(1)");
  // 32 hex digits and the two quotes around a shown string. The check has to stop the test,
  // because substr below relies on this length.
  ASSERT_EQ(a.size(), 34u);
  ASSERT_EQ(b.size(), 34u);
  EXPECT_NE(a, b);
  for (char c : a.substr(1, 32)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << a;
  EXPECT_EQ(r.run("var x = Uuid()\nx == Uuid()"), "0");
}

TEST(FormcalcBuiltins, EncodeAndDecode) {
  // Without a type, or with one it does not know, Encode works as for "url" and escapes UTF-8
  // bytes, so é becomes two escapes. Decode leaves broken escapes and plus signs as they are and
  // replaces bytes that are not valid UTF-8 with U+FFFD. Entities are decoded once only:
  // "&amp;lt;" ends as "&lt;", not as "<".
  check({
      {"Encode(\"a b&c\")", "\"a%20b%26c\""},
      {"Encode(\"~a-b._é\", \"url\")", "\"~a-b._%C3%A9\""},
      {"Encode(\"a<b\", \"xml\")", "\"a&lt;b\""},
      {"Encode(\"<&\"\"'>\", \"HTML\")", "\"&lt;&amp;&quot;'&gt;\""},
      {"Encode(\"a<b\", \"other\")", "\"a%3Cb\""},
      {"Decode(\"%4a%zz%\")", "\"J%zz%\""},
      {"Decode(\"a+b%c3%a9%4\")", "\"a+bé%4\""},
      {"Decode(\"%ff\")", "\"\xEF\xBF\xBD\""},
      {"Decode(\"&amp;lt;\", \"html\")", "\"&lt;\""},
      {"Decode(\"&lt;&#65;&quot;\", \"xml\")", "\"<&#65;\"\""},
  });
}

TEST(FormcalcBuiltins, FormatAndParse) {
  // A 9 in a picture pads with zeros and a z leaves the place out; a number too long for the
  // picture is written in full. The minus sign goes before the currency sign and disappears when
  // the value rounds to 0. Date pictures take day numbers as well as ISO text, so 45295 is 5
  // January 2024, and text that is no date comes back unchanged. Parse answers date pictures with
  // ISO text and number pictures with a number.
  check({
      {"Format(\"$9,999.99\", 1234.5)", "\"$1,234.50\""},
      {"Format(\"$z,zz9.99\", -1234.5)", "\"-$1,234.50\""},
      {"Format(\"999\", 5)", "\"005\""},
      {"Format(\"zz9\", -0.2)", "\"0\""},
      {"Format(\"9,999,999\", 1234567)", "\"1,234,567\""},
      {"Format(\"99\", 12345)", "\"12345\""},
      {"Format(\"YYYY-MM-DD\", 1)", "\"1900-01-01\""},
      {"Format(\"YYYY-MM-DD\", \"1900-01-01\")", "\"1900-01-01\""},
      {"Format(\"DD/MM/YY\", \" 45295 \")", "\"05/01/24\""},
      {"Format(\"YYYY\", \"no date\")", "\"no date\""},
      {"Format(\"YYYY\", \"1e9\")", "\"1e9\""},
      {"Parse(\"YYYY/MM/DD\", \"2024/02/29\")", "\"2024-02-29\""},
      {"Parse(\"YYYY/MM/DD\", \"2023/02/29\")", "null"},
      {"Parse(\"9,999.99\", \"1,234.50\")", "1234.5"},
      {"Parse(\"$9,999.99\", \"$1,234.50\")", "1234.5"},
      {"Parse(\"9\", \"(1,234)\")", "1234"},
      {"Parse(\"9\", \"none\")", "null"},
      {"Parse(\"DD\", \"12\")", "12"},
  });
}

TEST(FormcalcBuiltins, Miscellaneous) {
  // A unit name that is not recognised counts as inches. "pica" is known but "picas" is not, so "6
  // picas" is read as 6 inches, and 6 * 72 gives 432 points. In "1e3mm" the number ends before the
  // e, which leaves an unknown unit too.
  check({
      {"Ref()", "null"},
      {"Ref(5)", "5"},
      {"Ref(n1)", "3"},
      {"UnitValue(\"72pt\", \"in\")", "1"},
      {"UnitValue(\"1in\")", "1"},
      {"UnitValue(\"2.54cm\", \"mm\")", "25.4"},
      {"UnitValue(\"6 picas\", \"pt\")", "432"},
      {"UnitValue(\"1pc\", \" PT \")", "12"},
      {"UnitType(\"12 Points\")", "\"pt\""},
      {"UnitType(\"3 picas\")", "\"in\""},
      {"UnitType(\"1e3mm\")", "\"in\""},
      {"UnitType(\" -1.5 Millimeters \")", "\"mm\""},
      {"UnitType(\"2pica\")", "\"pc\""},
  });
}

TEST(FormcalcBuiltins, DatesAndTimes) {
  // Day 1 is 1 January 1900, so the 0 that Date2Num returns for unreadable text is also the number
  // of 31 December 1899. Num2Time wraps at a day, 90,000,000 - 86,400,000 leaving one hour, while
  // Time2Num does not wrap 25:00:00. Num2Time treats a negative time as 0. Year 0 is a leap year,
  // which puts 0000-01-01 at -693594 - 366 = -693960.
  check({
      {"Date2Num(\"1900-01-01\")", "1"},
      {"Date2Num(\"1899-12-31\")", "0"},
      {"Date2Num(\"1970-01-01\")", "25568"},
      {"Date2Num(\"2023-02-29\")", "0"},
      {"Date2Num(\"someday\")", "0"},
      {"Date2Num(\"20240105\", \"MM/DD/YYYY\")", "45295"},
      {"Date2Num(\"Jan 5, 2024\", \"MMM D, YYYY\")", "45295"},
      {"Date2Num(\"0001-01-01\")", "-693594"},
      {"IsoDate2Num(\"2024-01-05\", Undefined())", "45295"},
      {"Num2Date(1, \"YYYY-MM-DD\")", "\"1900-01-01\""},
      {"Num2Date(0, \"YYYY-MM-DD\")", "\"1899-12-31\""},
      {"Num2Date(45295)", "\"Jan 5, 2024\""},
      {"Num2Date(45295.9, DateFmt(4))", "\"Friday, January 5, 2024\""},
      {"Num2Date(1e8)", "null"},
      {"Num2Date(infinity)", "null"},
      {"Num2Date(-693594, \"YYYY-MM-DD\")", "\"0001-01-01\""},
      {"Num2Date(-693960, \"YYYY-MM-DD\")", "\"0000-01-01\""},
      {"Num2Date(-693961, \"YYYY-MM-DD\")", "\"-001-12-31\""},
      {"Num2Time(3723000)", "\"01:02:03\""},
      {"Num2Time(-5)", "\"00:00:00\""},
      {"Num2Time(90000000)", "\"01:00:00\""},
      {"Num2GMTime(3723999, Undefined())", "\"01:02:03\""},
      {"Num2Time(nan)", "null"},
      {"Time2Num(\"T01:02:03.5Z\")", "3723500"},
      {"Time2Num(\"1:2\")", "3720000"},
      {"Time2Num(\"-1:00:00\")", "0"},
      {"Time2Num(\"25:00:00\")", "90000000"},
      {"Time2Num(\" 1 : 2 : 3 : 4 \")", "3723000"},
      {"Time2Num(\"0:0:-1\")", "0"},
      {"IsoTime2Num(\"00:00:01\", Undefined())", "1000"},
      {"DateFmt()", "\"MMM D, YYYY\""},
      {"DateFmt(7)", "\"MMM D, YYYY\""},
      {"DateFmt(1.9)", "\"M/D/YY\""},
      {"LocalDateFmt(3)", "\"MMMM D, YYYY\""},
      {"TimeFmt(1)", "\"HH:MM:SS\""},
      {"LocalTimeFmt(Undefined())", "\"HH:MM:SS\""},
  });
  // The clock: today lies after the day this code was written, and the time
  // of day within one day.
  EXPECT_EQ(run("Date() > 46000"), "1");
  EXPECT_EQ(run("Within(Time(), 0, 86399999)"), "1");
}

TEST(FormcalcBuiltins, Financial) {
  // A rate of 0 needs its own branch because the usual formulas divide by the rate: 1000 over 10
  // periods is then simply 100. IPmt and PPmt take the first period and the number of periods
  // last. In the loan below, period 1 costs 100 interest and repays 476.190476, leaving
  // 523.809524; period 2 costs 52.380952, together 152.380952. Starting at period 3 gives 0, as
  // nothing is owed any more.
  check({
      {"Round(Pmt(25000, 0.085/12, 60), 1)", "512.9"},
      {"Pmt(1000, 0, 10)", "100"},
      {"Pmt(1000, 0.01, 0)", "!Pmt needs a positive number of periods"},
      {"FV(100, 0, 12)", "1200"},
      {"PV(100, 0, 12)", "1200"},
      {"Round(FV(100, 0.01, 12), 2)", "1268.25"},
      {"Round(PV(100, 0.01, 12), 2)", "1125.51"},
      {"Round(Apr(35000, 269.50, 360), 3)", "0.085"},
      {"Apr(0, 1, 1)", "!Apr needs positive arguments"},
      {"Round(CTerm(0.1, 200, 100), 4)", "7.2725"},
      {"CTerm(0, 1, 1)", "!CTerm needs positive arguments"},
      {"Round(Rate(200, 100, 10), 6)", "0.071773"},
      {"Rate(1, -1, 1)", "!Rate needs positive arguments"},
      {"Round(Term(100, 0.01, 1200), 4)", "11.3894"},
      {"Term(1, 1, 0)", "!Term needs positive arguments"},
      {"NPV(0.1)", "0"},
      {"NPV(0.1, 110)", "100"},
      {"Round(NPV(0.1, 110, 121), 6)", "200"},
      // A loan of 1000 over 2 periods at 10% paid by 576.190476...
      {"Round(IPmt(1000, 0.1, 1100/1.909090909090909, 1, 2), 6)", "152.380952"},
      {"Round(PPmt(1000, 0.1, 1100/1.909090909090909, 1, 2), 6)", "1000"},
      {"Round(IPmt(1000, 0.1, 1100/1.909090909090909, 2, 1), 6)", "52.380952"},
      {"IPmt(1000, 0.1, 1100/1.909090909090909, 3, 5)", "0"},
      // A payment below the interest: the balance grows and the loop runs to
      // the last period, which is capped at 10,000.
      {"IPmt(1000, 0.0001, 0.05, 1, 20000) == IPmt(1000, 0.0001, 0.05, 1, 10000)", "1"},
      {"IPmt(1000, 0.0001, 0.05, 1, 9000) < IPmt(1000, 0.0001, 0.05, 1, 10000)", "1"},
  });
  // Interest plus principal over the whole loan is what was paid.
  EXPECT_EQ(run("var p = Pmt(5000, 0.01, 24)\n"
                "Round(IPmt(5000, 0.01, p, 1, 24) + PPmt(5000, 0.01, p, 1, 24) - 24 * p, 6)"),
            "0");
}

TEST(FormcalcBuiltins, LoanSimulationPaysInSteps) {
  fc_run::Runner r;
  // With no time limit only the step count can end the run, however slow the machine is. The
  // payment of 50 is below the interest of 100, so the balance never reaches zero and each call
  // goes through all 10,000 periods, 6,000,000 in total.
  r.limits.deadline = std::nullopt;
  // Each simulated period costs a step; 10,000 periods 600 times pass the
  // 5,000,000 steps of a run.
  EXPECT_EQ(r.run("for i = 1 upto 600 do IPmt(1000, 0.1, 50, 1, 10000) endfor"), "!the script ran too long");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
