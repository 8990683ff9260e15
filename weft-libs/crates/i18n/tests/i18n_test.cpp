/*
 * Exercises a language set built from embedded catalogs: building and its warnings, plural choice,
 * lookup with fallbacks, bracket-marked pseudo texts, and the log lines for bad rows. Languages
 * are addressed by index: 0 is English, 1 is pseudo, and accepted catalogs follow from 2 in the
 * order they are passed. Several tests share one Spanish and Russian set from a helper, while
 * others build small catalogs of their own. Row problems surface once a catalog is first used, not
 * when the set is built.
 */
#include "weft_i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quarn_platform/log.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_i18n;
namespace qlog = quarn_platform::log;

// The file row has two forms where Russian needs three, so it is refused and serves the fallback
// check. The x and y endings of the last row show which form was picked.
const std::string kRussian =
    "# Russian\n"
    "@id\tlanguage.name\tРусский\n"
    "\tOpen\tОткрыть\n"
    "key\tDelete\tDel\n"
    "@id\tfile.word_count\tПодсчёт слов\n"
    "@plural\t{n} page|{n} pages\t{n} страница|{n} страницы|{n} страниц\n"
    "@plural\t{n} file|{n} files\t{n} файл|{n} файлов\n"
    "@plural\t{n} of {n}|{n} of {n} all\t{n} из {n}|{n} из {n} x|{n} из {n} y\n";

// Starts with a byte order mark, uses CRLF with a blank line, and has no final line end, so the
// tests on this set cover those as well.
const std::string kSpanish =
    "\xEF\xBB\xBF@id\tlanguage.name\tEspañol\r\n"
    "\r\n"
    "\tOpen\tAbrir\r\n"
    "\tClose\tCerrar\r\n"
    "key\tClose\tCerrar tecla\r\n"
    "@plural\t{n} page|{n} pages\t{n} página|{n} páginas\r\n"
    "@plural\t{n} item in {name}|{n} items in {name}\t{n} elemento en {name}|{n} elementos en {name}";

// Indexes follow the catalog array, es 2 and ru 3, not the offered list, which names ru first. The
// texts have static storage and so outlive the returned set.
std::unique_ptr<I18n> built_in(std::vector<std::string>* warnings = nullptr) {
  const EmbeddedCatalog catalogs[] = {{"es", "", kSpanish}, {"ru", "", kRussian}};
  const std::string_view offered[] = {"en", "ru", "es"};
  auto [set, w] = I18n::make(catalogs, offered);
  if (warnings) *warnings = w;
  // A structured binding is not moved implicitly on return, and a unique_ptr cannot be copied, so
  // the move must be spelled out.
  return std::move(set);
}

