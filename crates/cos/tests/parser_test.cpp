#include "quarn_cos/parser.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <limits>
#include <random>

#include <fmt/format.h>

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::object;
using quarn_cos::parser::Lexer;

namespace {

std::expected<Object, CosError> parse(std::string_view text) {
  Lexer lx(text, 0);
  return lx.object();
}

std::string nested(int n) { return std::string(n, '[') + std::string(n, ']'); }

int depth_of(const Object& o) {
  int d = 0;
  const Object* cur = &o;
  while (auto a = cur->as_array()) {
    ++d;
    if (a->empty()) break;
    cur = &(*a)[0];
  }
  return d;
}

TEST(Lexer, ObjectsFromTheTable) {
  struct Case {
    std::string in;
    Object want;
  };
  const Case cases[] = {
      {"<< /A 1 /B >>", [] { Dict d; d.set("A", 1); d.set("B", Object()); return Object(d); }()},
      {"<< 5 /A 1 >>", [] { Dict d; d.set("A", 1); return Object(d); }()},
      {"<< /A 1 /A 2 >>", [] { Dict d; d.set("A", 2); return Object(d); }()},
      {"12 0 R", Object(ObjRef{12, 0})},
      {"12 0 obj", Object(12)},
      {"4294967296 0 R", Object(std::int64_t(4294967296))},
      {"5 70000 R", Object(ObjRef{5, 65535})},
      {"(a(b)c)", Object::string("a(b)c")},
      {"(x\\\r\ny)", Object::string("xy")},
      {"(\\101)", Object::string("A")},
      {"(\\777)", Object::string("\xFF")},
      {"(\\q)", Object::string("q")},
      {"(a\r\nb\rc)", Object::string("a\nb\nc")},
      {"<4a6>", Object::string("\x4a\x60", true)},
      {"<4 a>", Object::string("\x4a", true)},
      {"/A#20B", Object::name("A B")},
      {"/A#2", Object::name("A#2")},
      {"/", Object::name("")},
      {"--3", Object(-3)},
      {"+-5", Object(-5)},
      {"+.5", Object(0.5)},
      {"-.5", Object(-0.5)},
      {"1.2.3", Object(1.2)},
      {"7(x)", Object(7)},
      {"-2.5]", Object(-2.5)},
      {"3.25%c", Object(3.25)},
      {".", Object(0.0)},
      {"1e3", Object(1000.0)},
      {"9223372036854775808", Object(9223372036854775808.0)},
      {"true", Object(true)},
      {"null", Object()},
      {"% comment\n 7", Object(7)},
  };
  for (const auto& c : cases) {
    auto got = parse(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Lexer, Errors) {
  struct Case {
    std::string in;
    std::string message;
  };
  const Case cases[] = {
      {"(abc", "syntax error at byte 4: unterminated string"},
      {"<4g>", "syntax error at byte 3: invalid hex digit"},
      {"<4a", "syntax error at byte 3: unterminated hex string"},
      {"+", "syntax error at byte 0: bad number \"+\""},
      {"1-2", "syntax error at byte 0: bad number \"1-2\""},
      {"12a", "syntax error at byte 0: bad number \"12a\""},
      {"truex", "syntax error at byte 0: unexpected keyword \"truex\""},
      {")", "syntax error at byte 0: unexpected byte 0x29"},
      {"[1 2", "syntax error at byte 4: unterminated array"},
      {"<< /A 1", "syntax error at byte 7: unterminated dictionary"},
      {"  ", "syntax error at byte 2: unexpected end of data"},
  };
  for (const auto& c : cases) {
    auto got = parse(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().message(), c.message) << c.in;
  }
}

TEST(Lexer, NestingLimits) {
  auto deep = parse(nested(129));
  ASSERT_TRUE(deep);
  EXPECT_EQ(depth_of(*deep), 129);

  const std::string text = nested(130);
  Lexer lx(text, 0);
  auto over = lx.object();
  ASSERT_TRUE(over);
  EXPECT_EQ(depth_of(*over), 129);
  EXPECT_EQ(lx.position, 259u);  // one ] left unread

  // A dictionary value past the limit is left out; the dictionary keeps
  // its other entries.
  std::string dict_deep = std::string(128, '[') + "<< /A 1 /B << >> /C 2 >>" + std::string(128, ']');
  Lexer dl(dict_deep, 0);
  auto d = dl.object();
  ASSERT_TRUE(d) << d.error().message();
  const Object* inner = &*d;
  for (int i = 0; i < 128; ++i) inner = &(*inner->as_array())[0];
  ASSERT_TRUE(inner->as_dict());
  EXPECT_TRUE(inner->as_dict()->empty());
  EXPECT_EQ(dl.too_deep, 3u);
  EXPECT_EQ(dl.left_out_key, "");  // no top-level dictionary entry held it
}

TEST(Lexer, TooDeepValuesCostThatValue) {
  // Page dictionaries holding a value 100,000 levels deep: nested
  // dictionaries, an array closed and one never closed. Each keeps its
  // other entries, and the lexer names the entry that held what was left
  // out.
  constexpr int kDeep = 100'000;
  std::string dicts, closed, open;
  for (int i = 0; i < kDeep; ++i) dicts += "<< /A ";
  dicts += "(x)";
  for (int i = 0; i < kDeep; ++i) dicts += " >>";
  closed = std::string(kDeep, '[') + std::string(kDeep, ']');
  open = std::string(kDeep, '[') + " (a ] string) <1f> /N";
  struct Case {
    const char* what;
    std::string junk;
    bool kept;  // a cut-down /Junk remains
  } cases[] = {
      {"nested dictionaries", dicts, true},
      {"a closed array", closed, true},
      {"an array never closed", open, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "<< /Type /Page /Junk " + c.junk + " /Rotate 90 >> endobj";
    Lexer lx(text, 0);
    auto got = lx.object();
    ASSERT_TRUE(got) << got.error().message();
    const Dict* d = got->as_dict();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name("Type"), std::optional<std::string_view>("Page"));
    EXPECT_EQ(d->contains("Junk"), c.kept);
    if (c.kept) {
      EXPECT_EQ(d->get("Rotate")->as_int(), std::optional<std::int64_t>(90));
    }
    EXPECT_GT(lx.too_deep, 0u);
    EXPECT_EQ(lx.left_out_key, "Junk");
    EXPECT_EQ(lx.unreadable, 0u);
    EXPECT_TRUE(lx.eat_keyword("endobj"));
  }
  // A value too deep that runs into the end of the data still fails, and a
  // dictionary with nothing too deep names nothing.
  EXPECT_FALSE(parse("<< /Junk " + std::string(200, '[')));
  Lexer plain("<< /A [[1]] /B << /C 2 >> >>", 0);
  ASSERT_TRUE(plain.object());
  EXPECT_EQ(plain.too_deep, 0u);
  EXPECT_EQ(plain.left_out_key, "");
}

TEST(Lexer, ABadValueFailsTheDictionaryAndJunkKeysAreSkipped) {
  // A value that cannot be read ends the dictionary's parse with that
  // value's failure, however deep the dictionary sits; the lexer names the
  // top-level entry that held it.
  struct Bad {
    const char* text;
    const char* message;
    const char* key;
  } bad[] = {
      {"<< /A 1 /B ) /Z 2 >>", "unexpected byte 0x29", "B"},
      {"<< /A 1 /B truex /Z 2 >>", "unexpected keyword \"truex\"", "B"},
      {"<< /A 1 /B <zz> /Z 2 >>", "invalid hex digit", "B"},
      {"<< /A [1 ) 2] /B 7 /C [1 truex 2] >>", "unexpected byte 0x29", "A"},
      {"<< /Q ) >>", "unexpected byte 0x29", "Q"},
      {"<< /A 1 /B << /C [1 ) >> /Z 2 >>", "unexpected byte 0x29", "B"},
      {"[1 << /A 1 /B ) >> 2]", "unexpected byte 0x29", ""},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string(c.text) + " endobj";
    Lexer lx(text, 0);
    auto got = lx.object();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().msg(), c.message);
    EXPECT_EQ(lx.unreadable, 1u);
    EXPECT_EQ(lx.left_out_key, c.key);
  }
  // Junk in key position is parsed and thrown away, whether it parses or
  // not; the entries around it stay.
  struct Junk {
    const char* text;
    std::vector<const char*> keys;
  } junk[] = {
      {"<< 5 /A 1 >>", {"A"}},
      {"<< /A 1 (x) 5 0 R /Z 2 >>", {"A", "Z"}},
      {"<< /A 1 ) /Z 2 >>", {"A", "Z"}},
      {"<< /A 1 truex /Z 2 >>", {"A", "Z"}},
  };
  for (const auto& c : junk) {
    SCOPED_TRACE(c.text);
    Lexer lx(std::string_view(c.text), 0);
    auto got = lx.object();
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(got->as_dict());
    std::vector<std::string> keys;
    for (const auto& [key, value] : got->as_dict()->entries()) keys.push_back(key);
    EXPECT_EQ(keys, std::vector<std::string>(c.keys.begin(), c.keys.end()));
    EXPECT_EQ(lx.unreadable, 0u);
  }
}

// An array that runs into the end of the dictionary around it ends before
// its last elements where they read as that dictionary's entries (a name
// and a value, name and value, up to the end), so the entries written
// after it are kept; the array keeps what comes before them.
TEST(Lexer, AnUnclosedArrayEndsWhereTheEntriesAfterItBegin) {
  struct Case {
    const char* text;
    std::vector<const char*> keys;  // the dictionary's keys, in order
    std::size_t junk;               // elements left in /Junk
  } cases[] = {
      {"<< /Type /Catalog /Junk [1 2 3 /Pages 2 0 R >>", {"Type", "Junk", "Pages"}, 3},
      {"<< /Junk [1 2 /Pages 2 0 R /MediaBox [0 0 1 1] >>", {"Junk", "Pages", "MediaBox"}, 2},
      {"<< /Junk [1 (x) /Pages\n2 0 R\n>>", {"Junk", "Pages"}, 2},
      // Nested arrays never closed end where the innermost one does.
      {"<< /Junk [[1 2 /Pages 2 0 R >>", {"Junk", "Pages"}, 1},
      // Names up to the end read as entries from the first of them.
      {"<< /Junk [/A /B /Pages 2 0 R >>", {"Junk", "A", "Pages"}, 0},
      // The dictionary whose end the array ran into takes the entries.
      {"<< /V << /Junk [1 /B 2 >> /Z 3 >>", {"V", "Z"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string(c.text) + " endobj";
    Lexer lx(text, 0);
    auto got = lx.object();
    ASSERT_TRUE(got) << got.error().message();
    const Dict* d = got->as_dict();
    ASSERT_TRUE(d);
    std::vector<std::string> keys;
    for (const auto& [key, value] : d->entries()) keys.push_back(key);
    EXPECT_EQ(keys, std::vector<std::string>(c.keys.begin(), c.keys.end()));
    const Dict* holder = d->contains("V") ? d->get("V")->as_dict() : d;
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->get("Junk") && holder->get("Junk")->as_array());
    EXPECT_EQ(holder->get("Junk")->as_array()->size(), c.junk);
    if (d->contains("Pages")) {
      EXPECT_EQ(d->reference("Pages"), std::optional<ObjRef>(ObjRef{2, 0}));
    }
    EXPECT_EQ(lx.cut_short, 1u);
    EXPECT_EQ(lx.unreadable, 0u);
    EXPECT_EQ(lx.left_out_key, d->contains("V") ? "V" : "Junk");
    EXPECT_TRUE(lx.eat_keyword("endobj"));
  }
  // Without entries to end at, the array is unreadable and so is the
  // dictionary; outside a dictionary an unclosed array is still no object;
  // closed arrays of names are arrays.
  Lexer none("<< /A 1 /Junk [1 2 3 >> endobj", 0);
  auto left = none.object();
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().msg(), "unexpected byte 0x3e");
  EXPECT_EQ(none.unreadable, 1u);
  EXPECT_EQ(none.cut_short, 0u);
  EXPECT_FALSE(parse("[1 /B 2 >>"));
  Lexer closed("<< /K [/A /B /C /D] >>", 0);
  auto kept = closed.object();
  ASSERT_TRUE(kept && kept->as_dict());
  EXPECT_EQ(kept->as_dict()->get("K")->as_array()->size(), 4u);
  EXPECT_EQ(closed.cut_short, 0u);
}

TEST(Lexer, ReferenceBacktracksAndNegativeNumbers) {
  Lexer lx(std::string_view("-1 0 R"), 0);
  EXPECT_EQ(*lx.object(), Object(-1));
  EXPECT_EQ(*lx.object(), Object(0));
  auto r = lx.object();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg(), "unexpected keyword \"R\"");

  Lexer lx2(std::string_view("12 0 foo"), 0);
  EXPECT_EQ(*lx2.object(), Object(12));
  EXPECT_EQ(lx2.position, 2u);
}

// The bits of a value, so that -0.0 and 0.0 differ.
std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

// The value a number token has by the general reading: the decimal the
// token writes, as from_chars rounds it ("5." and ".5" as "5" and "0.5").
double general_value(std::string_view token) {
  bool negative = !token.empty() && token[0] == '-';
  std::string text(negative ? token.substr(1) : token);
  if (!text.empty() && text.front() == '.') text.insert(text.begin(), '0');
  if (!text.empty() && text.back() == '.') text.pop_back();
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_EQ(r.ptr, text.data() + text.size()) << token;
  return negative ? -v : v;
}

TEST(Lexer, PlainDecimalsReadAsTheirCorrectlyRoundedValues) {
  // Short and long mantissas (past 2^53 and past eighteen digits the general
  // reading takes over), fractions up to and past 22 digits, signs and zeros.
  const char* const reals[] = {
      "0.1", "0.3", "-0.0", "-0.", "0.", "-.5", ".5", "5.", "00.50", "595.276", "841.89",
      "-90.142", "9007199254740992.0", "9007199254740993.0", "1.7976931348623157", "123456789.123456789",
      "0.0000000000000000000001", "0.00000000000000000000001", "3.1415926535897932384626",
      "1234567890123456.78", "99999999999999999.9", ".000000000000000000001",
  };
  for (const char* token : reals) {
    auto got = parse(token);
    ASSERT_TRUE(got) << token;
    ASSERT_EQ(got->kind(), Object::Kind::Real) << token;
    EXPECT_EQ(bits(*got->as_f64()), bits(general_value(token))) << token;
  }
  // Random decimals of one to twenty digits with a point anywhere.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 20);
    std::string token = random() % 3 == 0 ? "-" : "";
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) token += '.';
      token += static_cast<char>('0' + random() % 10);
    }
    if (point == digits) token += '.';
    auto got = parse(token);
    ASSERT_TRUE(got) << token;
    ASSERT_EQ(got->kind(), Object::Kind::Real) << token;
    ASSERT_EQ(bits(*got->as_f64()), bits(general_value(token))) << token;
  }
  struct Case {
    std::string in;
    Object want;
  };
  const Case integers[] = {
      {"0", Object(0)},
      {"-0", Object(0)},
      {"007", Object(7)},
      {"-42", Object(-42)},
      {"999999999999999999", Object(std::int64_t{999999999999999999})},
      {"-999999999999999999", Object(std::int64_t{-999999999999999999})},
      {"9223372036854775807", Object(std::int64_t{9223372036854775807})},
      {"-9223372036854775808", Object(std::numeric_limits<std::int64_t>::min())},
      {"99999999999999999999", Object(99999999999999999999.0)},
      {"+7", Object(7)},
      {"1.5e3", Object(1500.0)},
      {"-", Object(0.0)},
  };
  for (const auto& c : integers) {
    auto got = parse(c.in);
    if (c.in == "-") {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().msg(), "bad number \"-\"");
      continue;
    }
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(Lexer, ReferencesAndTheirGenerations) {
  struct Case {
    std::string in;
    Object want;
    std::size_t position;
  };
  const Case cases[] = {
      {"5 0 R", Object(ObjRef{5, 0}), 5},
      {"5 00 R", Object(ObjRef{5, 0}), 6},
      {"5\r\n7\tR]", Object(ObjRef{5, 7}), 6},
      {"5 0 % a comment\n R", Object(ObjRef{5, 0}), 18},
      {"5 65536 R", Object(ObjRef{5, 65535}), 9},
      {"5 4294967295 R", Object(ObjRef{5, 65535}), 14},
      {"5 4294967296 R", Object(ObjRef{5, 0}), 14},
      {"5 99999999999999999999999 R", Object(ObjRef{5, 0}), 27},
      {"5 0R", Object(5), 1},
      {"5 0 Rx", Object(5), 1},
      {"5 0 R/A", Object(ObjRef{5, 0}), 5},
      {"5 0 0 R", Object(5), 1},
      {"5 -0 R", Object(5), 1},
      {"4294967295 1 R", Object(ObjRef{4294967295u, 1}), 14},
      {"4294967296 1 R", Object(std::int64_t{4294967296}), 10},
      {"5 0", Object(5), 1},
      {"5 0 ", Object(5), 1},
  };
  for (const auto& c : cases) {
    Lexer lx(c.in, 0);
    auto got = lx.object();
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, c.want) << c.in;
    EXPECT_EQ(lx.position, c.position) << c.in;
  }
}

