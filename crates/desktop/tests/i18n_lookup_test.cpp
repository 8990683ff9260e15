// UI text lookup: translations by language, fallbacks to English,
// placeholders and plural forms.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::i18n {
namespace {

// An unknown code is recorded as a failure and the test carries on in English. ASSERT_TRUE could
// not be used here, because it returns without a value.
Lang lang(std::string_view code) {
  auto l = Lang::from_code(code);
  EXPECT_TRUE(l) << code;
  return l.value_or(Lang{});
}

class Lookup : public ::testing::Test {
 protected:
  void TearDown() override { set_current(Lang{}); }
  void use(std::string_view code) { set_current(lang(code)); }
};

// A text without a row comes back as it was given, and placeholders stay in the translation for
// fmt to fill. An index outside the table, such as 99, behaves like English instead of failing.
TEST_F(Lookup, TextsComeInTheCurrentLanguageOrInEnglish) {
  struct Case {
    std::string_view code, text, want;
  };
  const Case cases[] = {
      {"ru", "File", "Файл"},
      {"es", "File", "Archivo"},
      {"en", "File", "File"},
      {"es", "A text no catalog has", "A text no catalog has"},
      {"ru", "Couldn't open {name}: {e}", "Не удалось открыть {name}: {e}"},
  };
  for (const auto& c : cases) {
    use(c.code);
    EXPECT_EQ(t(c.text), c.want) << c.code << " " << c.text;
  }
  set_current(Lang{99});
  EXPECT_EQ(t("File"), "File");
}

// The same English word can need different forms, so "Slow" as a scroll speed is "Медленная" and
// elsewhere "Медленно". A lookup with a context tries that context's row, then the plain row, then
// returns the text itself. Key names without a row, such as F13, also come back unchanged.
TEST_F(Lookup, ContextRowsComeFirstThenThePlainRow) {
  use("ru");
  EXPECT_EQ(tc("scroll speed", "Slow"), "Медленная");
  EXPECT_EQ(t("Slow"), "Медленно");
  EXPECT_EQ(tc("scroll speed", "File"), "Файл");
  EXPECT_EQ(tc("scroll speed", "Nothing here"), "Nothing here");
  EXPECT_EQ(key_name("Space"), "Пробел");
  EXPECT_EQ(key_name("F13"), "F13");
}

TEST_F(Lookup, LookupsBorrowTheirTextAndCopyOnlyForATemporary) {
  // Comparing data() compares addresses, so these checks fail if a lookup starts to make copies,
  // even when the text is equal.
  use("ru");
  // A row is the catalogue's own text, the same bytes every time.
  EXPECT_EQ(t("File").data(), t("File").data());
  EXPECT_EQ(key_name("Space").data(), key_name("Space").data());
  // Without a row the text looked up comes back as it is, not a copy.
  const std::string missing = "A text no catalog has";
  // The answer points into the string that was passed in, so it may be used only as long as that
  // string lives and is not modified.
  EXPECT_EQ(t(missing).data(), missing.data());
  EXPECT_EQ(tc("scroll speed", missing).data(), missing.data());
  EXPECT_EQ(key_name(std::string_view(missing)).data(), missing.data());
  // A temporary string would be gone before its answer is read: that one
  // answer is copied.
  static_assert(std::same_as<decltype(t(std::string("x"))), std::string>);
  static_assert(std::same_as<decltype(tc("key", std::string("x"))), std::string>);
  static_assert(std::same_as<decltype(key_name(std::string("x"))), std::string>);
  // A named string still gets the borrowing form; the copy is made for temporaries alone.
  static_assert(std::same_as<decltype(t(missing)), Text>);
  EXPECT_EQ(t(std::string("File")), "Файл");
}

// The template is read once and inserted values are not scanned again: with a set to "{b}",
// "{a}{a} {b}" gives "{b}{b} 2". The first pair for a name wins. A name runs from an opening brace
// to the next closing one, so "{{name}}" asks for "{name" and leaves one brace over. Unknown names
// and unclosed braces stay as they are.
TEST_F(Lookup, FillsPlaceholdersOnce) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string_view templ;
    Pairs pairs;
    std::string_view want;
  };
  const Case cases[] = {
      {"Remove {name} from Recent", {{"name", "a.pdf"}}, "Remove a.pdf from Recent"},
      {"Sent to {printer}: {msg}", {{"printer", "P1"}}, "Sent to P1: {msg}"},
      {"Open {name", {{"name", "x"}}, "Open {name"},
      {"{{name}}", {{"name", "x"}}, "{{name}}"},
      {"{{name}}", {{"{name", "x"}}, "x}"},
      {"{a}{a} {b}", {{"a", "{b}"}, {"b", "2"}, {"a", "ignored"}}, "{b}{b} 2"},
      {"No braces", {}, "No braces"},
      {"{name}", {}, "{name}"},
  };
  for (const auto& c : cases) EXPECT_EQ(fmt(c.templ, c.pairs), c.want) << c.templ;

  use("ru");
  const Pairs name = {{"name", "a.pdf"}};
  // Filling does not translate: an English template with a Russian row is
  // filled as it is given, and the translation comes from looking it up first.
  EXPECT_EQ(fmt("Remove {name} from Recent", name), "Remove a.pdf from Recent");
  EXPECT_EQ(fmt(t("Remove {name} from Recent"), name), "Удалить a.pdf из недавних");
}