TEST(I18nBuild, LanguagesFormsAndWarnings) {
  std::vector<std::string> warnings;
  auto set = built_in(&warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(set->size(), 4u);
  EXPECT_EQ(set->code(0), "en");
  EXPECT_EQ(set->code(1), "pseudo");
  EXPECT_EQ(set->code(2), "es");
  EXPECT_EQ(set->code(3), "ru");
  EXPECT_EQ(set->code(99), "en");
  EXPECT_EQ(set->locale(2)->categories(), (std::vector{Category::One, Category::Other}));
  // Other is missing here because whole-number counts in Russian fall under one, few or many.
  EXPECT_EQ(set->locale(3)->categories(), (std::vector{Category::One, Category::Few, Category::Many}));
  EXPECT_EQ(set->locale(3)->forms(), 3u);

  // Codes are compared without regard to case, so ES takes the place and es is the duplicate. Of
  // the five entries only ES and tlh stay, which with English and pseudo makes four.
  const EmbeddedCatalog odd[] = {{"ES", "", ""},
                                 {"es", "", ""},
                                 {"en", "", ""},
                                 {"pseudo", "", ""},
                                 {"tlh", "", "@plural\t{n} page|{n} pages\t{n} qon\n"}};
  auto [set2, w2] = I18n::make(odd, {});
  EXPECT_EQ(w2, (std::vector<std::string>{
                    "es: reserved or embedded twice; skipped",
                    "en: reserved or embedded twice; skipped",
                    "pseudo: reserved or embedded twice; skipped",
                    "tlh: no plural rules; plurals show in English",
                }));
  ASSERT_EQ(set2->size(), 4u);
  EXPECT_EQ(set2->locale(3)->forms(), 1u);
  // Its one-form plural row is read but never used: counts show in English.
  EXPECT_TRUE(set2->locale(3)->parsed().warnings.empty());
  EXPECT_EQ(set2->trn_plain(3, 1, "{n} page", "{n} pages"), "1 page");
  EXPECT_EQ(set2->trn_plain(3, 7, "{n} page", "{n} pages"), "7 pages");
}

TEST(I18nBuild, PortugueseOutsideBrazilTakesEuropeanRules) {
  const EmbeddedCatalog catalogs[] = {{"pt", "", ""}, {"pt-BR", "", ""}, {"ru_RU", "", ""}, {"x!", "", ""}};
  auto [set, w] = I18n::make(catalogs, {});
  EXPECT_EQ(w, std::vector<std::string>{"x!: no plural rules; plurals show in English"});
  EXPECT_EQ(set->locale(4)->forms(), 3u);
  // Brazilian Portuguese puts 0 with 1; European Portuguese does not.
  EXPECT_EQ(set->locale(2)->category(0), Category::Other);
  EXPECT_EQ(set->locale(3)->category(0), Category::One);
}

TEST(I18nPlural, RussianAndSpanishFollowTheLocaleData) {
  auto set = built_in();
  struct Case {
    std::size_t lang;
    std::uint64_t count;
    std::string want;
  };
  // Russian takes one for 1, 21 and 101 but not for 11 or 111, few for 2, 4 and 22, and many for
  // the rest. The longest number is the largest 64-bit count; it ends in 15 and so is many.
  // Language 99 does not exist and shows English.
  const Case cases[] = {
      {3, 1, "1 страница"},
      {3, 2, "2 страницы"},
      {3, 4, "4 страницы"},
      {3, 5, "5 страниц"},
      {3, 11, "11 страниц"},
      {3, 21, "21 страница"},
      {3, 22, "22 страницы"},
      {3, 25, "25 страниц"},
      {3, 0, "0 страниц"},
      {3, 101, "101 страница"},
      {3, 111, "111 страниц"},
      {3, 18446744073709551615ull, "18446744073709551615 страниц"},
      {2, 1, "1 página"},
      {2, 0, "0 páginas"},
      {2, 2, "2 páginas"},
      // ICU classifies a million as "many" in Spanish; that category is not
      // among the forms, so the last form is taken.
      {2, 1000000, "1000000 páginas"},
      {0, 1, "1 page"},
      {0, 21, "21 pages"},
      {99, 1, "1 page"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set->trn_plain(c.lang, c.count, "{n} page", "{n} pages"), c.want)
        << set->code(c.lang) << " " << c.count;
  }
  EXPECT_EQ(set->locale(2)->category(1000000), Category::Many);
  EXPECT_EQ(set->locale(3)->category(101), Category::One);

  // A count placeholder used twice gets the count twice; other placeholders
  // stay for the caller to fill.
  EXPECT_EQ(set->trn_plain(3, 2, "{n} of {n}", "{n} of {n} all"), "2 из 2 x");
  EXPECT_EQ(set->trn_plain(2, 3, "{n} item in {name}", "{n} items in {name}"), "3 elementos en {name}");
  // The Russian row with two forms was refused, so English shows.
  EXPECT_EQ(set->trn_plain(3, 5, "{n} file", "{n} files"), "5 files");
}

TEST(I18nPlural, RightToLeftFormsKeepTheNumberIsolated) {
  const std::string persian = "@plural\t{n} page|{n} pages\t{n} صفحه|{n} صفحات\n";
  const EmbeddedCatalog catalogs[] = {{"fa", "", persian}};
  auto [set, w] = I18n::make(catalogs, {});
  // The count 5 picks the form, and the separate text 5 is what gets inserted. Persian runs right
  // to left, so it goes in between U+2066 and U+2069, while trn_plain below inserts it bare.
  EXPECT_EQ(set->plural(2, 5, "{n} page", "{n} pages", "5", false), "\u20665\u2069 صفحات");
  EXPECT_EQ(set->trn_plain(2, 5, "{n} page", "{n} pages"), "5 صفحات");
  // Left-to-right text takes the bare number.
  EXPECT_EQ(set->plural(0, 5, "{n} page", "{n} pages", "5", false), "5 pages");
  // A number holding its own direction control is isolated even in
  // left-to-right text.
  EXPECT_EQ(set->plural(0, 5, "{n} page", "{n} pages", "\u200F5", false), "\u2066\u200F5\u2069 pages");
}

TEST(I18nLookup, FallbacksAndContexts) {
  auto set = built_in();
  EXPECT_EQ(set->t(0, "Open"), "Open");
  EXPECT_EQ(set->t(2, "Open"), "Abrir");
  EXPECT_EQ(set->t(2, "Not there"), "Not there");
  EXPECT_EQ(set->t(99, "Open"), "Open");
  EXPECT_EQ(set->tc(2, "key", "Close"), "Cerrar tecla");
  // There is no menu row, so tc falls back to the row without context; get, on the next line, does
  // not fall back and reports nothing.
  EXPECT_EQ(set->tc(2, "menu", "Close"), "Cerrar");
  EXPECT_EQ(set->get(2, "menu", "Close"), std::nullopt);
  EXPECT_EQ(set->get(3, "@id", "file.word_count"), "Подсчёт слов");
  EXPECT_EQ(set->tc(3, "key", "Delete"), "Del");
}

TEST(I18nLookup, RegionalVariantFallsBackToItsLanguage) {
  // es is 2, es-MX 3 and es-419 4. A regional chain lists its own index and then 2, so Open is
  // found in es-MX itself and Save only in es.
  const EmbeddedCatalog catalogs[] = {
      {"es", "", "\tOpen\tAbrir\n\tSave\tGuardar\n"},
      {"es-MX", "", "\tOpen\tAbrir (MX)\n"},
      {"es-419", "", ""},
  };
  const std::string_view offered[] = {"es", "es-mx"};
  auto [set, w] = I18n::make(catalogs, offered);
  EXPECT_EQ(set->code(3), "es-mx");
  EXPECT_EQ(set->locale(3)->chain(), (std::vector<std::size_t>{3, 2}));
  EXPECT_EQ(set->locale(4)->chain(), (std::vector<std::size_t>{4, 2}));
  EXPECT_EQ(set->t(3, "Open"), "Abrir (MX)");
  EXPECT_EQ(set->t(3, "Save"), "Guardar");
  EXPECT_EQ(set->from_code("ES-MX"), 3u);
  EXPECT_EQ(set->from_code("es-419"), std::nullopt);  // not offered
}

TEST(I18nLookup, CodesAndNames) {
  auto set = built_in();
  EXPECT_EQ(set->from_code("RU"), 3u);
  EXPECT_EQ(set->from_code("EN"), 0u);
  EXPECT_EQ(set->from_code("pseudo"), std::nullopt);
  EXPECT_EQ(set->from_code("de"), std::nullopt);
  EXPECT_EQ(set->name(0), "English");
  EXPECT_EQ(set->name(1), "pseudo");
  EXPECT_EQ(set->name(2), "Español");
  EXPECT_EQ(set->name(3), "Русский");
  // An unknown index gives the code en here, not the name English that index 0 gives.
  EXPECT_EQ(set->name(42), "en");

  // In the application text the first name row has an empty translation and the second an unknown
  // escape, so both are refused and the shared name stays.
  const EmbeddedCatalog catalogs[] = {
      {"fr", "@id\tlanguage.name\tFrançais\n", "@id\tlanguage.name\t\n@id\tlanguage.name\\x\tBad\n"},
      {"de", "", "\tOpen\tÖffnen\n"}};
  const std::string_view offered[] = {"fr"};
  auto [set2, w] = I18n::make(catalogs, offered);
  // A refused name row in the application catalog is passed over silently.
  EXPECT_EQ(set2->name(2), "Français");
  EXPECT_EQ(set2->name(3), "de");
  EXPECT_EQ(set2->from_code("de"), std::nullopt);
}

TEST(I18nPseudo, MarksLineByLineAndStoresOnce) {
  auto set = built_in();
  const std::string_view a = set->t(1, "Open");
  const std::string_view b = set->tc(1, "key", "Open");
  EXPECT_EQ(a, "⟦Open⟧");
  // Equal addresses show that both calls return the one stored text, whatever the context.
  EXPECT_EQ(a.data(), b.data());
  EXPECT_EQ(set->marked_count(), 1u);
  EXPECT_EQ(set->get(1, "x", "Open"), "⟦Open⟧");
  // Looking up a new text adds one stored entry: this one, the one ending in a line break and the
  // empty one join Open to make four. The final line break leaves an empty last line, which is
  // marked as well.
  EXPECT_EQ(set->t(1, "two\nlines"), "⟦two⟧\n⟦lines⟧");
  EXPECT_EQ(set->t(1, "end\n"), "⟦end⟧\n⟦⟧");
  EXPECT_EQ(set->t(1, ""), "⟦⟧");
  EXPECT_EQ(set->trn_plain(1, 5, "{n} page", "{n} pages"), "⟦5 pages⟧");
  EXPECT_EQ(set->trn_plain(1, 1, "{n} page", "{n} pages"), "⟦1 page⟧");
  // Plural texts are marked but not stored.
  EXPECT_EQ(set->marked_count(), 4u);
}

TEST(I18nPseudo, ConcurrentMarkingGivesOneStoredText) {
  auto set = built_in();
  std::vector<const char*> seen(8);
  {
    // The jthread destructors join at the end of this block, so all writes to seen are finished
    // before it is read below.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&, i] {
        seen[i] = set->t(1, "Shared").data();
        (void)set->t(2, "Open");  // first use of a language from many threads
      });
    }
  }
  for (const char* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(set->t(2, "Open"), "Abrir");
}

