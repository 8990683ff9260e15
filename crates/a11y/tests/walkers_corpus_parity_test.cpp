// The page walkers of the checker (heading texts, figure boxes, the tagged
// content scan) answer every page of the shared collection, and a few pages
// built here that use every text, path, image and form operator, exactly as
// recorded in tests/data/walkers_parity.txt. A moved glyph changes a heading's
// spacing, a missed form changes a figure's box or an untagged count.
//
// QUARN_WRITE_PARITY=1 rewrites the expectation; QUARN_PARITY_DUMP=<folder>
// writes each file's full answer there for comparison (quarn_testkit/parity.hpp).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/content.hpp"
#include "quarn_a11y/headings.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"

namespace quarn_a11y {
namespace {

using quarn_cos::document::Document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

std::string refs(const std::optional<quarn_cos::object::ObjRef>& r) {
  return r ? fmt::format("{} {}", r->num, r->generation) : std::string("-");
}

std::string box(const std::optional<Box>& b) {
  if (!b) return "-";
  return fmt::format("{:.3f} {:.3f} {:.3f} {:.3f}", (*b)[0], (*b)[1], (*b)[2], (*b)[3]);
}

// Everything the three walkers say about a document, one line per item.
std::string answers(const Document& doc) {
  std::ostringstream out;
  for (const auto& h : headings::headings(doc))
    out << fmt::format("heading {} {} {} |{}|\n", h.page, refs(h.element), h.level, h.title);
  for (const auto& f : alt::figures(doc))
    out << fmt::format("figure {} {} {} |{}|\n", refs(f.reference), f.page ? std::to_string(*f.page) : "-",
                       box(f.rect), f.alt.value_or("-"));
  auto pages = quarn_model::pages(doc);
  content::Scan scan;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const auto& [id, text] : headings::mcid_texts(doc, pages[i]))
      out << fmt::format("page {} mcid {} |{}|\n", i, id, text);
    // As the checker walks each page.
    quarn_cos::object::Dict resources = content::Walk::sub(doc, pages[i].dict, "Resources");
    auto budget = quarn_cos::budget::DecodeBudget::page();
    quarn_cos::Buffer bytes = alt::page_content_within(doc, pages[i].dict, budget);
    if (budget.remaining == 0) scan.incomplete.insert(i);
    content::Walk walk{doc, scan, {}, budget, i};
    walk.content(bytes, resources, false, 0);
  }
  for (const auto& [page, n] : scan.untagged) out << fmt::format("untagged {} {}\n", page, n);
  for (const auto& [page, set] : scan.fonts)
    for (const auto& r : set) out << fmt::format("font {} {} {}\n", page, r.num, r.generation);
  for (auto page : scan.incomplete) out << fmt::format("incomplete {}\n", page);
  out << fmt::format("text {} image {}\n", scan.has_text, scan.has_image);
  return out.str();
}

// A tagged page that uses the text, path, image, form and marked-content
// operators the walkers follow, with the forms nested and transformed.
quarn_testkit::Bytes built() {
  PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Courier");
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            std::string(1, '\x80'));
  auto inner = b.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 50 50] /Matrix [2 0 0 2 5 5] /Resources << /XObject << /Im " +
          r(image) + " >> >>",
      "q 10 0 0 10 0 0 cm /Im Do Q 0 0 20 20 re f BT /F9 9 Tf (x) Tj ET");
  auto outer = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 30 40]",
                            "q 0.5 0 0 0.5 0 0 cm /In Do Q BT /F1 8 Tf (form text) Tj ET 0 0 m 10 10 l S");
  b.add_resources_entry("/XObject << /Im " + r(image) + " /Fm " + r(outer) + " /In " + r(inner) +
                        " >> /Properties << /P5 << /MCID 5 >> >>");
  std::string content =
      "/H1 << /MCID 0 >> BDC BT /F1 14 Tf 1 0 0 1 72 720 Tm (Chapter) Tj 20 0 Td (One) Tj ET EMC "
      "/P << /MCID 1 >> BDC BT /F2 10 Tf 12 TL 72 690 Td [(Wide)-800(gap)120(tight)] TJ T* (next) ' "
      "2 1 (quoted) \" 150 Tz 3 Tc (scaled) Tj 0 -14 TD (down) Tj T* (again) Tj ET EMC "
      "q 1 0 0 1 0 -100 cm /H2 /P5 BDC BT /F1 12 Tf 72 600 Td (Moved) Tj 0.5 0 0 0.5 0 0 cm ET "
      "q 2 0 0 2 0 0 cm BT /F1 12 Tf 36 250 Td (doubled) Tj ET Q EMC Q "
      "/Figure << /MCID 2 >> BDC q 100 0 0 50 300 300 cm /Im Do Q 300 200 m 350 250 l 320 260 c h f EMC "
      "/Figure << /MCID 3 >> BDC q 2 0 0 2 0 0 cm /Fm Do Q /Span BMC 10 10 40 40 re S EMC EMC "
      "/Figure << /MCID 4 >> BDC q 1 0 0 1 400 100 cm 30 0 0 30 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q "
      "1 1 m 2 2 l n EMC "
      "/Artifact BMC 0 0 612 20 re f EMC 5 5 m 6 6 l S /Fm Do BT /F2 9 Tf (loose) Tj ET "
      "/Span << /MCID 6 >> BDC /Fm Do EMC "
      "/H3 << /MCID 7 >> BDC q q q BT /F1 10 Tf 50 50 Td (in q) Tj ET Q Q Q BT /F1 10 Tf (after) Tj ET EMC";
  auto page = b.add_page(content);
  auto root = b.reserve();
  const std::string pg = " /Pg " + r(page);
  auto h1 = b.add("<< /S /H1" + pg + " /K 0 >>");
  auto p = b.add("<< /S /H2" + pg + " /K [1 5] >>");
  auto f1 = b.add("<< /S /Figure" + pg + " /Alt (a picture) /K 2 >>");
  auto f2 = b.add("<< /S /Figure" + pg + " /K [3 << /Type /MCR /MCID 4 >>] >>");
  auto f3 = b.add("<< /S /Figure" + pg + " /K 6 >>");
  auto h3 = b.add("<< /S /H3" + pg + " /K 7 >>");
  b.set(root, "<< /Type /StructTreeRoot /K [" + r(h1) + " " + r(p) + " " + r(f1) + " " + r(f2) + " " +
                  r(f3) + " " + r(h3) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + r(root));
  return b.build();
}

TEST(WalkersParity, CorpusAndBuiltPagesAnswerAsRecorded) {
  quarn_testkit::ParityAnswers found;
  found["(built)"] = answers(quarn_testkit::open_document(built()));
  for (const auto& f : quarn_testkit::corpus_files()) {
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path)));
    found[f.name] = doc ? answers(*doc) : std::string("not opened\n");
  }
  quarn_testkit::check_parity("a11y_walkers", std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data" / "walkers_parity.txt",
                              found);
}

}  // namespace
}  // namespace quarn_a11y
