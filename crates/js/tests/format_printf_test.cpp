/*
 * Checks the text printf produces, its size limits and the order in which it converts arguments,
 * then the masks of printx. printf pulls its arguments through the PrintfArguments interface,
 * which Values implements over plain values while logging the requests. A conversion that returns
 * nothing ends the call with a PassedOn error, while a broken limit gives a TypeError. Tests that
 * need the log build a Values themselves; the others go through run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "quarn_js/format/printf.hpp"
#include "quarn_js/format/printx.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::format;

// Converts to NaN as a number and to empty text, and also stands in for an argument past the end
// of the list.
struct Undefined {};
// A value that throws in the script when it is converted.
struct Throws {};
using Value = std::variant<Undefined, double, std::string, Throws>;

// Plain values standing in for script values; the log records which
// conversions were asked for, in order.
class Values : public PrintfArguments {
 public:
  explicit Values(std::vector<Value> values) : values_(std::move(values)) {}

  // The log entry is written before the value is looked at, so a conversion that throws is
  // recorded too. An empty optional means that the script threw. std::stod throws a C++ exception
  // for text that does not start with a number, so strings given to numeric directives must parse.
  std::optional<double> number(std::size_t index) override {
    log += "n" + std::to_string(index);
    const Value v = index < values_.size() ? values_[index] : Value{Undefined{}};
    if (std::holds_alternative<Throws>(v)) return std::nullopt;
    if (auto* d = std::get_if<double>(&v)) return *d;
    if (auto* s = std::get_if<std::string>(&v)) return std::stod(*s);
    return std::nan("");
  }
  std::optional<std::string> text(std::size_t index) override {
    log += "t" + std::to_string(index);
    const Value v = index < values_.size() ? values_[index] : Value{Undefined{}};
    if (std::holds_alternative<Throws>(v)) return std::nullopt;
    // The cast drops the fraction, so %s shows 1.0 as "1".
    if (auto* d = std::get_if<double>(&v)) return std::to_string(static_cast<long long>(*d));
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::string();
  }

  std::string log;

 private:
  std::vector<Value> values_;
};

std::expected<std::string, UtilError> run(std::string_view format, std::vector<Value> values) {
  Values args(std::move(values));
  return quarn_js::format::printf(format, args);
}

TEST(Printf, Directives) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    // The digit after a comma picks the separators: 0 gives 1,234.5, 2 gives 1.234,5, 3 gives
    // 1234,5, and 4 or 9 gives 1234.5. In "%,06d" the 0 is therefore that digit and 6 the width,
    // which is why the padding is a space. A character that is no known conversion prints the
    // argument as text: "%-5d" writes 42 at the minus sign and leaves "5d" as literal text.
    std::string format;
    // Extra values are ignored and missing ones read as Undefined.
    std::vector<Value> values;
    // Exact ties round to the even digit: 2.5 gives 2, 3.5 gives 4. 2.675 gives 2.67 because the
    // nearest double lies just below the tie. %x shows a negative number as 64-bit two's
    // complement and clamps 1e30 to the largest signed value.
    std::string expected;
  } cases[] = {
      {"%,0.2f", {1234567.891}, "1,234,567.89"},
      {"%,2.2f", {1234567.891}, "1.234.567,89"},
      {"%,3.2f", {1234567.891}, "1234567,89"},
      {"%,4.2f", {1234567.891}, "1234567.89"},
      {"%,9.2f", {1234567.891}, "1234567.89"},
      {"%,x.2f", {1234567.891}, "1,234,567.89"},
      {"%.2f", {1234567.891}, "1234567.89"},
      {"%,0d", {123.0}, "123"},
      {"%,0d", {1234.0}, "1,234"},
      {"%,0d", {-123456.0}, "-123,456"},
      {"%f", {1.5}, "1.500000"},
      {"%.0f", {2.5}, "2"},
      {"%.0f", {3.5}, "4"},
      {"%.2f", {0.125}, "0.12"},
      {"%.1f", {0.25}, "0.2"},
      {"%.2f", {2.675}, "2.67"},
      {"%#.0f", {3.0}, "3"},
      {"%d", {-7.9}, "-7"},
      {"%d", {-0.4}, "0"},
      {"%.0f", {-0.4}, "-0"},
      {"%.1f", {-0.0}, "0.0"},
      {"%+d", {5.0}, "+5"},
      {"% d", {5.0}, " 5"},
      {"%+ d", {5.0}, "+5"},
      {"%f", {-inf}, "-inf"},
      {"%f", {std::nan("")}, "NaN"},
      {"%d", {}, "NaN"},
      {"%05d", {-42.0}, "-0042"},
      {"%+05d", {42.0}, "+0042"},
      {"%5d", {42.0}, "   42"},
      {"%-5d", {42.0}, "425d"},
      {"%,06d", {1234.0}, " 1,234"},
      {"%05s", {std::string("ab")}, "   ab"},
      {"%05x", {255.0}, "   FF"},
      {"%x", {255.0}, "FF"},
      {"%x", {-1.0}, "FFFFFFFFFFFFFFFF"},
      {"%x", {}, "0"},
      {"%x", {1e30}, "7FFFFFFFFFFFFFFF"},
      {"%,2.3x", {65535.0}, "FFFF"},
      {"%.3s", {std::string("abcdef")}, "abc"},
      {"%.2s", {std::string("жзий")}, "жз"},
      {"%3s", {std::string("жз")}, " жз"},
      {"%s", {}, ""},
      {"%s and %s", {std::string("a")}, "a and "},
      {"100%%", {}, "100%"},
      {"ab%", {std::string("x")}, "abx"},
      {"%,", {std::string("x")}, "x"},
      {"%ж", {std::string("x")}, "x"},
      {"%d%s%d", {1.0, std::string("-"), 2.0}, "1-2"},
      {"plain", {1.0}, "plain"},
  };
  for (const auto& c : cases) {
    auto out = run(c.format, c.values);
    ASSERT_TRUE(out) << c.format;
    EXPECT_EQ(*out, c.expected) << c.format;
  }
}

TEST(Printf, WidthAndPrecisionLimit) {
  // 4097 is one past the limit, and the twenty nines do not fit in 64 bits, so the digits must not
  // wrap round to a small width.
  for (const char* format : {"%4097d", "%.4097f", "%99999999999999999999d", "%.99999999999999999999s"}) {
    Values args({Throws{}});
    auto out = quarn_js::format::printf(format, args);
    ASSERT_FALSE(out) << format;
    EXPECT_EQ(out.error().kind(), UtilErrorKind::TypeError);
    EXPECT_EQ(out.error().message(), "util.printf width or precision exceeds 4096");
    // Refused before the argument is converted.
    EXPECT_EQ(args.log, "") << format;
  }
  auto wide = run("%.4096f", {1e308});
  ASSERT_TRUE(wide);
  // 1e308 has 309 digits before the point.
  EXPECT_EQ(wide->size(), 309u + 1u + 4096u);
  EXPECT_EQ(run("%4096d", {1.0})->size(), 4096u);
}

TEST(Printf, OutputLimit) {
  const std::string half(kPrintfMaxOutput / 2, 'a');
  auto exact = run("%s%s", {half, half});
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), kPrintfMaxOutput);
  // Each format goes one byte over by a different path: literal text, an escaped percent sign and
  // an argument.
  for (const char* extra : {"%s%s.", "%s%s%%", "%s%s%s"}) {
    auto over = run(extra, {half, half, std::string("b")});
    ASSERT_FALSE(over) << extra;
    EXPECT_EQ(over.error().message(), "util.printf output exceeds 1048576 bytes");
  }
  // A literal run is refused at its first byte beyond the limit, before the
  // directive after it reads its argument.
  Values args({std::string(kPrintfMaxOutput, 'a'), Throws{}});
  auto over = quarn_js::format::printf("%sxy%s", args);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), UtilErrorKind::TypeError);
  EXPECT_EQ(args.log, "t0");
}

TEST(Printf, ConversionsRunInOrderAndAThrowPassesOn) {
  Values args({1.0, Throws{}, 3.0});
  auto out = quarn_js::format::printf("%d %x %s %d", args);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), UtilErrorKind::PassedOn);
  EXPECT_EQ(args.log, "n0n1");
  Values kinds({1.0, 2.0, 3.0, 4.0});
  // Only %s asks for text, and %% uses up no argument.
  ASSERT_TRUE(quarn_js::format::printf("%d%f%x%s%%", kinds));
  EXPECT_EQ(kinds.log, "n0n1n2t3");
}

TEST(Printx, Masks) {
  const struct {
    std::string mask;
    std::string value;
    std::string expected;
  } cases[] = {
      {"999-9999", "5551234", "555-1234"},
      {"999-9999", "555", "555-"},
      {"(999) 999-9999", "tel: 555.123.4567 ext", "(555) 123-4567"},
      {"99999", "", ""},
      {">AAA", "abc", "ABC"},
      {"AAA", "1a2b3c4", "abc"},
      {"XXX", "-ж-2-", "ж2"},
      {"X", "\xD9\xA3", "\xD9\xA3"},  // an Arabic-Indic digit is a digit for X, not for 9
      {"9", "\xD9\xA3", ""},
      {"\\9?", "x", "9x"},
      {"?\\", "xy", "x\\"},
      {">?",
       "\xC3\x9F"
       "a",
       "SS"},
      {">?<?=?", "aBcD", "Abc"},
      {"<*", "ÀBÇ", "àbç"},
      {">a?", "b", "aB"},
      {"??*", "abcdef", "abcdef"},
      {"?-?", "a", "a-"},
      {">\\a", "", "a"},
  };
  // Value characters that do not fit a placeholder are skipped, and output stops at the first
  // placeholder the value cannot fill: "555" still gets the dash of "999-9999". Case switches
  // change value characters but not literals, so ">a?" with "b" gives "aB". Upper-casing ß yields
  // two letters from one placeholder, which leaves the "a" after it unused.
  for (const auto& c : cases) EXPECT_EQ(printx(c.mask, c.value), c.expected) << c.mask << " / " << c.value;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
