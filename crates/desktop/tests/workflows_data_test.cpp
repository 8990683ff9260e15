// Comment and form data dialogs, the office export's pieces, the summary's
// order and the redaction word list loaded from a file.

#include <gtest/gtest.h>

#include <algorithm>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/dialogs/summarize_comments.hpp"
#include "quarn_desktop/workflows/data_files.hpp"
#include "quarn_desktop/workflows/office_export.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace wf = quarn_desktop::files;
namespace df = quarn_desktop::workflows::data_files;
namespace eu = quarn_desktop::workflows::export_ui;
using quarn_xfdf::Format;

// Only the last extension counts, in either case of letters. Everything else falls back to XFDF:
// no extension, an unknown one such as .json, and a name like .fdf, which is a stem without an
// extension.
TEST(WorkflowData, TheChosenNamesExtensionPicksTheFormat) {
  const std::pair<const char*, Format> cases[] = {
      {"/d/data.TXT", Format::Text}, {"/d/data.Tsv", Format::Text}, {"/d/data.fdf", Format::Fdf},
      {"/d/data.csv", Format::Csv},  {"/d/data.xdp", Format::Xdp},  {"/d/data.xml", Format::Xml},
      {"/d/data", Format::Xfdf},     {"/d/data.json", Format::Xfdf}, {"/d/.fdf", Format::Xfdf},
      {"/d/a.fdf.xfdf", Format::Xfdf},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(df::data_format_for(path), format) << path;
}

TEST(WorkflowData, ExportDialogsProposeTheBaseNameAndTheirFilters) {
  struct Case {
    const char* name;
    bool comments;
    bool xfa;
    const char* proposed;
    std::vector<std::string> filters;
  };
  // Repeated .pdf endings are all taken off, in lower or upper case, but the mixed .Pdf stays part
  // of the name. An XFA form puts XML first for its fields, while the comment export ignores the
  // XFA flag.
  const Case cases[] = {
      {"Form.pdf.pdf", false, false, "Form.xfdf", {"XFDF", "FDF", "XML", "CSV", "Text"}},
      {"Form.PDF", true, false, "Form.xfdf", {"XFDF", "FDF"}},
      {"Form.Pdf", false, false, "Form.Pdf.xfdf", {"XFDF", "FDF", "XML", "CSV", "Text"}},
      {"Tax.pdf", false, true, "Tax.xml", {"XML", "XDP", "XFDF", "FDF", "CSV", "Text"}},
      {"Tax.pdf", true, true, "Tax.xfdf", {"XFDF", "FDF"}},
  };
  for (const Case& c : cases) {
    const auto dialog = df::export_data_picker(c.name, c.comments, c.xfa);
    EXPECT_EQ(dialog.file_name, c.proposed) << c.name;
    EXPECT_EQ(dialog.title, c.comments ? "Export comments" : "Export form data");
    std::vector<std::string> names;
    for (const auto& f : dialog.filters) names.push_back(f.name);
    // The order matters as much as the content: in each row the first filter is the format of the
    // proposed name.
    EXPECT_EQ(names, c.filters) << c.name << (c.comments ? " comments" : " fields");
  }
  // Comments can also be imported out of a PDF, so only this list has the pdf extension.
  EXPECT_EQ(df::import_data_picker(true).filters.at(0).extensions,
            (std::vector<std::string>{"xfdf", "fdf", "pdf", "xml", "xdp", "csv", "txt"}));
  EXPECT_EQ(df::import_data_picker(false).filters.at(0).extensions,
            (std::vector<std::string>{"xfdf", "fdf", "xml", "xdp", "csv", "txt"}));
}

TEST(WorkflowData, OfficeDraftsTakeRangesLabelsAndLayers) {
  quarn_testkit::PdfBuilder b;
  // Added first because the catalog entry below needs the group's object number.
  const auto ocg = b.add("<< /Type /OCG /Name (Notes) >>");
  for (int i = 0; i < 5; ++i) b.add_page("");
  // The first four pages are labelled with plain numbers; from index 4 on the label is the prefix
  // App with no number. Listing the group under /OFF makes the layer start hidden.
  b.add_catalog_entry("/PageLabels << /Nums [0 << /S /D >> 4 << /P (App) >> ] >> /OCProperties << /OCGs [" +
                      std::to_string(ocg) + " 0 R] /D << /OFF [" + std::to_string(ocg) + " 0 R] >> >>");
  TempDir dir;
  auto app = started(dir);
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  auto id = app->docs.session.open_new("Minutes.PDF", bytes);
  ASSERT_TRUE(id.has_value());
  const auto& doc = *app->docs.session.get(*id);

  auto draft = eu::office_draft(*id, doc, eu::OfficeFormat::Odt);
  ASSERT_EQ(draft.layers.size(), 1u);
  EXPECT_FALSE(draft.layers[0].shown) << "a layer off in the view starts off";
  // The layer that starts off is passed on as one to hide, with no change to the draft.
  EXPECT_EQ(eu::office_options(draft, {}).hide_layers.size(), 1u);
  EXPECT_EQ(eu::office_extension(draft.format), "odt");
  EXPECT_EQ(eu::office_filter_name(draft.format), "ODT");

  // Typed pages count from one and the result from zero, so "2-3, 5" gives 1, 2 and 4. "App" is
  // found as a label and gives index 4, the same page that 5 reaches by its number.
  const std::pair<const char*, std::vector<std::size_t>> ranges[] = {{"2-3, 5", {1, 2, 4}}, {"App", {4}}};
  draft.all_pages = false;
  for (const auto& [text, pages] : ranges) {
    draft.pages = text;
    auto chosen = eu::office_pages(draft, doc);
    ASSERT_TRUE(chosen.has_value()) << text;
    EXPECT_EQ(*chosen, pages) << text;
  }
  // The document has five pages, so 9 must come back as an error with a text, not as an empty
  // list.
  draft.pages = "9";
  auto refused = eu::office_pages(draft, doc);
  ASSERT_FALSE(refused.has_value());
  EXPECT_FALSE(refused.error().empty());
  draft.all_pages = true;  // the text stays, and is not read
  EXPECT_EQ(eu::office_pages(draft, doc)->size(), 5u);
  EXPECT_EQ(eu::office_heading(eu::OfficeFormat::Markdown), "Export");
  EXPECT_EQ(eu::office_heading(eu::OfficeFormat::HtmlSimple), "Export to HTML");
  app->shutdown();
}

TEST(WorkflowData, SummaryOrderOutsideTheListIsByPage) {
  using quarn_engine::comments::SummarySort;
  EXPECT_EQ(quarn_desktop::dialogs::summary_sort_of(1), SummarySort::Author);
  EXPECT_EQ(quarn_desktop::dialogs::summary_sort_of(3), SummarySort::Type);
  // 4 is no place in the list of orders, and gives Page instead of failing.
  EXPECT_EQ(quarn_desktop::dialogs::summary_sort_of(4), SummarySort::Page);
}

TEST(WorkflowData, AWordListFillsTheRedactionSearch) {
  TempDir dir;
  auto app = started(dir);
  using quarn_desktop::tools::redact_ui::SearchMode;
  auto utf8 = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // The same list as UTF-16 with its byte-order mark.
  auto utf16 = [](std::string_view s) {
    // Little-endian order: each character is followed by a zero byte, which is right only for the
    // plain ASCII used here.
    std::vector<std::uint8_t> out{0xFF, 0xFE};
    for (unsigned char c : s) out.insert(out.end(), {c, 0});
    return out;
  };
  // The blank line goes, the spaces around beta are trimmed and the second alpha is dropped. Alpha
  // stays, because duplicates are compared with their case.
  const std::string list = "alpha\n\n  beta \nalpha\nAlpha\n";
  for (const auto& bytes : {utf8(list), utf16(list)}) {
    // Mode and words are set back for each encoding, so the second round cannot pass on what the
    // first one left.
    app->parts().redaction().search_draft.mode = SearchMode::Patterns;
    app->parts().redaction().search_draft.words = "old";
    app->parts().redaction().load_word_list({"words.txt", bytes});
    EXPECT_EQ(app->parts().redaction().search_draft.words, "alpha\nbeta\nAlpha");
    EXPECT_EQ(app->parts().redaction().search_draft.mode, SearchMode::Multiple);
  }
  // At most a thousand phrases, and a file over 1 MiB is refused whole.
  std::string many;
  for (int i = 0; i < 1005; ++i) many += "w" + std::to_string(i) + "\n";
  app->parts().redaction().load_word_list({"many.txt", utf8(many)});
  // The phrases are joined by newlines without one at the end, so 1000 phrases hold 999 of them;
  // the other 5 of the 1005 lines are cut off.
  EXPECT_EQ(std::count(app->parts().redaction().search_draft.words.begin(), app->parts().redaction().search_draft.words.end(), '\n'), 999);
  app->parts().redaction().load_word_list({"big.txt", std::vector<std::uint8_t>(wf::kWordListLimit + 1, 'a')});
  EXPECT_EQ(app->docs.notices.toast ? app->docs.notices.toast->text : "",
            "big.txt is too large for a word list (at most 1 MB).");
  // The count is still that of the earlier list: a refused file leaves the words in the draft as
  // they were.
  EXPECT_EQ(std::count(app->parts().redaction().search_draft.words.begin(), app->parts().redaction().search_draft.words.end(), '\n'), 999);
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