class CatalogWarnings : public ::testing::Test {
 protected:
  void SetUp() override {
    qlog::set_sink([this](const qlog::Record& r) {
      if (r.target == "weft_i18n") logged.emplace_back(r.message);
    });
  }
  // The sink holds a pointer to this fixture, so it must be removed before the fixture is
  // destroyed.
  void TearDown() override { qlog::set_sink({}); }
  std::vector<std::string> logged;
};

TEST_F(CatalogWarnings, BadRowsAreDroppedWithNumberedWarnings) {
  const std::string common =
      "\tOpen\tAbrir común\n"
      "\tShared\tCompartido\n";
  const std::string app =
      "# header\n"                          // 1
      "\n"                                  // 2
      "\tOpen\tAbrir\n"                     // 3: replaces the shared row, no warning
      " # indented\n"                       // 4
      "\tSave {file}\tGuardar\n"            // 5
      "\tOpen\tAbrir otra vez\n"            // 6
      "@plural\t{n} page|{n} pages\tuna\n"  // 7
      "@nope\tx\ty\n"                       // 8
      "\tKept\tGuardado\r\n"                // 9
      "\r\n"                                // 10
      "\tTab\\q\tTab";                      // 11, no final line end
  const EmbeddedCatalog catalogs[] = {{"es", common, app}};
  auto [set, w] = I18n::make(catalogs, {});
  EXPECT_TRUE(logged.empty());  // nothing is read before the first lookup
  EXPECT_EQ(set->t(2, "Open"), "Abrir");
  EXPECT_EQ(set->t(2, "Shared"), "Compartido");
  EXPECT_EQ(set->t(2, "Kept"), "Guardado");
  EXPECT_EQ(set->t(2, "Save {file}"), "Save {file}");
  const std::vector<std::string> want = {
      "es/app: line 4: 1 columns; expected 3",
      "es/app: line 5: placeholders differ from the source text",
      "es/app: line 6: defined twice (same context and source text); the first is kept",
      "es/app: line 7: expected 2 nonempty plural forms",
      "es/app: line 8: unknown reserved context \"@nope\"",
      "es/app: line 11: unknown escape \\q",
  };
  EXPECT_EQ(set->locale(2)->parsed().warnings, want);
  // Stops the test on a mismatch, since the loop below indexes logged by the size of want.
  ASSERT_EQ(logged.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(logged[i], "translation catalog: " + want[i] + "; row skipped");
  }
  (void)set->t(2, "Open");
  EXPECT_EQ(logged.size(), want.size());  // built and logged once
}

TEST(I18nCatalog, CrlfAndByteOrderMarkReadLikePlainLf) {
  const std::string lf = "\tOpen\tAbrir\n# c\n\tClose\tCerrar\nkey\tUp\tArriba\n";
  const std::string crlf = "\xEF\xBB\xBF\tOpen\tAbrir\r\n# c\r\n\tClose\tCerrar\r\nkey\tUp\tArriba";
  const EmbeddedCatalog catalogs[] = {{"es", "", lf}, {"es-mx", "", crlf}};
  auto [set, w] = I18n::make(catalogs, {});
  const auto& a = set->locale(2)->parsed();
  const auto& b = set->locale(3)->parsed();
  EXPECT_EQ(a.tables, b.tables);
  EXPECT_TRUE(a.warnings.empty());
  EXPECT_TRUE(b.warnings.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
