/*
 * Checks how a link and an optional base path become a Windows path or a refusal. Table tests hand
 * rows to check(), which runs resolve() and resolve_absolute() on the same input and compares both
 * outcomes as text. In the tables the two differ only where the result is not absolute: resolve()
 * gives the path and resolve_absolute() gives Refused::Invalid. The last test feeds generated
 * links to both functions and checks properties instead of fixed answers.
 */
#include "weft_docpath/docpath.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_docpath;

// A result written as the path text, or "!" and the refusal's kind.
using Want = std::variant<std::string, Refused>;

// Turns either outcome into one string, so a mismatch between a path and a refusal prints both
// sides. The prefix must match the one built in check(), or refusals would never compare equal.
std::string shown(const std::expected<WinPath, Refused>& r) {
  return r ? r->text() : fmt::format("refused: {}", r.error());
}

// One link with the outcome expected of each function; a base of nullopt means that no base is
// passed.
struct Row {
  std::string link;
  std::optional<std::string> base;
  Want resolve;
  Want absolute;
};

void check(const Row& row) {
  const std::optional<WinPath> base = row.base ? std::optional<WinPath>(WinPath(*row.base)) : std::nullopt;
  const auto want_text = [](const Want& w) {
    return std::holds_alternative<std::string>(w) ? std::get<std::string>(w)
                                                  : fmt::format("refused: {}", std::get<Refused>(w));
  };
  EXPECT_EQ(shown(resolve(row.link, base)), want_text(row.resolve))
      << "resolve(" << row.link << ", " << row.base.value_or("none") << ")";
  EXPECT_EQ(shown(resolve_absolute(row.link, base)), want_text(row.absolute))
      << "resolve_absolute(" << row.link << ", " << row.base.value_or("none") << ")";
}

// The last component is dropped as the file name, so links start from C:\Docs\Reports. That folder
// is two levels deep: ../../b.pdf reaches C:\b.pdf, and a third ".." would climb above the root
// and is refused.
const std::string kBase = R"(C:\Docs\Reports\a.pdf)";

TEST(Resolve, AgainstADriveBase) {
  // Drive letters are compared without case: c:b.pdf joins the base's folder, while D:b.pdf names
  // a drive whose current folder the base can't supply, so it stays drive-relative and has no
  // absolute form. A rooted link such as \Other\b.pdf takes just the drive from the base.
  const Row rows[] = {
      {"b.pdf", kBase, R"(C:\Docs\Reports\b.pdf)", R"(C:\Docs\Reports\b.pdf)"},
      {"../../b.pdf", kBase, R"(C:\b.pdf)", R"(C:\b.pdf)"},
      {"../../../b.pdf", kBase, Refused::Invalid, Refused::Invalid},
      {"./x/./b.pdf", kBase, R"(C:\Docs\Reports\x\b.pdf)", R"(C:\Docs\Reports\x\b.pdf)"},
      {R"(x\\b.pdf)", kBase, R"(C:\Docs\Reports\x\b.pdf)", R"(C:\Docs\Reports\x\b.pdf)"},
      {R"(\Other\b.pdf)", kBase, R"(C:\Other\b.pdf)", R"(C:\Other\b.pdf)"},
      {"c:b.pdf", kBase, R"(C:\Docs\Reports\b.pdf)", R"(C:\Docs\Reports\b.pdf)"},
      {"D:b.pdf", kBase, "D:b.pdf", Refused::Invalid},
      {R"(\\srv\pub\b.pdf)", kBase, Refused::Remote, Refused::Remote},
      {"ftp://srv/b.pdf", kBase, Refused::NotFile, Refused::NotFile},
      {"con:", kBase, Refused::Device, Refused::Device},
      {"file:b.pdf", kBase, R"(C:\Docs\Reports\b.pdf)", R"(C:\Docs\Reports\b.pdf)"},
      {"", kBase, Refused::Invalid, Refused::Invalid},
      {"a\tb.pdf", kBase, Refused::Invalid, Refused::Invalid},
      // Plain spaces at the ends reach the parser untrimmed.
      {" b.pdf", kBase, R"(C:\Docs\Reports\ b.pdf)", R"(C:\Docs\Reports\ b.pdf)"},
      {"a\u2215b.pdf", kBase, Refused::Invalid, Refused::Invalid},
      {"a\xFF.pdf", kBase, Refused::Invalid, Refused::Invalid},
      {"mailto:x@y", kBase, Refused::NotFile, Refused::NotFile},
      {"com1:x", kBase, Refused::Device, Refused::Device},
  };
  for (const auto& row : rows) check(row);
}