TEST(Lexer, ArraysOfEveryLengthAndTheirFailures) {
  // Around the length past which an array grows itself, nested in each other
  // and in dictionaries.
  for (int n : {0, 1, 2, 15, 16, 17, 33, 1000}) {
    std::string text = "[";
    Array want;
    for (int i = 0; i < n; ++i) {
      text += fmt::format("{} [{} /N{} ({})] << /K {} >> ", i, i, i, i, i);
      Array inner{Object(i), Object::name(fmt::format("N{}", i)), Object::string(std::to_string(i))};
      Dict d;
      d.set("K", i);
      want.push_back(Object(i));
      want.push_back(Object(std::move(inner)));
      want.push_back(Object(std::move(d)));
    }
    text += "]";
    auto got = parse(text);
    ASSERT_TRUE(got) << n;
    EXPECT_EQ(*got, Object(want)) << n;
  }
  // A failure inside leaves nothing behind for the next reading.
  for (const char* bad : {"[1 2 [3 4 (x", "[1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 [1 <zz>]]",
                          "[[1 2] [3 << /A [5 6 >> ]"}) {
    EXPECT_FALSE(parse(bad)) << bad;
    auto after = parse("[1 [2] 3]");
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, Object(Array{Object(1), Object(Array{Object(2)}), Object(3)})) << bad;
  }
}

