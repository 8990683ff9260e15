/*
 * Checks the link tools end to end: a small PDF is built in memory, written to disk and opened as
 * document 1, then links are listed, added, edited, found in text, removed, undone and saved.
 * Results are read at three levels: the tool's reply, the engine's own link list, and the PDF
 * objects or saved bytes, because the listing leaves out details such as width and highlight. Tool
 * arguments count pages and annotations from 1, with non-link annotations counted too, while the
 * engine's list holds links alone and counts from 0. Each test opens its file first, since the
 * helpers assume document 1.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// The value() and refused() here hide the base fixture's versions and add doc 1 to the arguments,
// so tests name only what matters. The arguments are taken by value, so the caller's object, which
// the refusal table prints on failure, stays without it.
class LinkTools : public quarn_automation_test::ToolFixture {
 protected:
  void open(const std::vector<std::uint8_t>& bytes) {
    write("in.pdf", bytes);
    ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  Json value(const char* tool, Json args) {
    args["doc"] = 1;
    return ToolFixture::value(tool, args);
  }
  std::string refused(const char* tool, Json args) {
    args["doc"] = 1;
    return ToolFixture::refused(tool, args);
  }
  Json listed() { return value("link_list", Json::object())["links"]; }
};

// Two pages; the first says where to read more and holds a note.
std::vector<std::uint8_t> text_pages() {
  // The text puts a blank after example.com/a, which is where a found address must end. The note
  // is the page's first annotation, so the first link added there gets index 2.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [500 700 520 720] >>");
  b.add_page("BT /F1 12 Tf 72 700 Td (see https://example.com/a b) Tj ET", 612, 792,
             "/Annots [" + std::to_string(note) + " 0 R]");
  b.add_page("BT /F1 12 Tf 72 700 Td (Second page) Tj ET");
  return b.build();
}

// Found addresses become links, links are added, changed and removed, each
// call is one undo step, and the saved file is sound.
TEST_F(LinkTools, AddressesAndLinksFromStartToSave) {
  open(text_pages());
  // The note on page 1 is an annotation but no link, so it isn't counted.
  EXPECT_EQ(value("link_list", Json::object()), (Json{{"count", 0}, {"links", Json::array()}}));

  Json made = value("links_from_urls", Json::object());
  EXPECT_EQ(made["created"], (Json{"https://example.com/a"}));
  EXPECT_EQ(made["undo"], "Create link");
  Json links = listed();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0]["url"], "https://example.com/a");
  EXPECT_EQ(links[0]["index"], 2);
  EXPECT_EQ(links[0]["visible"], false);
  // The address now has a link over it, so a second search finds nothing left and is refused
  // rather than doubling the link.
  EXPECT_EQ(refused("links_from_urls", Json::object()), "no unlinked web addresses were found in the text");

  // The corners are given in mixed order and come back lower left first: 300, 100, 100, 50 is
  // listed as 100, 50, 300, 100. The width of 7 is cut to 3, and "inset" is the tool's word for
  // the engine's Push.
  EXPECT_EQ(value("link_add", {{"page", 2},
                               {"rect", {300, 100, 100, 50}},
                               {"to_page", 1},
                               {"visible", true},
                               {"width", 7},
                               {"highlight", "inset"}})["undo"],
            "Add link");
  links = listed();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[1], (Json{{"page", 2},
                            {"index", 1},
                            {"rect", {100, 50, 300, 100}},
                            {"visible", true},
                            {"to_page", 1},
                            {"destination", {{"fit", "Fit"}}}}));
  // Width and highlight aren't in the listing, so they are read from the engine. at(1) is the
  // second link of the document, not annotation 1 of a page.
  const auto* doc = a.doc({{"doc", 1}}).value();
  EXPECT_EQ(doc->links().at(1).width, 3);
  EXPECT_EQ(doc->links().at(1).highlight, quarn_annot::links::LinkHighlight::Push);

  // Only the colour changes; rectangle, target and the rest stay.
  value("link_edit", {{"page", 2}, {"index", 1}, {"color", "#FF0000"}});
  const auto& edited = a.doc({{"doc", 1}}).value()->links().at(1);
  EXPECT_EQ(edited.colour, (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(edited.width, 3);
  EXPECT_TRUE(edited.visible);
  EXPECT_EQ(listed()[1]["rect"], (Json{100, 50, 300, 100}));
  value("link_edit", {{"page", 2}, {"index", 1}, {"url", "https://example.org"}, {"rect", {0, 0, 50, 50}}});
  EXPECT_EQ(listed()[1]["url"], "https://example.org");
  EXPECT_EQ(listed()[1]["rect"], (Json{0, 0, 50, 50}));

  EXPECT_EQ(value("link_delete", {{"page", 1}, {"index", 2}})["undo"], "Delete link");
  EXPECT_EQ(listed().size(), 1u);
  Json removed = value("links_remove", Json::object());
  EXPECT_EQ(removed["removed"], 1);
  EXPECT_EQ(listed().size(), 0u);
  EXPECT_EQ(refused("links_remove", Json::object()), "there are no links to remove");
  EXPECT_EQ(value("edit_undo", Json::object())["undone"], "Remove all links");
  EXPECT_EQ(value("edit_undo", Json::object())["undone"], "Delete link");
  // Undo runs newest first: the first brings back the one link taken by links_remove, the second
  // the one deleted by itself, which makes two.
  EXPECT_EQ(listed().size(), 2u);

  ASSERT_TRUE(value("doc_save", {{"path", "out.pdf"}}).is_object());
  // qpdf is an outside checker that may not be installed; when the shell can't find it the check
  // is passed over and the test rests on the other results.
  if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("qpdf --check '" + (dir / "out.pdf").string() + "' >/dev/null 2>&1").c_str()), 0);
  }
}

TEST_F(LinkTools, ArgumentRefusals) {
  open(text_pages());
  value("link_add", {{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "https://a.example"}});
  // Each row pairs arguments with the exact message. The row with both url and to_page 3 shows an
  // order: page 3 doesn't exist in this two-page file, yet the clash is reported first. A width
  // given as text and 1.5 for a page are refused, not converted.
  const std::vector<std::pair<Json, std::string>> adds = {
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"to_page", 3}}, "to_page must be 1\u20132"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"to_page", 3}, {"url", "u"}},
       "pass url or to_page, not both"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}}, "pass url or to_page"},
      {{{"page", 1}, {"rect", {10, 10, 100}}, {"url", "u"}}, "rect must be 4 numbers"},
      {{{"page", 1}, {"rect", "10 10 60 30"}, {"url", "u"}}, "rect must be 4 numbers"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", 5}}, "url must be a string"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"to_page", 1.5}}, "to_page must be an integer"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "u"}, {"visible", 1}},
       "visible must be true or false"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "u"}, {"color", 1}}, "color must be a string"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "u"}, {"width", "2"}}, "width must be a number"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "u"}, {"highlight", "Invert"}},
       "unknown highlight \"Invert\""},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "u"}, {"highlight", true}},
       "highlight must be a string"},
      // Refused by the engine while applying.
      {{{"page", 1}, {"rect", {10, 10, 11, 30}}, {"url", "u"}}, "the link area is too small or too large"},
      {{{"page", 1}, {"rect", {10, 10, 60, 30}}, {"url", "  "}}, "type the web address first"},
  };
  for (const auto& [args, message] : adds) EXPECT_EQ(refused("link_add", args), message) << args.dump();
  // The new link sits after the note, so it is link 2 of page 1.
  EXPECT_EQ(refused("link_edit", {{"page", 1}, {"index", 1}}), "page 1 has no link 1 (see link_list)");
  EXPECT_EQ(refused("link_delete", {{"page", 1}, {"index", 0}}), "page 1 has no link 0 (see link_list)");
  // An empty list is an error and not a way to say the whole document, which is asked for by
  // leaving pages out.
  EXPECT_EQ(refused("links_remove", {{"pages", Json::array()}}), "pages must list at least one page");
  EXPECT_EQ(refused("links_remove", {{"pages", {2}}}), "there are no links to remove");
  EXPECT_EQ(value("links_remove", {{"pages", {1, 1}}})["removed"], 1);
  // Nothing but refusals and one removal reached the history.
  EXPECT_EQ(value("edit_undo", Json::object())["undone"], "Remove all links");
  EXPECT_EQ(value("edit_undo", Json::object())["undone"], "Add link");
}

// A click on a link runs what its address names: only web and mail
// addresses, relative ones and #names are written; links the file already
// has are listed whatever they hold.
TEST_F(LinkTools, OnlySafeAddressesBecomeLinks) {
  open(text_pages());
  const Json rect = {10, 10, 60, 30};
  // The first text is the url passed in, the second the reason expected. Schemes are matched
  // whatever their case and named in lower case in the reason.
  const std::pair<const char*, const char*> refusals[] = {
      {"javascript:app.alert(1)", "it is a “javascript:” address"},
      {"JavaScript:app.alert(1)", "it is a “javascript:” address"},
      {"file:///etc/passwd", "it is a “file:” address"},
      {"data:text/html,x", "it is a “data:” address"},
      {"https://", "the address isn't a complete web or email address"},
      {"page​2.html", "the address contains hidden or invisible characters"},
      // The link holds the address without its surrounding blanks: what
      // it would hold is what is vetted.
      {" javascript:alert(1)", "it is a “javascript:” address"},
      {"\u00a0\tJavaScript:alert(1) ", "it is a “javascript:” address"},
      {"\n file:///etc/passwd", "it is a “file:” address"},
  };
  for (const auto& [url, why] : refusals) {
    EXPECT_EQ(refused("link_add", {{"page", 1}, {"rect", rect}, {"url", url}}),
              fmt::format("url {} is refused: {}; a link may go to an http, https or mailto address, a relative "
                          "address or a #name",
                          quarn_automation::quote_name(url), why))
        << url;
  }
  for (const char* url : {"https://example.org/x", "mailto:someone@example.org", "other.html", "#part2",
                          "../up/doc.pdf"})
    value("link_add", {{"page", 1}, {"rect", rect}, {"url", url}});
  ASSERT_EQ(listed().size(), 5u);
  // An edit to an unsafe address is refused too and leaves the link as it was.
  EXPECT_NE(refused("link_edit", {{"page", 1}, {"index", 2}, {"url", "javascript:void(0)"}}), "");
  EXPECT_EQ(refused("link_edit", {{"page", 1}, {"index", 2}, {"url", " javascript:void(0)"}}),
            fmt::format("url {} is refused: it is a “javascript:” address; a link may go to an http, https or "
                        "mailto address, a relative address or a #name",
                        quarn_automation::quote_name(" javascript:void(0)")));
  EXPECT_EQ(listed()[0]["url"], "https://example.org/x");
  // A safe address keeps its blanks out of the file too.
  value("link_edit", {{"page", 1}, {"index", 2}, {"url", "  https://example.org/y "}});
  EXPECT_EQ(listed()[0]["url"], "https://example.org/y");
  value("doc_save", {{"path", "out.pdf"}});
  std::ifstream saved(dir / "out.pdf", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // A file that failed to open or save would give empty bytes, and both searches below would then
  // pass without proving anything.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find("javascript"), std::string::npos);
  EXPECT_EQ(bytes.find("file:"), std::string::npos);
}

// An edit that leaves the look as it was leaves the file's border entries
// alone; a changed look rewrites them, a dashed border with the plain
// pattern. An edit without a rectangle keeps the stored /Rect, corners in
// their stored order. Removing the links of a page named twice counts each link once.
TEST_F(LinkTools, TheLookIsRewrittenOnlyWhenItChanges) {
  quarn_testkit::PdfBuilder b;
  std::vector<std::uint32_t> annots;
  std::string list;
  // The page needs the annotations' object numbers before their contents exist, so the numbers are
  // reserved first and filled in by set() afterwards.
  for (int i = 0; i < 3; ++i) {
    annots.push_back(b.reserve());
    list += std::to_string(annots.back()) + " 0 R ";
  }
  b.add_page("", 612, 792, "/Annots [" + list + "]");
  b.add_page("");
  const std::string link = "/Type /Annot /Subtype /Link /A << /S /URI /URI (https://a.example) >> ";
  // The first link is the odd one: corners stored upper right first, red already, outline
  // highlight, and dashes of 3 on and 2 off.
  b.set(annots[0], "<< " + link + "/Rect [90 40 10 10] /C [1 0 0] /H /O /BS << /W 2 /S /D /D [3 2] >> >>");
  b.set(annots[1], "<< " + link + "/Rect [10 10 90 40] >>");
  b.set(annots[2], "<< " + link + "/Rect [10 10 90 40] >>");
  open(b.build());
  // Each call parses the current bytes anew, so it sees what the last edit really wrote and not
  // the engine's reading of it. A missing entry gives "none".
  auto stored_entry = [&](const char* key) {
    const auto* d = a.doc({{"doc", 1}}).value();
    auto cos = quarn_cos::document::Document::open(d->current_bytes()).value();
    const auto* annotation = cos.get({annots[0], 0})->dict_or_stream_dict();
    if (!annotation || !annotation->get(key)) return std::string("none");
    return quarn_testkit::compact_text(*cos.resolve(*annotation->get(key)));
  };
  auto border = [&] { return stored_entry("BS"); };
  const std::string stored = border();
  ASSERT_NE(stored.find("[3 2]"), std::string::npos) << stored;

  // #FF0000 is the colour already stored as /C [1 0 0], so the look doesn't change and /BS keeps
  // its [3 2].
  EXPECT_EQ(value("link_edit", {{"page", 1}, {"index", 1}, {"color", "#FF0000"}})["undo"], "Change link properties");
  EXPECT_EQ(border(), stored);
  value("link_edit", {{"page", 1}, {"index", 1}, {"color", "#0000FF"}});
  EXPECT_EQ(border(), "<</W 2/S/D/D[3]>>") << "a new colour keeps the width and writes the plain dashes";
  EXPECT_EQ(stored_entry("Rect"), "[90 40 10 10]");
  const auto& edited = a.doc({{"doc", 1}}).value()->links().at(0);
  EXPECT_EQ(edited.colour, (std::array<double, 3>{0, 0, 1}));
  EXPECT_TRUE(edited.dashed);
  EXPECT_TRUE(edited.visible);
  EXPECT_EQ(edited.width, 2);
  EXPECT_EQ(edited.highlight, quarn_annot::links::LinkHighlight::Outline);

  // A width below the least is raised to it, never refused.
  value("link_add", {{"page", 2}, {"rect", {10, 10, 60, 30}}, {"url", "https://b.example"}, {"visible", true},
                     {"width", 0}});
  // Page 1 holds three links, so the one added to page 2 is at position 3. Its width of 0 became
  // 1.
  EXPECT_EQ(a.doc({{"doc", 1}}).value()->links().at(3).width, 1);
  EXPECT_EQ(value("links_remove", {{"pages", {1, 1}}})["removed"], 3);
  EXPECT_EQ(listed().size(), 1u);
}

// Only the border style makes a link dashed: one whose dashes are stored
// the older way, in /Border, is listed solid, and a new colour writes it so.
TEST_F(LinkTools, AnOlderDashedBorderIsNotDashed) {
  quarn_testkit::PdfBuilder b;
  const auto link = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(link) + " 0 R]");
  // /Border holds two corner radii, the width 2 and a dash array of 4 on, 2 off; there is no /BS.
  b.set(link, "<< /Type /Annot /Subtype /Link /Rect [10 10 90 40] /Border [0 0 2 [4 2]] "
              "/A << /S /URI /URI (https://a.example) >> >>");
  open(b.build());
  ASSERT_FALSE(a.doc({{"doc", 1}}).value()->links().at(0).dashed);
  value("link_edit", {{"page", 1}, {"index", 1}, {"color", "#00FF00"}});
  const auto* d = a.doc({{"doc", 1}}).value();
  auto cos = quarn_cos::document::Document::open(d->current_bytes()).value();
  const auto* annotation = cos.get({link, 0})->dict_or_stream_dict();
  ASSERT_TRUE(annotation && annotation->get("BS"));
  // The rewrite drops /Border and writes /BS in its place, carrying over the width 2 but not the
  // dashes. /S/S is the solid style.
  EXPECT_EQ(annotation->get("Border"), nullptr);
  const std::string border = quarn_testkit::compact_text(*cos.resolve(*annotation->get("BS")));
  EXPECT_NE(border.find("/S/S"), std::string::npos) << border;
  EXPECT_EQ(border.find("/D"), std::string::npos) << border;
  const auto& edited = d->links().at(0);
  EXPECT_FALSE(edited.dashed);
  EXPECT_EQ(edited.width, 2);
  EXPECT_EQ(edited.colour, (std::array<double, 3>{0, 1, 0}));
}

// What the list says about links of every kind, read from the file.
TEST_F(LinkTools, ListingReadsEveryKindOfTarget) {
  quarn_testkit::PdfBuilder b;
  std::vector<std::uint32_t> annots;
  std::string list;
  for (int i = 0; i < 7; ++i) {
    annots.push_back(b.reserve());
    list += std::to_string(annots.back()) + " 0 R ";
  }
  b.add_page("", 612, 792, "/Rotate 90 /Annots [" + list + "]");
  auto second = b.add_page("");
  // /There names a spot on page 2; /Nowhere is never defined, so that link can be listed only by
  // its kind.
  b.add_catalog_entry("/Dests << /There [" + std::to_string(second) + " 0 R /XYZ 100 300 0] >>");
  const std::string link = "/Type /Annot /Subtype /Link /Rect [0 0 50 20] ";
  // The text note and the highlight take indexes 1 and 3, so the five links are at 2, 4, 5, 6 and
  // 7.
  b.set(annots[0], "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>");
  b.set(annots[1], "<< " + link + "/Border [0 0 0] /Dest /There >>");
  b.set(annots[2], "<< /Type /Annot /Subtype /Highlight /Rect [0 0 9 9] >>");
  b.set(annots[3], "<< " + link + "/Dest /Nowhere >>");
  b.set(annots[4], "<< " + link + "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>");
  // Along the top edge of the unturned page.
  b.set(annots[5],
        "<< /Type /Annot /Subtype /Link /Rect [0 772 612 792] /A << /S /URI /URI (https://t.example) >> >>");
  // A page given by number past the last page is still a page target.
  b.set(annots[6], "<< " + link + "/Dest [5 /Fit] >>");
  open(b.build());

  Json links = listed();
  ASSERT_EQ(links.size(), 5u);
  EXPECT_EQ(links[0]["index"], 2);
  // A border width of 0 makes the link invisible; the web link further down has no border entry
  // and counts as visible.
  EXPECT_EQ(links[0]["visible"], false);
  EXPECT_EQ(links[0]["to_page"], 2);
  EXPECT_EQ(links[0]["named"], true);
  EXPECT_EQ(links[0]["destination"]["fit"], "XYZ");
  EXPECT_EQ(links[1]["index"], 4);
  EXPECT_EQ(links[1]["other"], "named destination");
  EXPECT_FALSE(links[1].contains("to_page"));
  // The target is in another file, so the listing gives the action's type instead of a url or
  // page.
  EXPECT_EQ(links[2]["other"], "GoToR");
  EXPECT_FALSE(links[2].contains("url") || links[2].contains("to_page"));
  EXPECT_EQ(links[3]["url"], "https://t.example");
  // With the page turned by 90, the two axes trade places: the strip from y 772 to 792 becomes x
  // 772 to 792, and the old width 0 to 612 becomes the height.
  EXPECT_EQ(links[3]["rect"], (Json{772, 0, 792, 612}));
  EXPECT_EQ(links[3]["visible"], true);
  EXPECT_EQ(links[4]["index"], 7);
  // The 5 in /Dest counts from 0, so it is listed as page 6 though the file has two pages. No
  // destination is given for it.
  EXPECT_EQ(links[4]["to_page"], 6);
  EXPECT_FALSE(links[4].contains("named") || links[4].contains("destination") || links[4].contains("other"))
      << links[4].dump();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
