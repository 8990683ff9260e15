#include "quarn_audit/audit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quarn_audit/annots.hpp"
#include "quarn_audit/cover.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_audit::AuditError;
using quarn_audit::AuditFinding;
using quarn_audit::FindingKind;

const std::string kText = "BT /F1 24 Tf 72 700 Td (Secret words) Tj ET ";

std::expected<std::vector<AuditFinding>, AuditError> audit(quarn_testkit::PdfBuilder& b) {
  auto doc = quarn_testkit::open_document(b);
  return quarn_audit::audit_redactions(doc);
}

// One page showing `content`, with a gray-50% graphics state /Half, one
// without an opacity /Plain, and three forms without resources of their
// own that fill (0 0 10 10) black under the matrix [20 0 0 5 60 680]: /Box;
// /Veil, which first names the page's /Half; and /Ref, whose /Subtype is a
// reference to the name /Form.
std::expected<std::vector<AuditFinding>, AuditError> audit_content(const std::string& content,
                                                                   std::string annots = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto half = b.add("<< /Type /ExtGState /ca 0.5 >>");
  auto plain = b.add("<< /Type /ExtGState /LW 2 >>");
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [20 0 0 5 60 680]",
                           "0 g 0 0 10 10 re f");
  auto veil = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [20 0 0 5 60 680]",
                           "/Half gs 0 g 0 0 10 10 re f");
  auto kind = b.add("/Form");
  auto ref = b.add_stream(
      "/Type /XObject /Subtype " + std::to_string(kind) + " 0 R /BBox [0 0 10 10] /Matrix [20 0 0 5 60 680]",
      "0 g 0 0 10 10 re f");
  b.add_resources_entry("/ExtGState << /Half " + std::to_string(half) + " 0 R /Plain " +
                        std::to_string(plain) + " 0 R >> /XObject << /Box " + std::to_string(form) +
                        " 0 R /Veil " + std::to_string(veil) + " 0 R /Ref " + std::to_string(ref) +
                        " 0 R >>");
  b.add_page(content, 612, 792, annots);
  return audit(b);
}

struct PaintCase {
  const char* name;
  std::string content;
  std::optional<std::string> found;  // the covered text, or no finding
};