TEST(Lexer, DictionariesOfEveryLengthAndTheirFailures) {
  // Around the size past which a dictionary grows itself and the one past
  // which it keeps an index, with keys written again before and after
  // those sizes (the value replaced in the first key's place), keys without
  // a value and dictionaries nested in each other and in arrays: the same
  // dictionary as setting each entry in the order read.
  for (int n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 100}) {
    std::string text = "<<";
    Dict want;
    for (int i = 0; i < n; ++i) {
      text += fmt::format(" /K{} << /V {} /W [{}] >>", i, i, i);
      Dict inner;
      inner.set("V", i);
      inner.set("W", Object(Array{Object(i)}));
      want.set(fmt::format("K{}", i), Object(std::move(inner)));
      if (i % 7 == 3) {
        text += fmt::format(" /K{} ({})", i / 2, i);
        want.set(fmt::format("K{}", i / 2), Object::string(std::to_string(i)));
      }
    }
    text += " /Bare >>";
    want.set("Bare", Object());
    auto got = parse(text);
    ASSERT_TRUE(got) << n;
    ASSERT_TRUE(got->as_dict()) << n;
    EXPECT_EQ(*got->as_dict(), want) << n;
  }
  // A failure inside leaves nothing behind for the next reading.
  std::string long_bad = "<<";
  for (int i = 0; i < 20; ++i) long_bad += fmt::format(" /K{} {}", i, i);
  long_bad += " /Bad <zz";
  for (const std::string& bad : {std::string("<< /A 1 /B << /C (x"), long_bad,
                                 std::string("[<< /A [1 2] /B <zz> >> (x")}) {
    EXPECT_FALSE(parse(bad)) << bad;
    auto after = parse("<< /A 1 /B << /C 2 >> >>");
    ASSERT_TRUE(after);
    Dict inner;
    inner.set("C", 2);
    Dict want;
    want.set("A", 1);
    want.set("B", Object(std::move(inner)));
    EXPECT_EQ(*after, Object(std::move(want))) << bad;
  }
}

