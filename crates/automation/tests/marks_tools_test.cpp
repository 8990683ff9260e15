/*
 * Drives the watermark, background, header/footer, backdrop and removal tools by name against a
 * small two-page PDF, and checks the replies, the undo labels and the refusal texts. Changes to
 * the pages are judged from the document's current bytes: they are parsed again to list content
 * items by tag, or two results are compared byte for byte. Tool arguments number pages from 1,
 * while the tag helper takes an index from 0. Steps within a test build on one another, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class MarksTools : public quarn_automation_test::ToolFixture {
 protected:
  // The two pages differ on purpose. The first paints a white rectangle over its whole 612 by 792
  // area before its text, which gives the backdrop checks something to report; the second has text
  // only. The file is opened here, so each test can address it as document 1.
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("1 g 0 0 612 792 re f BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
    b.add_page("BT /F1 24 Tf 20 100 Td (Second page) Tj ET");
    write("in.pdf", b.build());
    quarn_testkit::PdfBuilder other;
    other.add_page("0 0 1 rg 0 0 100 50 re f", 200, 100);
    write("logo.pdf", other.build());
    EXPECT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  // The tags of the page's content items; "-" for the page's own.
  std::vector<std::string> tags(std::size_t page) {
    const auto* d = a.session.get(a.doc({{"doc", 1}}).value()->id());
    // Parsing the current bytes again means a mark counts only once it is in the document as it
    // would be written out, not merely in the editor's state.
    auto doc = quarn_cos::document::Document::open(d->current_bytes()).value();
    std::vector<std::string> out;
    auto list = quarn_edit::place::contents(doc, quarn_model::pages(doc)[page].id);
    for (const auto& item : *list) out.push_back(quarn_edit::place::stream_tag(doc, item).value_or("-"));
    return out;
  }
};

// A document read without its objects can't say which pages have a
// backdrop: the tool answers the engine's refusal, never "no backdrops".
TEST_F(MarksTools, BackdropsOfAReadOnlyDocumentAreRefused) {
  auto* d = a.session.get_mut(a.session.documents.front().id());
  // Dropping the editor and giving a reason puts an already open document into the read-only
  // state; the reason reappears after the colon in the refusal.
  TestHook::editor(*d).reset();
  TestHook::read_only_reason(*d) = "it is damaged";
  EXPECT_EQ(refused("doc_backdrops", {{"doc", 1}}), "this document can't be edited: it is damaged");
  // Naming a page makes no difference: the refusal is the same as for the whole document.
  EXPECT_EQ(refused("doc_backdrops", {{"doc", 1}, {"pages", {2}}}),
            "this document can't be edited: it is damaged");
}

// One document goes through adding, updating and removing, each step starting from the marks the
// previous one left.
TEST_F(MarksTools, MarksAreAddedUpdatedAndRemoved) {
  Json out = value("doc_watermark", {{"doc", 1}, {"text", "DRAFT"}, {"pages", {2}}});
  EXPECT_EQ(out["dirty"], true);
  EXPECT_EQ(out["undo"], "Add watermark");
  EXPECT_EQ(tags(0), std::vector<std::string>{"-"});
  // The page's own content changes the graphics state, so it is wrapped.
  const std::vector<std::string> marked{"Wrap", "-", "Wrap", "Watermark"};
  EXPECT_EQ(tags(1), marked);
  // With no "pages" given, both pages are marked. Page 2 already has the text watermark, and
  // "replace" swaps it for the logo: its list stays at four items instead of gaining a second
  // "Watermark". Page 1 gets its first one in the same call, yet the label says "Update".
  EXPECT_EQ(value("doc_watermark", {{"doc", 1}, {"file", "logo.pdf"}, {"replace", true}, {"scale", 1}})["undo"],
            "Update watermark");
  EXPECT_EQ(tags(0), marked);
  EXPECT_EQ(tags(1), marked);

  EXPECT_EQ(value("doc_header_footer", {{"doc", 1}, {"footer_right", "<<Bates Number#6#1##>>"},
                                        {"margins", {10, 20, 30, 40}}, {"start_number", 1}})["undo"],
            "Add header & footer");
  // No background shows yet: the first page paints its own white fill.
  EXPECT_EQ(value("doc_backdrops", {{"doc", 1}})["pages"], Json::parse(R"([{"page":1,"backdrop":"fill"}])"));
  EXPECT_EQ(value("doc_background", {{"doc", 1}, {"color", "Grey"}})["undo"], "Add background");
  EXPECT_EQ(value("doc_backdrops", {{"doc", 1}})["pages"], Json::array());
  // Content is painted in order, so the background has to be the first item to lie beneath
  // everything else on the page.
  EXPECT_EQ(tags(0).front(), "Background");

  EXPECT_EQ(value("doc_remove_marks", {{"doc", 1}, {"kind", "background"}})["undo"], "Remove background");
  // With the background gone, one entry is reported again, although both pages were asked for.
  EXPECT_EQ(value("doc_backdrops", {{"doc", 1}, {"pages", {1, 2}}})["pages"].size(), 1u);
  EXPECT_EQ(value("doc_remove_marks", {{"doc", 1}, {"kind", "watermark"}})["undo"], "Remove watermark");
  EXPECT_EQ(value("doc_remove_marks", {{"doc", 1}, {"kind", "header_footer"}})["undo"], "Remove header & footer");
  // Once all three kinds are removed the "Wrap" items are gone too, leaving only the page's own
  // content.
  EXPECT_EQ(tags(0), std::vector<std::string>{"-"});
  EXPECT_EQ(refused("doc_remove_marks", {{"doc", 1}, {"kind", "watermark"}}), "there is nothing to remove");
}

TEST_F(MarksTools, ArgumentsAreCheckedBeforeAnythingChanges) {
  // Each entry pairs the expected refusal with a call whose tool name sits among its arguments.
  // The other arguments are there to reach the intended check: the numeric colour comes with a
  // text, or the missing text would be reported instead.
  const std::pair<const char*, Json> cases[] = {
      {"missing argument text", {{"tool", "doc_watermark"}}},
      {"color must be a string", {{"tool", "doc_watermark"}, {"text", "x"}, {"color", 7}}},
      {"\"teal\" is not a colour (use #RRGGBB or a name)",
       {{"tool", "doc_background"}, {"color", "teal"}}},
      {"font must be \"Helvetica\", \"Times\" or \"Courier\", not \"helvetica\"",
       {{"tool", "doc_header_footer"}, {"footer_left", "x"}, {"font", "helvetica"}}},
      {"margins must be 4 numbers", {{"tool", "doc_header_footer"}, {"footer_left", "x"}, {"margins", {10, 20, 30}}}},
      {"header_left must be a string", {{"tool", "doc_header_footer"}, {"header_left", 3}}},
      {"unknown kind \"headers\"", {{"tool", "doc_remove_marks"}, {"kind", "headers"}}},
      {"pages must list at least one page", {{"tool", "doc_backdrops"}, {"pages", Json::array()}}},
      {"page 3 is out of range: the document has 2 pages", {{"tool", "doc_watermark"}, {"text", "x"}, {"pages", {3}}}},
      {"type the header or footer text first", {{"tool", "doc_header_footer"}, {"margins", "10"}}},
  };
  for (const auto& [message, call] : cases) {
    // The table is const, so a copy is edited: the tool name is read first, then erased so that it
    // isn't passed on as an argument.
    Json args = call;
    const std::string tool = args["tool"];
    args.erase("tool");
    args["doc"] = 1;
    EXPECT_EQ(refused(tool.c_str(), args), message);
  }
  EXPECT_EQ(tags(0), std::vector<std::string>{"-"});
  EXPECT_EQ(value("doc_header_footer", {{"doc", 1}, {"footer_left", "x"}, {"color", "#808080"}})["undo"],
            "Add header & footer");
}

// The scale is a share of the page, clamped to 0.01–1; opacity, font size
// and text go to the engine as given. A clamped value marks the page as the
// bound itself does.
TEST_F(MarksTools, ScaleIsClampedAndTheRestPassedAsGiven) {
  // Every run opens in.pdf anew under its own id, so both sides of a comparison start from the
  // same content and document 1 stays unmarked.
  const auto marked = [&](const char* tool, Json args) {
    const int doc = open_doc("in.pdf");
    args["doc"] = doc;
    auto out = a.call(tool, args);
    EXPECT_TRUE(out) << tool << " " << args.dump() << ": " << (out ? "" : out.error().message());
    const auto& bytes = *a.session.get(quarn_engine::doc_state::DocId{static_cast<std::uint64_t>(doc)})->current_bytes();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(marked("doc_watermark", {{"text", "DRAFT"}, {"scale", 5}}),
            marked("doc_watermark", {{"text", "DRAFT"}, {"scale", 1}}));
  // A scale of 0 is accepted and raised to 0.01, not refused.
  EXPECT_EQ(marked("doc_watermark", {{"text", "DRAFT"}, {"scale", 0}}),
            marked("doc_watermark", {{"text", "DRAFT"}, {"scale", 0.01}}));
  EXPECT_EQ(marked("doc_background", {{"color", "red"}, {"scale", 5}}),
            marked("doc_background", {{"color", "red"}, {"scale", 1}}));
  EXPECT_EQ(marked("doc_background", {{"file", "logo.pdf"}, {"scale", -2}}),
            marked("doc_background", {{"file", "logo.pdf"}, {"scale", 0.01}}));
  // The engine's answer, never the catalogue's bound.
  EXPECT_EQ(value("doc_watermark", {{"doc", 1}, {"text", "X"}, {"opacity", 2}})["undo"], "Add watermark");
  // The previous call already left a watermark, but without "replace" this one is labelled "Add"
  // again. A font size of 0 passes here, while the header and footer tool refuses it below.
  EXPECT_EQ(value("doc_watermark", {{"doc", 1}, {"text", "X"}, {"font_size", 0}})["undo"], "Add watermark");
  EXPECT_EQ(value("doc_background", {{"doc", 1}, {"opacity", 2}})["undo"], "Add background");
  EXPECT_EQ(refused("doc_header_footer", {{"doc", 1}, {"footer_left", "x"}, {"font_size", 0}}),
            "invalid font size or margins");
  EXPECT_EQ(refused("doc_watermark", {{"doc", 1}, {"text", ""}}), "type the watermark text first");
  // "pages" and "replace" are checked and the marks go from every page.
  EXPECT_EQ(value("doc_remove_marks", {{"doc", 1}, {"kind", "watermark"}, {"pages", {2}}, {"replace", true}})["undo"],
            "Remove watermark");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
