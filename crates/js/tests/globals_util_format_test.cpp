// util.printd, util.printf, util.printx and util.scand as scripts call
// them, through real runs of the frame.
#include <gtest/gtest.h>

#include <string>

#include "format_support.hpp"
#include "quarn_js/format.hpp"
#include "quarn_js/model.hpp"
#include "quarn_js/run.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;

// Runs one script per case in a document event with no fields and reduces the outcome to a single
// string. answer wraps the expression in a try block, so an exception becomes "Name: message" and
// can be compared like a normal result; check walks a table of such pairs. The tests with Russian
// names sit on a fixture of their own, while the rest expect English names.
model::Outcome go(std::string_view source) {
  return run::run(source, model::Event::doc("Exec"), model::DocInfo{}, {}, {}, 1'000'000, 256);
}

// The completion text, or "Name: message" of what the script threw.
std::string answer(const std::string& expression) {
  // The expression may be several statements, since the completion value is that of the last one.
  // out.error is left for what the catch can't handle, such as a syntax error or a stopped run.
  model::Outcome out = go("try { " + expression + " } catch (e) { e.name + ': ' + e.message }");
  if (out.error) return "error " + *out.error;
  return out.result.value_or("<no result>");
}

struct Case {
  std::string expression;
  std::string expected;
};

void check(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(answer(c.expression), c.expected) << c.expression;
}

TEST(GlobalsUtil, DeclaredLengthsAndGlobalProperty) {
  check({
      {"[util.printf, util.printd, util.printx, util.scand].map(f => f.length).join()", "1,2,2,2"},
      {"var d = Object.getOwnPropertyDescriptor(this, 'util'); [d.writable, d.enumerable, "
       "d.configurable].join()",
       "false,false,true"},
  });
}

TEST(GlobalsUtil, Printd) {
  const std::string last = "new Date(2024, 0, 31, 23, 59, 59)";
  // A number picks a fixed form: 1.9 is cut to 1, NaN acts as 0, and -1 and Infinity give the same
  // form as 2. The string '0' is a pattern, so it prints itself. A backslash makes the next letter
  // literal, and one at the very end is kept. The seven date methods are needed and called
  // whatever the pattern uses: with 'yyyy', a getSeconds that is no function is refused and an
  // error thrown by getDay still comes out.
  check({
      {"util.printd(0, " + last + ")", "D:20240131235959"},
      {"util.printd(1, " + last + ")", "2024.01.31 23:59:59"},
      {"util.printd(2, " + last + ")", "1/31/24 11:59:59 pm"},
      {"util.printd(1.9, " + last + ")", "2024.01.31 23:59:59"},
      {"util.printd(-1, " + last + ")", "1/31/24 11:59:59 pm"},
      {"util.printd(Infinity, " + last + ")", "1/31/24 11:59:59 pm"},
      {"util.printd(NaN, " + last + ")", "D:20240131235959"},
      {"util.printd('0', " + last + ")", "0"},
      {"util.printd('dddd, d mmmm yyyy', " + last + ")", "Wednesday, 31 January 2024"},
      {"var d = new Date(2024, 0, 1); d.setFullYear(5); util.printd('yyyy', d)", "0005"},
      {"util.printd('yy|yyy', new Date(2005, 0, 1))", "05|05"},
      {"util.printd('h:MM tt', new Date(2024, 0, 1, 0, 5))", "12:05 am"},
      {"util.printd('h:MM tt', new Date(2024, 0, 1, 12, 0))", "12:00 pm"},
      {R"(util.printd("\\d\\d", new Date(2024, 0, 5)))", "dd"},
      {R"(util.printd("d\\", new Date(2024, 0, 5)))", "5\\"},
      // Whatever answers the seven methods is a date; replaced methods are the ones called.
      {"util.printd('yyyy-mm-dd HH:MM:ss', {getFullYear: () => 1999, getMonth: () => 11, getDate: () => 24,"
       " getDay: () => 5, getHours: () => 7, getMinutes: () => 8, getSeconds: () => 9})",
       "1999-12-24 07:08:09"},
      {"var d = " + last + "; d.getFullYear = () => 1999; util.printd('yyyy', d)", "1999"},
      {"util.printd('yyyy', {})", "TypeError: util.printd needs a Date"},
      {"util.printd('yyyy')", "TypeError: util.printd needs a Date"},
      {"util.printd('yyyy', '2024-01-01')", "TypeError: util.printd needs a Date"},
      {"var d = " + last + "; d.getSeconds = 5; util.printd('yyyy', d)",
       "TypeError: util.printd needs a Date"},
      {"util.printd('yyyy', new Date(NaN))", "TypeError: invalid date"},
      {"var d = " + last + "; d.getDay = () => { throw new RangeError('mine'); }; util.printd('yyyy', d)",
       "RangeError: mine"},
      {"util.printd({toString() { throw new Error('format'); }}, new Date())", "Error: format"},
  });
}