TEST(Lexer, LiteralStringsCopyTheirPlainRuns) {
  struct Case {
    std::string in;
    std::string want;
  };
  const Case cases[] = {
      {"(plain text with spaces)", "plain text with spaces"},
      {"(a\\)b(c)d\\\\e)", "a)b(c)d\\e"},
      {std::string("(nul\0byte)", 10), std::string("nul\0byte", 8)},
      {"(\xC3\xA4\xFF)", "\xC3\xA4\xFF"},
      {"(line\r\nnext\rlast\n)", "line\nnext\nlast\n"},
      {"()", ""},
  };
  for (const auto& c : cases) {
    auto got = parse(c.in);
    ASSERT_TRUE(got) << c.in;
    EXPECT_EQ(*got, Object::string(c.want)) << c.in;
  }
  auto open = parse("(never closed");
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().msg(), "unterminated string");
}

TEST(Lexer, ObjectCountLimit) {
  std::string big = "[";
  for (int i = 0; i < 0x400000 + 1; ++i) big += "1 ";
  big += "]";
  auto r = parse(big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().msg(), "object too large");
}

std::expected<parser::Indirect, CosError> indirect(std::string_view text, std::uint64_t at = 0,
                                                   parser::LengthResolver len = {}) {
  std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  return parser::parse_indirect_in(b, nullptr, at, len, nullptr);
}