TEST(Audit, PaintedCoversCountWhenOpaqueDarkAndPaintedAfterTheText) {
  const PaintCase cases[] = {
      {"black box after the text", kText + "0 g 60 680 300 50 re f", "Secret words"},
      {"the same box before the text", "0 g 60 680 300 50 re f " + kText, std::nullopt},
      {"light gray box after black text", kText + "0.9 g 60 680 300 50 re f", std::nullopt},
      {"white box after black text", kText + "1 g 60 680 300 50 re f", std::nullopt},
      {"dark box, half opaque", kText + "/Half gs 0 g 60 680 300 50 re f", std::nullopt},
      {"a gs without ca makes the fill opaque again", kText + "/Half gs /Plain gs 0 g 60 680 300 50 re f",
       "Secret words"},
      {"a gs naming nothing makes the fill opaque again", kText + "/Half gs /Nothing gs 0 g 60 680 300 50 re f",
       "Secret words"},
      {"sc leaves the fill white", kText + "1 g /DeviceGray cs 0 sc 60 680 300 50 re f", std::nullopt},
      {"scn leaves the fill white", kText + "1 g /DeviceRGB cs 0 0 0 scn 60 680 300 50 re f", std::nullopt},
      {"cs leaves the fill white", kText + "1 g /DeviceGray cs 60 680 300 50 re f", std::nullopt},
      {"a form without resources can't use the page's graphics state", kText + "/Veil Do", "Secret words"},
      {"four-corner path", kText + "0 g 60 680 m 360 680 l 360 730 l 60 730 l h f", "Secret words"},
      {"path with a slanted corner", kText + "0 g 60 680 m 360 680 l 360 730 l 50 730 l h f", std::nullopt},
      {"box only stroked", kText + "0 G 60 680 300 50 re S", std::nullopt},
      {"box used as a clip", kText + "0 g 60 680 300 50 re W n", std::nullopt},
      {"matrix changed between re and f", kText + "0 g 60 680 300 50 re 1 0 0 1 5 5 cm f", std::nullopt},
      // A Do ends the path begun before it: the path after it is a box of
      // its own, and a clip asked for before it is dropped.
      {"a Do between two paths", kText + "0 g 0 0 10 10 re /Nothing Do 60 680 m 360 680 l 360 730 l 60 730 l h f",
       "Secret words"},
      {"a Do after a clip path", kText + "0 g 0 0 10 10 re W /Nothing Do 60 680 300 50 re f", "Secret words"},
      {"CMYK black", kText + "0 0 0 1 k 60 680 300 50 re f", "Secret words"},
      {"rg takes its last three operands", kText + "1 1 1 0 0 0 rg 60 680 300 50 re f", "Secret words"},
      {"k takes its last four operands", kText + "1 0 0 0 1 k 60 680 300 50 re f", "Secret words"},
      {"rg with too few operands leaves the fill black", kText + "0 g 1 1 rg 60 680 300 50 re f",
       "Secret words"},
      {"rg with a string operand leaves the fill black", kText + "0 g 1 1 (x) rg 60 680 300 50 re f",
       "Secret words"},
      {"rg with too few operands leaves the fill white", kText + "1 g 0 0 rg 60 680 300 50 re f",
       std::nullopt},
      {"k with too few operands leaves the fill white", kText + "1 g 1 1 1 k 60 680 300 50 re f",
       std::nullopt},
      {"a form whose Subtype is a reference", kText + "/Ref Do", "Secret words"},
      {"box in a form drawn after the text", kText + "/Box Do", "Secret words"},
      {"box in a form drawn before the text", "/Box Do " + kText, std::nullopt},
      {"box beside the text", kText + "0 g 400 680 100 50 re f", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = audit_content(c.content);
    ASSERT_TRUE(found) << c.name << ": " << found.error().message();
    if (!c.found) {
      EXPECT_TRUE(found->empty()) << c.name << ": " << (found->empty() ? "" : found->front().text);
      continue;
    }
    EXPECT_EQ(found->size(), 1u) << c.name;
    if (found->size() != 1u) continue;
    EXPECT_EQ(found->front().text, *c.found) << c.name;
    EXPECT_EQ(found->front().kind, FindingKind::CoveredText) << c.name;
    EXPECT_EQ(found->front().page, 0u) << c.name;
  }
}

// A box that an overlay or a stamp draws inside a form XObject: the word
// under it is as hidden as under a box in the page's own content.
TEST(Audit, BoxesDrawnInsideFormsAreCovers) {
  struct Case {
    const char* name;
    int depth;          // forms between the page and the box
    bool own_stream;    // the overlay is a content stream of its own
    std::string place;  // how the page draws the outermost form
    quarn_content::Rect rect;
    // The stamp's /Matrix entries; "R100" stands for a reference to 100.
    std::string matrix = {};
  };
  const Case cases[] = {
      {"stamp form placed by cm", 1, false, "q 1 0 0 1 100 690 cm /Stamp Do Q", {100, 690, 180, 720}},
      {"stamp placed by its matrix, names in it passed over", 1, false, "/Stamp Do", {100, 690, 180, 720},
       "/X 1 0 0 1 /Y 100 690 /Z"},
      {"stamp placed by its matrix, references in it resolved", 1, false, "/Stamp Do", {100, 690, 180, 720},
       "1 0 0 1 R100 690"},
      {"stamp in an overlay stream", 1, true, "q 1 0 0 1 100 690 cm /Stamp Do Q", {100, 690, 180, 720}},
      {"box two forms deep", 2, false, "q 1 0 0 1 100 690 cm /Stamp Do Q", {100, 690, 180, 720}},
      {"box two forms deep in an overlay stream", 2, true, "/Stamp Do", {0, 0, 80, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Courier");
    // The box: its own graphics state and colour, as a stamp tool writes it.
    const std::string box_resources = "/Resources << /ExtGState << /G0 << /ca 1 /CA 1 >> >> >>";
    std::string matrix = c.matrix;
    if (auto at = matrix.find("R100"); at != std::string::npos)
      matrix.replace(at, 4, std::to_string(b.add("100")) + " 0 R");
    auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 80 30] " + box_resources +
                                 (matrix.empty() ? "" : " /Matrix [" + matrix + "]"),
                             "q /G0 gs 0 0 0 rg 0 0 80 30 re f Q");
    for (int level = 1; level < c.depth; ++level)
      form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 80 30] /Resources << /XObject << /Inner " +
                              std::to_string(form) + " 0 R >> >>",
                          "q /Inner Do Q");
    b.add_resources_entry("/XObject << /Stamp " + std::to_string(form) + " 0 R >>");
    // Courier at 20 pt from x = 108: "Kjift" stands from 108 to 168.
    const std::string text = "BT /F1 20 Tf 108 700 Td (Kjift) Tj ET";
    const std::string shown = c.depth == 2 && c.own_stream ? "BT /F1 20 Tf 10 10 Td (Kjift) Tj ET" : text;
    if (c.own_stream) {
      const auto first = b.add_stream("", shown);
      const auto overlay = b.add_stream("", c.place);
      b.add_page("", 612, 792,
                 "/Contents [" + std::to_string(first) + " 0 R " + std::to_string(overlay) + " 0 R]");
    } else {
      b.add_page(shown + " " + c.place, 612, 792);
    }
    auto found = audit(b);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().text, "Kjift");
    EXPECT_EQ(found->front().kind, FindingKind::CoveredText);
    EXPECT_EQ(found->front().rect, c.rect);
  }
}