// The language is an argument here, so the current one plays no part. Russian goes by the last
// digits: 1 and 21 take "страница", 2 and 104 "страницы", 5 and 11 "страниц", with 11 an exception
// to the rule for 1. Spanish uses its plural for 0 and for a million alike.
TEST_F(Lookup, PluralFormsFollowEachLanguagesRules) {
  struct Case {
    std::string_view code;
    std::uint64_t n;
    std::string_view want;
  };
  const Case cases[] = {
      {"ru", 1, "1 страница"},  {"ru", 2, "2 страницы"},   {"ru", 5, "5 страниц"},
      {"ru", 11, "11 страниц"}, {"ru", 21, "21 страница"}, {"ru", 104, "104 страницы"},
      {"es", 1, "1 página"},    {"es", 0, "0 páginas"},    {"es", 1000000, "1000000 páginas"},
      {"en", 1, "1 page"},      {"en", 7, "7 pages"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trn(lang(c.code), c.n, "{n} page", "{n} pages"), c.want) << c.code << " " << c.n;
  }
  // A pair without a plural row shows in English.
  EXPECT_EQ(trn(lang("ru"), 1, "{n} cat", "{n} cats"), "1 cat");
  EXPECT_EQ(trn(lang("ru"), 3, "{n} cat", "{n} cats"), "3 cats");
}

// A code must match in full, whatever its case: neither "rus" nor "e" finds Russian or another
// language. English sits at index 0, which makes a default Lang{} English, and the TearDown above
// relies on that.
TEST_F(Lookup, LanguagesByCode) {
  struct Case {
    std::string_view code;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"ES", "es"},
      {"ru", "ru"},
      {"Ru", "ru"},
      {"en", "en"},
      {"pseudo", std::nullopt},
      {"rus", std::nullopt},
      {"de", std::nullopt},
      {"", std::nullopt},
      {"e", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto l = Lang::from_code(c.code);
    ASSERT_EQ(l.has_value(), c.want.has_value()) << c.code;
    if (l) {
      EXPECT_EQ(l->code(), *c.want);
    }
  }
  EXPECT_EQ(Lang::from_code("en")->index, 0u);
  EXPECT_EQ(Lang{}, *Lang::from_code("EN"));
  for (const Lang l : Lang::all()) EXPECT_FALSE(l.rtl()) << l.code();
  EXPECT_EQ(Lang{99}.code(), "en");
  EXPECT_FALSE(Lang{99}.rtl());
}

TEST_F(Lookup, EachThreadKeepsTheLanguageItWasGiven) {
  use("es");
  std::promise<void> switched;
  std::string fresh_thread, worker;
  // A new thread does not inherit the language of its creator: this one answers in English while
  // the main thread is in Spanish.
  std::thread untouched([&] { fresh_thread = t("File"); });
  untouched.join();
  // given is evaluated here, on the creating thread, and so holds Spanish. Calling current()
  // inside the body would give the new thread's own default.
  std::thread job([&, given = current(), ready = switched.get_future()]() mutable {
    set_current(given);
    ready.wait();
    worker = t("File");
  });
  // The switch to Russian comes before the signal, so the worker looks up its text after it. If
  // the threads shared one language, the worker would answer "Файл" and the test would fail.
  use("ru");
  switched.set_value();
  job.join();
  EXPECT_EQ(fresh_thread, "File");
  EXPECT_EQ(worker, "Archivo");
  EXPECT_EQ(t("File"), "Файл");
}

}  // namespace
}  // namespace quarn_desktop::i18n