TEST(ParseIndirect, ABadValueFailsTheObjectOrReadsNullBeforeEndobj) {
  // The failed parse stops just past the bad byte: "endobj" right there
  // makes the object null, anything else leaves the object unreadable.
  const std::string null_text = "7 0 obj << /A 1 /B ) endobj";
  auto n = indirect(null_text);
  ASSERT_TRUE(n) << n.error().message();
  EXPECT_TRUE(n->object.is_null());
  EXPECT_EQ(n->unreadable, 1u);
  EXPECT_EQ(n->left_out_key, "B");
  const std::string failed_text = "7 0 obj << /A 1 /B ) /Z 2 >> endobj";
  auto f = indirect(failed_text);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().msg(), "unexpected byte 0x29");
}

TEST(ParseIndirect, StreamLengthIsSettledByEndstream) {
  const std::string data = "0123456789";
  for (const char* len : {"3", "50", "-2", "10", "99 0 R"}) {
    std::string text = std::string("4 0 obj\n<< /Length ") + len + " /X 1 >>\nstream\r\n" + data +
                       "\r\nendstream\nendobj\n";
    auto got = indirect(text);
    ASSERT_TRUE(got) << len;
    EXPECT_EQ(got->num, 4u);
    const Stream* s = got->object.as_stream();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->data.view(), data) << len;
    EXPECT_EQ(s->dict.integer("Length"), 10);
    EXPECT_EQ(s->dict.entries()[0].first, "Length");
  }
}

