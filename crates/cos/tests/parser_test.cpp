#include "quarn_cos/parser.hpp"

#include <gtest/gtest.h>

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

  std::string dict_deep = std::string(128, '[') + "<< /A 1 >>" + std::string(128, ']');
  auto d = parse(dict_deep);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().msg(), "nesting too deep");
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
  auto src = std::make_shared<const Buffer>(text.begin(), text.end());
  parser::EndstreamIndex idx;
  auto got = parser::parse_indirect_in(*src, &src, 0, {}, &idx);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->object.as_stream()->data.buffer, src);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