TEST(Resolve, WithoutABase) {
  const std::optional<std::string> none;
  const Row rows[] = {
      {R"(C:\x\con.txt)", none, Refused::Device, Refused::Device},
      {R"(C:\x\LPT1 .log)", none, Refused::Device, Refused::Device},
      {R"(C:\x\a:b)", none, Refused::Invalid, Refused::Invalid},
      {R"(C:\x\. .)", none, Refused::Invalid, Refused::Invalid},
      {R"(\\?\C:\x\b.pdf)", none, R"(\\?\C:\x\b.pdf)", R"(\\?\C:\x\b.pdf)"},
      {R"(\\?\C:\x\.\b.pdf)", none, Refused::Invalid, Refused::Invalid},
      {R"(\\?\C:\x\\b.pdf)", none, Refused::Invalid, Refused::Invalid},
      {R"(\\?\C:\x/y)", none, Refused::Invalid, Refused::Invalid},
      {R"(\\?\C:)", none, Refused::Device, Refused::Device},
      {R"(\\?\GLOBALROOT\x)", none, Refused::Device, Refused::Device},
      {R"(\\.\C:\b.pdf)", none, Refused::Device, Refused::Device},
      {R"(\??\C:\b.pdf)", none, Refused::Device, Refused::Device},
      {"//?/C:/b.pdf", none, Refused::Device, Refused::Device},
      {"file:///C:/My%20Docs/b.pdf", none, R"(C:\My Docs\b.pdf)", R"(C:\My Docs\b.pdf)"},
      {"file://localhost/C:/b.pdf#page=2", none, R"(C:\b.pdf)", R"(C:\b.pdf)"},
      {"FILE://C|/x/b.pdf", none, R"(C:\x\b.pdf)", R"(C:\x\b.pdf)"},
      {"file://srv/pub/b.pdf", none, Refused::Remote, Refused::Remote},
      {"file:", none, Refused::Invalid, Refused::Invalid},
      {"file://localhost", none, Refused::Invalid, Refused::Invalid},
      {"file:///C:/%E9t%E9.pdf", none, R"(C:\été.pdf)", R"(C:\été.pdf)"},
      {"file:///C:/%C3%A9t%C3%A9.pdf", none, R"(C:\été.pdf)", R"(C:\été.pdf)"},
      {"file:///C:/a%2", none, R"(C:\a%2)", R"(C:\a%2)"},
      {"file:///C:/a%00b", none, Refused::Invalid, Refused::Invalid},
      {"file:///C:/a%81b", none, Refused::Invalid, Refused::Invalid},
      {"file:///C:/a%80.pdf?x=1", none, R"(C:\a€.pdf)", R"(C:\a€.pdf)"},
      {"file:///C:/a%2Fb", none, R"(C:\a\b)", R"(C:\a\b)"},
      {".", none, ".", Refused::Invalid},
      {R"(..\x)", none, R"(..\x)", Refused::Invalid},
      {"C:", none, "C:", Refused::Invalid},
      {"C:..\\x", none, R"(C:..\x)", Refused::Invalid},
      {R"(C:\..\x)", none, Refused::Invalid, Refused::Invalid},
      {R"(\\)", none, Refused::Remote, Refused::Remote},
      {R"(\\srv)", none, Refused::Remote, Refused::Remote},
      {R"(\\.\UNC)", none, Refused::Remote, Refused::Remote},
      {R"(\x\b.pdf)", none, R"(\x\b.pdf)", Refused::Invalid},
  };
  for (const auto& row : rows) check(row);
}