// Entries of /Contents that are no streams are passed over: a box's paint
// position counts only the content streams, and the text drawn before the
// box is still found under it.
TEST(Audit, ContentsEntriesThatAreNoStreamsAreSkipped) {
  struct Case {
    const char* name;
    std::string contents;  // T: the text's stream, B: the box's, D: a dictionary
    std::size_t stream;    // the box's content stream
  };
  const Case cases[] = {
      {"two streams", "[T B]", 1},
      {"a number between them", "[T 5 B]", 1},
      {"a dictionary and a string before them", "[D (x) T B]", 1},
      {"text and box in one stream after a dictionary", "[D B]", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    const auto box = "0 g 60 680 300 50 re f";
    const auto text = b.add_stream("", kText);
    const auto both = c.contents == "[D B]";
    const auto boxed = b.add_stream("", both ? kText + box : std::string(box));
    const auto dict = b.add("<< /Length 0 >>");
    std::string contents = c.contents;
    for (auto [mark, num] : {std::pair{'T', text}, std::pair{'B', boxed}, std::pair{'D', dict}})
      if (auto at = contents.find(mark); at != std::string::npos)
        contents.replace(at, 1, std::to_string(num) + " 0 R");
    b.add_page("", 612, 792, "/Contents " + contents);
    auto doc = quarn_testkit::open_document(b);
    const auto pages = quarn_model::pages(doc);
    ASSERT_EQ(pages.size(), 1u);
    auto covers = quarn_audit::cover::page_covers(doc, pages[0]);
    ASSERT_TRUE(covers) << covers.error().message();
    ASSERT_EQ(covers->size(), 1u);
    EXPECT_EQ(covers->front().stream, c.stream);
    auto found = quarn_audit::audit_redactions(doc);
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().text, "Secret words");
  }
}