TEST(ParseIndirect, DataStartAndResolver) {
  auto a = indirect("1 0 obj <</Length 4>>stream  \r\nabcd\nendstream");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->object.as_stream()->data.view(), "abcd");
  auto b = indirect("1 0 obj <<>>stream  abcd\nendstream");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->object.as_stream()->data.view(), "  abcd");

  parser::LengthResolver r{[](void*, std::uint32_t num, std::uint16_t) -> std::optional<std::int64_t> {
                             return num == 9 ? std::optional<std::int64_t>(2) : std::nullopt;
                           },
                           nullptr};
  auto c = indirect("1 0 obj <</Length 9 0 R>>stream\nab\nendstream", 0, r);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->object.as_stream()->data.view(), "ab");
}

TEST(ParseIndirect, HeaderErrorsAndNullBody) {
  auto e1 = indirect("  x 0 obj 1");
  EXPECT_EQ(e1.error().message(), "syntax error at byte 0: expected object header");
  auto e2 = indirect("1 0 ob 1");
  EXPECT_EQ(e2.error().message(), "syntax error at byte 4: expected 'obj'");
  auto n = indirect("7 3 obj ) endobj");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->generation, 3);
  EXPECT_TRUE(n->object.is_null());
  auto e3 = indirect("1 0 obj <<>> stream\nabc");
  EXPECT_EQ(e3.error().msg(), "stream without endstream");
  EXPECT_EQ(indirect("18446744073709551616 0 obj 1").error().msg(), "expected object header");
  EXPECT_EQ(indirect("+7 +0 obj 1")->num, 7u);
  auto big = indirect("99999999999 70000 obj 5");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->num, 4294967295u);
  EXPECT_EQ(big->generation, 65535);
}

TEST(ParseIndirect, SourceDataIsAView) {
  std::string text = "1 0 obj <</Length 3>>stream\nabc\nendstream endobj";
  auto src = std::make_shared<const quarn_cos::Contents>(text.begin(), text.end());
  parser::EndstreamIndex idx;
  auto got = parser::parse_indirect_in(*src, &src, 0, {}, &idx);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->object.as_stream()->data.buffer, src);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