TEST(Resolve, OnShares) {
  const Row rows[] = {
      {R"(\\SRV\Pub\c.pdf)", R"(\\srv\pub\docs\a.pdf)", R"(\\SRV\Pub\c.pdf)", R"(\\SRV\Pub\c.pdf)"},
      {"b.pdf", R"(\\srv\pub\docs\a.pdf)", R"(\\srv\pub\docs\b.pdf)", R"(\\srv\pub\docs\b.pdf)"},
      {R"(\\.\UNC\srv\pub\b.pdf)", R"(\\srv\pub\a.pdf)", R"(\\srv\pub\b.pdf)", R"(\\srv\pub\b.pdf)"},
      {R"(\\?\UNC\srv\pub\b.pdf)", R"(\\?\UNC\srv\pub\a.pdf)", R"(\\?\UNC\srv\pub\b.pdf)",
       R"(\\?\UNC\srv\pub\b.pdf)"},
      {"x", R"(\\srv)", Refused::Remote, Refused::Remote},
      {R"(\\srv\other\b.pdf)", R"(\\srv\pub\a.pdf)", Refused::Remote, Refused::Remote},
      {"../../b.pdf", R"(\\srv\pub\a.pdf)", Refused::Invalid, Refused::Invalid},
      {R"(\top.pdf)", R"(\\srv\pub\docs\a.pdf)", R"(\\srv\pub\top.pdf)", R"(\\srv\pub\top.pdf)"},
      // A base is read for its shape only: a device name in it is no refusal.
      {"b.pdf", R"(C:\con\a.pdf)", R"(C:\con\b.pdf)", R"(C:\con\b.pdf)"},
      {"b.pdf", R"(\\?\C:\x\a.pdf)", R"(\\?\C:\x\b.pdf)", R"(\\?\C:\x\b.pdf)"},
      {"c:b.pdf", R"(\\?\C:\x\a.pdf)", R"(\\?\C:\x\b.pdf)", R"(\\?\C:\x\b.pdf)"},
      {"b.pdf", R"(docs\a.pdf)", R"(docs\b.pdf)", Refused::Invalid},
  };
  for (const auto& row : rows) check(row);
}

TEST(Resolve, BaseThatIsNotTextWalksWithPathOperations) {
  // The byte 0xFF can't occur in UTF-8, yet the result must carry it through unchanged. The folder
  // is two levels deep, so three ".." steps are one too many.
  const std::optional<WinPath> base = WinPath("C:\\D\xFF\\sub\\a.pdf");
  EXPECT_EQ(resolve("..\\b.pdf", base)->text(), "C:\\D\xFF\\b.pdf");
  EXPECT_TRUE(resolve_absolute("./b.pdf", base).has_value());
  EXPECT_EQ(resolve("../../../b.pdf", base).error(), Refused::Invalid);
  // Any other root treats such a base as absent.
  EXPECT_EQ(resolve("\\x.pdf", base)->text(), "\\x.pdf");
  EXPECT_EQ(resolve("c:x.pdf", base)->text(), "c:x.pdf");
}

TEST(Refused, CodesAndMessages) {
  // Codes are compared with plain numbers, so renumbering the kinds fails here.
  EXPECT_EQ(Refused(Refused::Remote).code(), 0);
  EXPECT_EQ(Refused(Refused::Invalid).code(), 3);
  EXPECT_EQ(Refused(Refused::Remote).message(), "the path is on another computer");
  EXPECT_EQ(Refused(Refused::Device).message(), "the path names a device, not a file");
  EXPECT_EQ(Refused(Refused::NotFile).message(), "the link is not a file path");
  EXPECT_EQ(Refused(Refused::Invalid).message(), "the path is not valid");
}