// Text that a form draws, as when a tool wraps each page's content in a
// form to lay another page over it: the text takes the place of the page's
// Do that drew it.
TEST(Audit, TextDrawnInsideFormsIsRead) {
  const std::string text = "BT /F1 20 Tf 108 700 Td (Kjift) Tj ET";
  const std::string box = "0 g 100 690 80 30 re f";
  struct Case {
    const char* name;
    std::string page;       // the page's content, drawing /Text and /Box
    std::string text_form;  // the content of /Text
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {"text form, then a box form", "q /Text Do Q q /Box Do Q", text, "Kjift"},
      {"text form, then a box on the page", "/Text Do " + box, text, "Kjift"},
      {"a box form, then the text form", "/Box Do /Text Do", text, std::nullopt},
      // Both take the place of the one Do: neither is drawn before the other.
      {"text and then a box in one form", "/Text Do", text + " " + box, std::nullopt},
      {"text two forms deep, then the box", "/Outer Do /Box Do", text, "Kjift"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarn_testkit::PdfBuilder b;
    const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    const auto text_form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " +
                                            std::to_string(font) + " 0 R >> >>",
                                        c.text_form);
    const auto outer = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /T " +
                                        std::to_string(text_form) + " 0 R >> >>",
                                    "/T Do");
    const auto box_form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << >>", box);
    b.add_resources_entry("/XObject << /Text " + std::to_string(text_form) + " 0 R /Outer " + std::to_string(outer) +
                          " 0 R /Box " + std::to_string(box_form) + " 0 R >>");
    b.add_page(c.page, 612, 792);
    auto found = audit(b);
    ASSERT_TRUE(found) << found.error().message();
    if (!c.found) {
      EXPECT_TRUE(found->empty());
      continue;
    }
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().text, *c.found);
    EXPECT_EQ(found->front().rect, (quarn_content::Rect{100, 690, 180, 720}));
  }
}

TEST(Audit, WalkLimitsAndWhatTheyName) {
  // `levels` forms around the XObject `inner`, drawn after the text.
  auto nested = [](quarn_testkit::PdfBuilder& b, std::uint32_t inner, int levels) {
    for (int level = 0; level < levels; ++level)
      inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /X " +
                               std::to_string(inner) + " 0 R >> >>",
                           "/X Do");
    b.add_resources_entry("/XObject << /X " + std::to_string(inner) + " 0 R >>");
    b.add_page(kText + "/X Do");
    return audit(b);
  };
  // A Do one deeper than the walk follows: 32 forms around it put the
  // innermost Do at depth 32. It is refused before its name is looked up,
  // whatever the name finds; a Do without a name looks nothing up.
  enum class Inner { Form, Image, Missing, NotStream, NoSubtype, Nameless };
  for (const Inner kind : {Inner::Form, Inner::Image, Inner::Missing, Inner::NotStream, Inner::NoSubtype,
                           Inner::Nameless}) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    std::uint32_t inner = 0;
    int levels = 32;
    switch (kind) {
      case Inner::Form:
        inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
        break;
      case Inner::Image:
        inner = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceGray",
                             "A");
        break;
      case Inner::Missing:
        // The 32nd form draws a name its (empty) resources do not hold.
        inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "/Nothing Do");
        levels = 31;
        break;
      case Inner::NotStream:
        inner = b.add("42");
        break;
      case Inner::NoSubtype:
        inner = b.add_stream("/Type /XObject", "0 0 10 10 re f");
        break;
      case Inner::Nameless:
        inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "5 Do");
        levels = 31;
        break;
    }
    auto found = nested(b, inner, levels);
    const int label = static_cast<int>(kind);
    if (kind == Inner::Nameless) {
      EXPECT_TRUE(found) << found.error().message();
      continue;
    }
    ASSERT_FALSE(found) << label;
    EXPECT_EQ(found.error().kind(), AuditError::Kind::FormDepth) << label;
    EXPECT_EQ(found.error().message(), "form XObjects nest deeper than the audit follows") << label;
  }
  // 32 forms deep is followed, and the box inside the innermost is found.
  {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto found =
        nested(b, b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]", "0 g 60 680 300 50 re f"), 31);
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(found->size(), 1u);
  }
  // More form entries on a page than the walk follows: the text reader
  // leaves the last one unread, and the walk names the limit.
  for (const int draws : {50000, 50001}) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re n");
    b.add_resources_entry("/XObject << /X " + std::to_string(form) + " 0 R >>");
    std::string many = kText;
    for (int i = 0; i < draws; ++i) many += "/X Do\n";
    b.add_page(many, 612, 792);
    auto found = audit(b);
    if (draws == 50000) {
      EXPECT_TRUE(found) << found.error().message();
      continue;
    }
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), AuditError::Kind::FormCount);
    EXPECT_EQ(found.error().message(), "content walk entered more form XObjects than the audit follows");
  }
  // The 2,000,001st operator of a page, forms included.
  {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    std::string many;
    many.reserve(2000000 * 2);
    for (int i = 0; i < 1000000; ++i) many += "q\n";
    auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", many);
    b.add_resources_entry("/XObject << /X " + std::to_string(form) + " 0 R >>");
    // 1,000,000 operators in the form twice, and the two Do operators.
    b.add_page("/X Do /X Do", 612, 792);
    auto found = audit(b);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "content walk exceeded the operator bound");
  }
}

