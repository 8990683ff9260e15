/*
 * Checks how a single catalog row is parsed and how placeholder names are taken from a text. A
 * table pairs rows with either the entry they yield or the exact wording of the refusal, so a
 * changed message fails here too. The placeholder test expects a sorted list that keeps
 * duplicates, which agrees with the rows accepted in another order or refused for a missing
 * repeat.
 */
#include "weft_i18n/catalog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_i18n::catalog;

// One row, its number of plural forms, and either the accepted entry or the
// message it is refused with.
struct RowCase {
  // Columns are context, source text and translation, split by real tabs; an empty first column
  // means no context.
  std::string row;
  // Number of forms the translation of a @plural row must have; its source text has two whatever
  // this is.
  std::size_t forms;
  std::optional<Entry> entry;
  // Stays empty for accepted rows, where it is not compared.
  std::string message;
};

TEST(ParseRow, AcceptsAndRefusesWithExactMessages) {
  // In these literals \t is a real tab between columns, while \\n or \\t reaches the parser as a
  // backslash and a letter and is unescaped there. The hex escapes are followed by a backslash
  // because a hex escape swallows the hex digits after it: \xFF straight before Abrir would take
  // the A and b as well.
  const RowCase cases[] = {
      {"\tOpen\tAbrir", 2, Entry{"", "Open", "Abrir"}, ""},
      {"\tOpen…\tAbrir…", 2, Entry{"", "Open…", "Abrir…"}, ""},
      {"\tOpen…\tAbrir", 2, {}, "trailing … differs from the source text"},
      {"\tOpen\tAbrir…", 2, {}, "trailing … differs from the source text"},
      {"\tHello {name}\tHola", 2, {}, "placeholders differ from the source text"},
      {"\t{a} and {b}\t{b} y {a}", 2, Entry{"", "{a} and {b}", "{b} y {a}"}, ""},
      {"\t{n} of {n}\t{n}", 2, {}, "placeholders differ from the source text"},
      {"key\tDelete\tSupr", 2, Entry{"key", "Delete", "Supr"}, ""},
      {"@msg\tSaved {file}\tGuardado", 2, {}, "placeholders differ from the source text"},
      {"@msg\tSaved\tGuardado", 2, Entry{"@msg", "Saved", "Guardado"}, ""},
      {"@id\tlanguage.name\tEspañol", 2, Entry{"@id", "language.name", "Español"}, ""},
      {"@id\tfile.open\tAbrir… {x}", 2, Entry{"@id", "file.open", "Abrir… {x}"}, ""},
      {"@plural\t{n} page|{n} pages\t{n} página|{n} páginas", 2,
       Entry{"@plural", "{n} page|{n} pages", "{n} página|{n} páginas"}, ""},
      {"@plural\t{n} page|{n} pages\t{n} página|{n} páginas", 3, {}, "expected 3 nonempty plural forms"},
      {"@plural\t{n} pages\t{n} páginas|x", 2, {}, "plural source text must be one|other"},
      {"@plural\ta|b|c\tx|y", 2, {}, "plural source text must be one|other"},
      {"@plural\t|{n} pages\tx|y", 2, {}, "plural source forms must be nonempty with the same placeholders"},
      {"@plural\tone page|{n} pages\tx|y",
       2,
       {},
       "plural source forms must be nonempty with the same placeholders"},
      {"@plural\t{n} page|{n} pages\t{n} a||{n} c", 3, {}, "expected 3 nonempty plural forms"},
      {"@plural\t{n} page|{n} pages\t{n} a|b", 2, {}, "plural form placeholders differ from the source text"},
      {"@plural\tFile…|Files…\tArchivo|Archivos", 2, Entry{"@plural", "File…|Files…", "Archivo|Archivos"},
       ""},
      {"@other\tOpen\tAbrir", 2, {}, "unknown reserved context \"@other\""},
      {"@a\"b\\\\c\\n\tOpen\tAbrir", 2, {}, "unknown reserved context \"@a\\\"b\\\\c\\n\""},
      {" # not a comment", 2, {}, "1 columns; expected 3"},
      {"a\tb", 2, {}, "2 columns; expected 3"},
      {"a\tb\tc\td", 2, {}, "4 columns; expected 3"},
      {"\tOpen\r\tAbrir", 2, {}, "invisible character in the row"},
      {"\tOpen\xC2\x85\tAbrir", 2, {}, "invisible character in the row"},
      {"\tOpen\xEF\xBB\xBF\tAbrir", 2, {}, "invisible character in the row"},
      {"\tOpen\xFF\tAbrir", 2, {}, "the row is not valid UTF-8"},
      {"\tOpen\\q\tAbrir", 2, {}, "unknown escape \\q"},
      {"\tOpen\\é\tAbrir", 2, {}, "unknown escape \\é"},
      {"\tOpen\\\tAbrir", 2, {}, "trailing backslash"},
      {"\ta\\\\b\ta\\\\c", 2, Entry{"", "a\\b", "a\\c"}, ""},
      {"\ta\\nb\\tc\tx\\ny\\tz", 2, Entry{"", "a\nb\tc", "x\ny\tz"}, ""},
      {"\t\tAbrir", 2, {}, "empty source text or translation"},
      {"\tOpen\t", 2, {}, "empty source text or translation"},
  };
  for (const auto& c : cases) {
    const auto got = parse_row(c.row, c.forms);
    if (c.entry) {
      // The macro evaluates the streamed text only when the check fails, so error() is not called
      // on an accepted row.
      ASSERT_TRUE(got.has_value()) << c.row << " -> " << got.error().message();
      EXPECT_EQ(*got, *c.entry) << c.row;
    } else {
      ASSERT_FALSE(got.has_value()) << c.row;
      EXPECT_EQ(got.error().message(), c.message) << c.row;
    }
  }
}

TEST(Placeholders, SortedNamesWithDuplicatesAndUnclosedBraces) {
  using V = std::vector<std::string>;
  EXPECT_EQ(placeholders("{b} {a} {b}"), (V{"a", "b", "b"}));
  // A name runs from an opening brace to the next closing one, so the second brace of {{x} becomes
  // part of the name.
  EXPECT_EQ(placeholders("{} and {{x}"), (V{"", "{x"}));
  EXPECT_EQ(placeholders("{a} then {b"), (V{"a"}));
  EXPECT_EQ(placeholders("no braces"), V{});
}

}  // namespace

}  // namespace QUARN_TEST_FILE