TEST(DosDevice, NamesBeforeAnExtensionOrColon) {
  // Case is ignored, and so are an extension or colon and the spaces before it: "Lpt1 .log" counts
  // as LPT1. A port name takes a single digit, 0 included; superscript one counts as a digit,
  // superscript four does not. A leading space makes the name an ordinary one.
  const std::pair<std::string, bool> cases[] = {
      {"con.txt", true}, {"Lpt1 .log", true}, {"nul:", true},       {"CONOUT$", true}, {"com\u00B9", true},
      {"COM0", true},    {"aux", true},       {"console", false},   {"com10", false},  {"xcon", false},
      {" con", false},   {"com", false},      {"lpt\u2074", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_dos_device(name), want) << name;
}

TEST(Parse, RootsAndComponents) {
  using V = std::vector<std::string>;
  // The drive letter keeps its case, and empty components vanish: a//b/ gives just a and b.
  EXPECT_EQ(*parse("", true), (Parsed{root::Relative{}, {}}));
  EXPECT_EQ(*parse("a//b/", true), (Parsed{root::Relative{}, V{"a", "b"}}));
  EXPECT_EQ(*parse("/a", true), (Parsed{root::Rooted{}, V{"a"}}));
  EXPECT_EQ(*parse("c:a", true), (Parsed{root::DriveRelative{'c'}, V{"a"}}));
  EXPECT_EQ(*parse("C:/a", true), (Parsed{root::Drive{'C'}, V{"a"}}));
  EXPECT_EQ(*parse(R"(\\?\c:\a\)", true), (Parsed{root::VerbatimDrive{'c'}, V{"a"}}));
  EXPECT_EQ(*parse("//s/p/a", true), (Parsed{root::Share{"s", "p", false}, V{"a"}}));
  EXPECT_EQ(*parse(R"(\\?\unc\s\p\a)", true), (Parsed{root::Share{"s", "p", true}, V{"a"}}));
  // The second argument switches the device-name check: with true "con" is refused, with false it
  // comes back as an ordinary component.
  EXPECT_EQ(parse(R"(\\s\p\con)", true).error(), Refused::Device);
  EXPECT_EQ(*parse(R"(\\s\p\con)", false), (Parsed{root::Share{"s", "p", false}, V{"con"}}));
  EXPECT_EQ(folder(V{"a", "b"}), V{"a"});
  EXPECT_EQ(folder(V{}), V{});
}

}  // namespace

namespace {

// Every short link over the characters that carry meaning in paths: whatever
// resolve accepts is a clean path (no forward slash, no "." or ".." left in an
// absolute result, never above its root), and nothing crashes.
TEST(Resolve, ShortLinksGiveCleanPathsOrRefusals) {
  // Nine characters in lengths 0 to 5 give 66430 links, tried with three bases each, so 199290
  // pairs. One more level of depth would multiply the work by about nine.
  const std::string alphabet = "a\\/.:?C %";
  const std::optional<WinPath> bases[] = {std::nullopt, WinPath(R"(C:\d\e.pdf)"), WinPath(R"(\\s\p\e.pdf)")};
  std::string link;
  std::size_t accepted = 0;
  // The lambda gets itself as an argument because it can't name itself in its own body, and it
  // returns void because the ASSERT macros need that. A failed ASSERT leaves just the current
  // call; its caller goes on and still restores link with pop_back.
  auto visit = [&](auto&& self, std::size_t depth) -> void {
    for (const auto& base : bases) {
      const auto r = resolve(link, base);
      const auto a = resolve_absolute(link, base);
      // Whatever resolve_absolute() accepts, resolve() must accept too. This also makes a.error()
      // below valid: once r is a refusal, a is known to hold one as well.
      ASSERT_EQ(r.has_value() || !a.has_value(), true) << link;
      if (!r) {
        EXPECT_EQ(a.error(), r.error()) << link;
        continue;
      }
      ++accepted;
      const std::string& text = r->text();
      EXPECT_EQ(text.find('/'), std::string::npos) << link << " -> " << text;
      if (a) {
        EXPECT_EQ(a->text(), text);
        EXPECT_TRUE(a->is_absolute()) << link << " -> " << text;
        const auto parsed = parse(text, false);
        ASSERT_TRUE(parsed.has_value()) << text;
        for (const auto& c : parsed->comps) {
          EXPECT_TRUE(c != "." && c != "..") << link << " -> " << text;
        }
      }
    }
    if (depth == 5) return;
    for (const char c : alphabet) {
      link.push_back(c);
      self(self, depth + 1);
      link.pop_back();
    }
  };
  visit(visit, 0);
  // Counts pairs of link and base. Without this floor, a resolver that refused everything would
  // pass the loop.
  EXPECT_GT(accepted, 1000u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