TEST(Audit, FindingCarriesTheBoxInPageSpace) {
  auto found = audit_content(kText + "q 2 0 0 2 0 0 cm 0 g 30 340 150 25 re f Q");
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().rect, (quarn_content::Rect{60, 680, 360, 730}));
  auto form = audit_content(kText + "/Box Do");
  ASSERT_TRUE(form && form->size() == 1u);
  EXPECT_EQ(form->front().rect, (quarn_content::Rect{60, 680, 260, 730}));
  // Only what is built after a Do is painted by the next f.
  auto after_do = audit_content(kText + "0 g 0 0 612 792 re /Nothing Do 60 680 m 360 680 l 360 730 l 60 730 l h f");
  ASSERT_TRUE(after_do && after_do->size() == 1u);
  EXPECT_EQ(after_do->front().rect, (quarn_content::Rect{60, 680, 360, 730}));
}

TEST(Audit, TakesOnlyTheWordsUnderTheBoxAndJoinsLines) {
  // Three strings on one line: the box covers the middle one only.
  const std::string line = "BT /F1 20 Tf 72 700 Td (Alpha) Tj 80 0 Td (Bravo) Tj 80 0 Td (Charlie) Tj ET ";
  auto middle = audit_content(line + "0 g 150 690 60 30 re f");
  ASSERT_TRUE(middle) << middle.error().message();
  ASSERT_EQ(middle->size(), 1u);
  EXPECT_EQ(middle->front().text, "Bravo");
  // Two lines under one box give one finding.
  auto two =
      audit_content("BT /F1 20 Tf 72 700 Td (First) Tj 0 -40 Td (Second) Tj ET 0 g 60 640 200 90 re f");
  ASSERT_TRUE(two) << two.error().message();
  ASSERT_EQ(two->size(), 1u);
  EXPECT_EQ(two->front().text, "First Second");
}