// A suite of its own is needed because GoogleTest doesn't allow TEST and TEST_F to share one suite
// name.
class GlobalsUtilNames : public quarn_js_test::DateNamesTest {};

TEST_F(GlobalsUtilNames, PrintdWritesTheFormNamesUnlessTheRunIsEnglish) {
  quarn_js_test::use_russian_names();
  const std::string script = "util.printd('mmm|dddd', new Date(2024, 0, 5))";
  EXPECT_EQ(answer(script), "янв.|пятница");
  // The rerun with English dates raises the flag on the caller's thread;
  // the worker that runs the script writes English for that run only.
  EXPECT_EQ(format::with_english_printd([&] { return answer(script); }), "Jan|Friday");
  // An English flag left raised by the call above would show up here as "Jan|Friday".
  EXPECT_EQ(answer(script), "янв.|пятница");
}

TEST_F(GlobalsUtilNames, ScandReadsTheFormNamesAndEnglish) {
  quarn_js_test::use_russian_names();
  // Printing with digits only keeps the expected text free of month names, so just the reading is
  // tested. The comma of the format may be absent from the text.
  check({
      {"util.printd('yyyy-mm-dd', util.scand('mmm d, yyyy', 'янв. 5 2024'))", "2024-01-05"},
      {"util.printd('yyyy-mm-dd', util.scand('mmm d, yyyy', 'Jan 5, 2024'))", "2024-01-05"},
  });
}

TEST(GlobalsUtil, Scand) {
  // The text goes into a single-quoted script string as it is, so a case can't contain a quote or
  // a bare backslash.
  const auto read = [](const std::string& format, const std::string& text) {
    return "var d = util.scand('" + format + "', '" + text +
           "'); d === null ? 'null' : util.printd('yyyy-mm-dd HH:MM:ss', d)";
  };
  // The whole text must match: a leading space, a missing time or a trailing word gives null, as
  // do impossible dates such as 2/30. m and d take one or two digits, but yyyy needs four.
  // Two-digit years turn at 50: 49 is 2049 and 50 is 1950. mmm accepts short and full names in
  // either case. With am or pm the hour stops at 12, and 12:15 am is 00:15. A month alone means
  // its first day this year; an empty text means today at noon.
  check({
      {read("m/d/yyyy", "1/5/2024"), "2024-01-05 00:00:00"},
      {read("m/d/yyyy", "01/05/2024"), "2024-01-05 00:00:00"},
      {read("m/d/yyyy", "1/5/24"), "null"},
      {read("m/d/yyyy", "13/5/2024"), "null"},
      {read("m/d/yyyy", "2/30/2024"), "null"},
      {read("m/d/yyyy", "2/29/2024"), "2024-02-29 00:00:00"},
      {read("yy-mm-dd", "49-1-1"), "2049-01-01 00:00:00"},
      {read("yy-mm-dd", "50-1-1"), "1950-01-01 00:00:00"},
      {read("yyyymmdd", "20240131"), "2024-01-31 00:00:00"},
      {read("yyyymmdd", "202401"), "null"},
      {read("mmm d, yyyy", "JANUARY 5 2024"), "2024-01-05 00:00:00"},
      {read("mmm d, yyyy", "jan. 5 2024"), "2024-01-05 00:00:00"},
      {read("d mmmm yyyy HH:MM", "5 March 2024 14:30"), "2024-03-05 14:30:00"},
      {read("d mmmm yyyy HH:MM", "5 March 2024"), "null"},
      {read("d mmmm yyyy HH:MM", "5 March 2024 14:30 extra"), "null"},
      {read("yyyy-mm-dd h:MM tt", "2024-01-05 12:15 am"), "2024-01-05 00:15:00"},
      {read("yyyy-mm-dd h:MM tt", "2024-01-05 12:15 pm"), "2024-01-05 12:15:00"},
      {read("yyyy-mm-dd h:MM tt", "2024-01-05 1:00 p"), "2024-01-05 13:00:00"},
      {read("yyyy-mm-dd h:MM tt", "2024-01-05 13:00 pm"), "null"},
      {read("dd.mm.yyyy", " 05.01.2024"), "null"},
      {read("HH:MM", "12:30"), "null"},
      {read("ddd", "Mon"), "null"},
      // The result is a real Date, made now and then moved to the text's date.
      {"var d = util.scand('mmmm', 'March'); [d instanceof Date, d.getFullYear() == new Date().getFullYear(),"
       " d.getMonth(), d.getDate(), d.getHours(), d.getMilliseconds()].join()",
       "true,true,2,1,0,0"},
      {"var d = util.scand('dd.mm.yyyy', ''), n = new Date(); [d.toDateString() == n.toDateString(),"
       " d.getHours(), d.getMinutes(), d.getSeconds(), d.getMilliseconds()].join()",
       "true,12,0,0,0"},
      {"util.scand('m/d/yyyy', 20240105) === null", "true"},
      {"util.scand('m/d/yyyy') === null", "true"},
      {"util.scand({toString() { throw new Error('format'); }}, '1/5/2024')", "Error: format"},
      // A text that is no string is refused before the format is read.
      {"util.scand({toString() { throw new Error('format'); }}, 5) === null", "true"},
  });
}