TEST(Audit, ReportsTheWholeWordsTheCoverTouches) {
  // Courier at 20 pt: every glyph is 12 pt wide, from x = 72 on, and about
  // 697 to 713 high. Shown as three strings, "Kjift" stands from 108 to 168.
  auto audit_line = [](const std::string& shown, const std::string& cover) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Courier");
    b.add_page("BT /F1 20 Tf 72 700 Td " + shown + " ET 0 g " + cover + " re f", 612, 792);
    return audit(b);
  };
  const std::string three = "(so ) Tj (Kjift) Tj ( here) Tj";
  const struct {
    const char* name;
    std::string shown;
    std::string cover;
    std::string found;
  } cases[] = {
      {"exactly over one word", three, "108 690 60 30", "Kjift"},
      {"over part of a word: the whole word", three, "115 690 46 30", "Kjift"},
      {"a word and a sliver of the next", three, "108 690 77 30", "Kjift here"},
      {"a strip over the tops touches both", three, "72 705 156 30", "so Kjift here"},
      // One show operator is one word of the line, gaps in its TJ or not.
      {"one string of a TJ after a gap", "[(so) -1000 (Kjift)] TJ", "116 690 60 30", "so Kjift"},
      // A line of one word gives its whole text, however little is covered.
      {"part of a one-word line", "(Kjift) Tj", "84 690 36 30", "Kjift"},
      {"part of a line shown as one string", "(so Kjift here) Tj", "115 690 46 30", "so Kjift here"},
  };
  for (const auto& c : cases) {
    auto found = audit_line(c.shown, c.cover);
    ASSERT_TRUE(found) << c.name << ": " << found.error().message();
    ASSERT_EQ(found->size(), 1u) << c.name;
    EXPECT_EQ(found->front().text, c.found) << c.name;
  }
}

TEST(Audit, AnnotationCovers) {
  struct Case {
    const char* name;
    std::string annotation;
    std::optional<FindingKind> kind;
  };
  const Case cases[] = {
      {"unapplied Redact mark over text", "/Subtype /Redact /Rect [60 680 360 730]",
       FindingKind::UnappliedMark},
      {"Redact mark over empty space", "/Subtype /Redact /Rect [60 100 360 150]", std::nullopt},
      {"opaque black Square", "/Subtype /Square /Rect [360 730 60 680] /IC [0]", FindingKind::CoveredText},
      {"half opaque Square", "/Subtype /Square /Rect [60 680 360 730] /IC [0] /CA 0.5", std::nullopt},
      {"hidden Square", "/Subtype /Square /Rect [60 680 360 730] /IC [0 0 0] /F 2", std::nullopt},
      {"Square without a fill", "/Subtype /Square /Rect [60 680 360 730]", std::nullopt},
      {"Redact without a usable Rect", "/Subtype /Redact /Rect [60 680 360]", std::nullopt},
  };
  for (const auto& c : cases) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto annot = b.add("<< /Type /Annot " + c.annotation + " >>");
    b.add_page(kText, 612, 792, "/Annots [null (x) " + std::to_string(annot) + " 0 R]");
    auto found = audit(b);
    ASSERT_TRUE(found) << c.name << ": " << found.error().message();
    if (!c.kind) {
      EXPECT_TRUE(found->empty()) << c.name;
      continue;
    }
    ASSERT_EQ(found->size(), 1u) << c.name;
    EXPECT_EQ(found->front().kind, *c.kind) << c.name;
    EXPECT_EQ(found->front().text, "Secret words") << c.name;
    EXPECT_EQ(found->front().rect, (quarn_content::Rect{60, 680, 360, 730})) << c.name;
  }
}

TEST(Audit, FindingsComeInPageThenPaintThenAnnotationOrder) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [60 680 360 730] >>");
  b.add_page("BT /F1 24 Tf 72 500 Td (Clean) Tj ET");
  b.add_page(kText + "0 g 60 680 300 50 re f", 612, 792, "/Annots [" + std::to_string(mark) + " 0 R]");
  auto found = audit(b);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0].page, 1u);
  EXPECT_EQ((*found)[0].kind, FindingKind::CoveredText);
  EXPECT_EQ((*found)[1].kind, FindingKind::UnappliedMark);
}

TEST(Audit, CleanAndEmptyDocumentsHaveNoFindings) {
  auto clean = audit_content(kText);
  ASSERT_TRUE(clean) << clean.error().message();
  EXPECT_TRUE(clean->empty());
  auto empty = quarn_testkit::from_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  auto none = quarn_audit::audit_redactions(empty);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(Audit, FailsClosedOnWhatItCannotRead) {
  // Content whose Flate data is damaged: what could be read must not pass
  // as a clean page.
  {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto broken = b.add_stream("/Filter /FlateDecode", "this is not deflate data");
    b.add_page(kText, 612, 792);
    b.add_page("", 612, 792, "/Contents " + std::to_string(broken) + " 0 R");
    auto found = audit(b);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), AuditError::Kind::Cos);
  }
  // A form drawn after the text whose data is damaged.
  {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto form =
        b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Filter /FlateDecode", "garbage");
    b.add_resources_entry("/XObject << /Box " + std::to_string(form) + " 0 R >>");
    b.add_page(kText + "/Box Do");
    auto found = audit(b);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().message().find("could not be decoded"), std::string::npos)
        << found.error().message();
  }
  // A form drawn after the text whose /Subtype is a reference that can't
  // be loaded: it may be a form that covers the text.
  {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto kind = b.add("/Form");
    auto form = b.add_stream("/Type /XObject /Subtype " + std::to_string(kind) + " 0 R /BBox [0 0 612 792]",
                             "0 g 60 680 300 50 re f");
    b.add_resources_entry("/XObject << /Box " + std::to_string(form) + " 0 R >>");
    b.add_page(kText + "/Box Do");
    auto doc = quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), {kind}));
    auto found = quarn_audit::audit_redactions(doc);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), AuditError::Kind::Cos) << found.error().message();
  }
  // /Annots that is not an array.
  {
    auto found = audit_content(kText, "/Annots << /Subtype /Redact >>");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "page has a malformed /Annots entry");
  }
  // A form that draws itself.
  {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto self = b.reserve();
    b.set_stream(self,
                 "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /Me " +
                     std::to_string(self) + " 0 R >> >>",
                 "/Me Do");
    b.add_resources_entry("/XObject << /Me " + std::to_string(self) + " 0 R >>");
    b.add_page(kText + "/Me Do");
    auto found = audit(b);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "form XObjects nest deeper than the audit follows");
  }
}

// An XObject that is no stream and a graphics state that is no dictionary
// draw and change nothing: the walk goes on past them.
TEST(Audit, ResourcesThatDrawNothingAreNoErrors) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_resources_entry("/XObject << /Bad 5 >> /ExtGState << /G 7 >>");
  b.add_page(kText + "/Bad Do /G gs /Missing Do 0 g 60 680 300 50 re f");
  auto found = audit(b);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front().text, "Secret words");
}

TEST(Audit, ContrastAndColours) {
  EXPECT_NEAR(quarn_audit::contrast_ratio({0, 0, 0}, {1, 1, 1}), 21.0, 1e-9);
  EXPECT_NEAR(quarn_audit::contrast_ratio({0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}), 1.0, 1e-12);
  auto doc = quarn_testkit::from_objects({"<< /Type /Catalog >>"});
  using quarn_cos::object::Array;
  using quarn_cos::object::Dict;
  using quarn_cos::object::Object;
  auto colour = [&](Array ic) {
    Dict d;
    d.set("IC", Object(std::move(ic)));
    return quarn_audit::annotation_color(doc, d);
  };
  EXPECT_EQ(colour({Object(0.5)}), (std::array<double, 3>{0.5, 0.5, 0.5}));
  EXPECT_EQ(colour({Object(0), Object(0), Object(0), Object(1)}), (std::array<double, 3>{0, 0, 0}));
  EXPECT_EQ(colour({Object(2), Object(0), Object(0)}), (std::array<double, 3>{1, 0, 0}));
  EXPECT_EQ(colour({Object(0), Object(0)}), std::nullopt);
  EXPECT_EQ(colour({Object::name("x")}), std::nullopt);
  EXPECT_EQ(quarn_audit::annots::flags(doc, Object(4.0)), 4);
  EXPECT_EQ(quarn_audit::annots::flags(doc, Object(4.5)), std::nullopt);
  EXPECT_EQ(quarn_audit::annots::flags(doc, Object(1e300)), std::numeric_limits<std::int64_t>::max());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