TEST(GlobalsUtil, Printf) {
  // The digit after the comma picks the separators: 0 gives 1,234,567.89, 2 gives 1.234.567,89 and
  // 3 only a decimal comma. %d cuts -0.4 to 0, while %.0f keeps the sign. Grouping turns zero
  // padding into spaces. 4096 decimals plus "1." make 4098 characters. The output limit counts
  // UTF-8 bytes: 600000 two-byte letters are 1200000, too many, and 257 * 4096 is 1052672. %.3s
  // shortens its text before that limit applies, so a huge string passes.
  check({
      {"util.printf('%,0.2f', 1234567.891)", "1,234,567.89"},
      {"util.printf('%,2.2f', 1234567.891)", "1.234.567,89"},
      {"util.printf('%,3.2f', 1234567.891)", "1234567,89"},
      {"util.printf('%.2f', 1234567.891)", "1234567.89"},
      {"util.printf('%d|%d|%.0f', -7.9, -0.4, -0.4)", "-7|0|-0"},
      {"util.printf('%+d|% d', 5, 5)", "+5| 5"},
      {"util.printf('%f|%f', -Infinity, NaN)", "-inf|NaN"},
      {"util.printf('%05d|%5d|%-5d', -42, 42, 42)", "-0042|   42|425d"},
      {"util.printf('%,06d', 1234)", " 1,234"},
      {"util.printf('%x|%x', 255, -1)", "FF|FFFFFFFFFFFFFFFF"},
      {"util.printf('%.3s|%s|%%', 'abcdef', undefined)", "abc||%"},
      {"util.printf('total %', 'x')", "total x"},
      {"util.printf('%d %f %x %s')", "NaN NaN 0 "},
      {"util.printf('%.4096f', 1).length", "4098"},
      {"util.printf('%4097d', 1)", "TypeError: util.printf width or precision exceeds 4096"},
      {"util.printf.apply(null, ['%4096s'.repeat(257)])",
       "TypeError: util.printf output exceeds 1048576 bytes"},
      {"util.printf('%s', 'a'.repeat(1048576)).length", "1048576"},
      {"util.printf('%s', 'a'.repeat(1048577))", "TypeError: util.printf output exceeds 1048576 bytes"},
      {"util.printf('%s', 'é'.repeat(600000))", "TypeError: util.printf output exceeds 1048576 bytes"},
      {"util.printf('%.3s', '😀'.repeat(30000000))", "😀😀😀"},
      // Each directive converts its own argument, once, in order.
      {"var log = []; var o = {valueOf() { log.push('n'); return 2; }, toString() { log.push('t'); return "
       "'o'; }};"
       " util.printf('%d %s %x', o, o, o) + '|' + log.join('')",
       "2 o 2|ntn"},
      {"util.printf('%d', {valueOf() { throw new Error('number'); }})", "Error: number"},
      {"util.printf({toString() { throw new Error('format'); }})", "Error: format"},
  });
}

TEST(GlobalsUtil, Printx) {
  // Literals are copied until a placeholder finds no input, so 555 still gets its dash. 9 takes a
  // digit, ? one character and * all the rest; a backslash makes the next sign literal. Upper case
  // may lengthen the text: ? takes only ß, which becomes SS, and the a is left over.
  check({
      {"util.printx('999-9999', '5551234')", "555-1234"},
      {"util.printx('999-9999', 555)", "555-"},
      {"util.printx('>AAA', 'abc')", "ABC"},
      {R"(util.printx("\\9?", "x"))", "9x"},
      {"util.printx('>?', 'ßa')", "SS"},
      {"util.printx('<*', 'AbC')", "abc"},
      {"util.printx()", ""},
      {"util.printx('?', {toString() { throw new Error('value'); }})", "Error: value"},
  });
}

}  // namespace

}  // namespace QUARN_TEST_FILE
