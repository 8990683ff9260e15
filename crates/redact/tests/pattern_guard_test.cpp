/*
 * Pages are built around a single pattern, form or resource and given to the guard, which either
 * passes them or names a problem and a page. The guard follows resources from the listed pages
 * through forms, appearances, soft masks, fonts and nested patterns, and judges the content of the
 * tiling patterns it meets. Three outcomes are told apart: content that is refused, content that
 * can't be read, and work past a limit. The helpers return object numbers, so inner objects are
 * made before the ones that name them. The guard takes page indexes from 0 but reports page
 * numbers from 1.
 */
#include "quarn_redact/pattern_guard.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::object::ObjRef;
using quarn_redact::RedactError;
using quarn_redact::pattern_guard::check;
using quarn_redact::pattern_guard::check_pruned_unreachable;
using quarn_redact::pattern_guard::PatternProblem;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// Used also in cells whose resources lack F1; the text operator alone is enough for a refusal.
constexpr const char* kText = "BT /F1 12 Tf 0 0 Td (secret) Tj ET";
constexpr const char* kPaths = "0 0 10 10 re f";

// The extra entries land in the stream dictionary after Resources, which lets a case add a Filter,
// DecodeParms or an external file. The content is stored as given, so a case that names a filter
// must supply data already encoded for it.
std::uint32_t tiling(PdfBuilder& b, std::string content, std::string resources = "<< >>", std::string extra = "") {
  return b.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 "
                      "/YStep 10 /Resources " +
                          resources + " " + extra,
                      std::move(content));
}

std::uint32_t form(PdfBuilder& b, std::string content, std::string resources) {
  return b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources " + resources, std::move(content));
}

// The pattern is always named P, the name that the drawing content in the cases selects with scn.
std::string pattern_resources(std::uint32_t pattern) { return "<< /Pattern << /P " + r(pattern) + " >> >>"; }

// The problem of a refusal for `page` (from 1), or none on success.
std::optional<PatternProblem> problem_of(const std::expected<void, RedactError>& result, std::size_t page) {
  // Besides returning the problem, this checks the error's kind and page, so a refusal blamed on
  // the wrong page fails even when the problem matches. Errors of other kinds have to be examined
  // without it.
  if (result) return std::nullopt;
  EXPECT_EQ(result.error().kind(), RedactError::Kind::UnsafePattern) << result.error().message();
  EXPECT_EQ(result.error().number(), page);
  return result.error().problem();
}

// A tiling pattern whose cell shows text is refused for the page that
// reaches it, however the page reaches it; the clean page beside it passes.
TEST(PatternGuard, TextPatternRefusedWhereverReached) {
  // Each row gets the number of a pattern that shows text, adds whatever objects it needs to the
  // builder, and returns the page entries that lead to the pattern.
  struct Case {
    const char* name;
    std::function<std::string(PdfBuilder&, std::uint32_t)> page_entries;
  } cases[] = {
      {"page pattern", [](PdfBuilder&, std::uint32_t p) { return "/Resources " + pattern_resources(p); }},
      {"form resources",
       [](PdfBuilder& b, std::uint32_t p) {
         return "/Resources << /XObject << /X " + r(form(b, "/Pattern cs /P scn 0 0 5 5 re f", pattern_resources(p))) +
                " >> >>";
       }},
      {"annotation appearance",
       [](PdfBuilder& b, std::uint32_t p) {
         // The appearance only fills a rectangle and never selects P. Holding the pattern in its
         // resources is enough to be refused, and the soft mask group below works the same way.
         auto ap = form(b, kPaths, pattern_resources(p));
         auto annot = b.add("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N " + r(ap) + " >> >>");
         return "/Resources << >> /Annots [" + r(annot) + "]";
       }},
      {"soft mask group",
       [](PdfBuilder& b, std::uint32_t p) {
         auto group = form(b, kPaths, pattern_resources(p));
         return "/Resources << /ExtGState << /GS << /SMask << /S /Luminosity /G " + r(group) + " >> >> >> >>";
       }},
      {"pattern in pattern",
       [](PdfBuilder& b, std::uint32_t p) {
         // The outer cell draws paths only, so the refusal has to come from the pattern nested in
         // its resources.
         return "/Resources " + pattern_resources(tiling(b, "/Pattern cs /P scn 0 0 5 5 re f", pattern_resources(p)));
       }},
      {"type 3 font",
       [](PdfBuilder& b, std::uint32_t p) {
         // The font defines no glyphs, which leaves its own Resources entry as the only way to the
         // pattern.
         auto font = b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                           "/CharProcs << >> /Encoding << /Differences [] >> /FirstChar 0 /LastChar 0 /Widths [0] "
                           "/Resources " +
                           pattern_resources(p) + " >>");
         return "/Resources << /Font << /T " + r(font) + " >> >>";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    auto text = tiling(b, kText, "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    b.add_page(kPaths, 612, 792, "/Resources << >>");
    b.add_page(kPaths, 612, 792, c.page_entries(b, text));
    auto doc = open_document(b.build());
    // The file already holds the text pattern on page 2, yet checking page 1 alone passes: only
    // the listed pages count.
    EXPECT_TRUE(check(doc, {0}, false));
    auto result = check(doc, {0, 1}, false);
    EXPECT_EQ(problem_of(result, 2), PatternProblem::UnsafeContent);
  }
  PdfBuilder b;
  // Text is recognized by its operator, even with no BT around it and no font chosen.
  b.add_page(kPaths, 612, 792, "/Resources " + pattern_resources(tiling(b, "(x) Tj")));
  auto doc = open_document(b.build());
  EXPECT_EQ(check(doc, {0}, false).error().message(),
            "page 1 cannot be redacted safely: a tiling pattern carries text or images that cannot be removed "
            "safely; nothing was changed");
}

// One pattern on a page: the value of its Pattern entry and what the guard
// makes of it.
TEST(PatternGuard, PatternCells) {
  // Already encoded as hexadecimal, with > as the end mark, so the filter cases below can decode
  // it and differ only in their parameters.
  const std::string hex_paths = "3020302031203120726520660a>";  // "0 0 1 1 re f\n"
  // The pattern function returns the value placed after /P, which may be a reference or a
  // dictionary written in place. An empty expect means that the guard must pass the page.
  struct Case {
    const char* name;
    std::function<std::string(PdfBuilder&)> pattern;
    std::optional<PatternProblem> expect;
  } cases[] = {
      {"paths only", [](PdfBuilder& b) { return r(tiling(b, "q 1 0 0 rg 0 0 10 10 re f 0 0 m 5 5 l S Q")); }, {}},
      {"shading pattern",
       [](PdfBuilder&) {
         // A shading pattern has no content stream that could show text, so it passes.
         return std::string("<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] "
                            "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> >>");
       },
       {}},
      {"tagged by resource name",
       [](PdfBuilder& b) {
         // The tag takes its properties by name from the resources. A language entry is harmless
         // there, while ActualText and Alt are refused in the cases below because they carry text
         // of their own.
         return r(tiling(b, "/Span /MC0 BDC 0 0 1 1 re f EMC", "<< /Properties << /MC0 << /Lang (en) >> >> >>"));
       },
       {}},
      {"null categories",
       [](PdfBuilder& b) {
         // A null category counts as absent. Font is the exception: a null there makes the pattern
         // unreadable, as a later case shows.
         return r(tiling(b, kPaths, "<< /XObject null /ExtGState null /Pattern null /Properties null >>"));
       },
       {}},
      {"whole-number Columns",
       [hex_paths](PdfBuilder& b) {
         // The value is written as a real number but is whole, so it is accepted like the integer
         // 3.
         return r(tiling(b, hex_paths, "<< >>", "/Filter /ASCIIHexDecode /DecodeParms << /Columns 3.0 >>"));
       },
       {}},
      {"text array", [](PdfBuilder& b) { return r(tiling(b, "BT [(a) 10 (b)] TJ ET")); },
       PatternProblem::UnsafeContent},
      {"next-line text", [](PdfBuilder& b) { return r(tiling(b, "BT (a) ' ET")); }, PatternProblem::UnsafeContent},
      {"inline image", [](PdfBuilder& b) { return r(tiling(b, "BI /W 1 /H 1 /BPC 8 /CS /G ID x EI")); },
       PatternProblem::UnsafeContent},
      {"image resource",
       [](PdfBuilder& b) {
         auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                   "/ColorSpace /DeviceGray",
                                   "x");
         // The cell never draws the image; its presence in the resources is enough.
         return r(tiling(b, kPaths, "<< /XObject << /Im " + r(image) + " >> >>"));
       },
       PatternProblem::UnsafeContent},
      {"inline actual text",
       [](PdfBuilder& b) { return r(tiling(b, "/Span << /ActualText (hidden) >> BDC 0 0 1 1 re f EMC")); },
       PatternProblem::UnsafeContent},
      {"property list alt text",
       [](PdfBuilder& b) { return r(tiling(b, kPaths, "<< /Properties << /MC0 << /Alt (hidden) >> >> >>")); },
       PatternProblem::UnsafeContent},
      {"form drawing text",
       [](PdfBuilder& b) {
         // The cell itself only calls the form, so the guard must read the form's content to find
         // the text.
         return r(tiling(b, "/X Do", "<< /XObject << /X " + r(form(b, "(a) Tj", "<< >>")) + " >> >>"));
       },
       PatternProblem::UnsafeContent},
      {"unknown operator", [](PdfBuilder& b) { return r(tiling(b, "0 0 m 1 1 l PS")); }, PatternProblem::Unreadable},
      {"unterminated string", [](PdfBuilder& b) { return r(tiling(b, "0 0 1 1 re f (open")); },
       PatternProblem::Unreadable},
      {"text before bytes that are no operators",
       [](PdfBuilder& b) { return r(tiling(b, "BT /Helv 5 Tf (x) Tj ET ) ]")); }, PatternProblem::Unreadable},
      {"object the file does not hold", [](PdfBuilder&) { return std::string("99 0 R"); }, {}},
      {"pattern stream of type 2",
       [](PdfBuilder& b) { return r(b.add_stream("/PatternType 2 /Resources << >>", kPaths)); },
       PatternProblem::Unreadable},
      {"tiling without resources",
       [](PdfBuilder& b) { return r(b.add_stream("/PatternType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1", kPaths)); },
       PatternProblem::Unreadable},
      {"null font resource", [](PdfBuilder& b) { return r(tiling(b, kPaths, "<< /Font null >>")); },
       PatternProblem::Unreadable},
      {"external data", [](PdfBuilder& b) { return r(tiling(b, kPaths, "<< >>", "/F (cell.bin)")); },
       PatternProblem::Unreadable},
      {"unknown filter", [](PdfBuilder& b) { return r(tiling(b, kPaths, "<< >>", "/Filter /DCTDecode")); },
       PatternProblem::Unreadable},
      {"17 filters",
       [](PdfBuilder& b) {
         std::string names;
         for (int i = 0; i < 17; ++i) names += " /AHx";
         return r(tiling(b, kPaths, "<< >>", "/Filter [" + names + "]"));
       },
       PatternProblem::Unreadable},
      {"short parameter array",
       [](PdfBuilder& b) { return r(tiling(b, kPaths, "<< >>", "/Filter [/AHx /AHx] /DecodeParms [null]")); },
       PatternProblem::Unreadable},
      {"one parameter dictionary for two filters",
       [](PdfBuilder& b) { return r(tiling(b, kPaths, "<< >>", "/Filter [/AHx /AHx] /DecodeParms << >>")); },
       PatternProblem::Unreadable},
      {"predictor 3",
       [hex_paths](PdfBuilder& b) {
         // The data decodes without trouble, so the refusal comes from the parameter: 3 is not a
         // predictor that PDF defines. It is checked even though this filter makes no use of it.
         return r(tiling(b, hex_paths, "<< >>", "/Filter /AHx /DecodeParms << /Predictor 3 >>"));
       },
       PatternProblem::Unreadable},
      {"bits per component 3",
       [hex_paths](PdfBuilder& b) {
         // PDF allows 1, 2, 4, 8 or 16 here. As with the predictor, the value alone causes the
         // refusal.
         return r(tiling(b, hex_paths, "<< >>", "/Filter /AHx /DecodeParms << /BitsPerComponent 3 >>"));
       },
       PatternProblem::Unreadable},
      {"form that draws itself",
       [](PdfBuilder& b) {
         // The form names itself in its own resources, so its number is needed before its
         // dictionary can be written. Inside a pattern such a loop is unreadable; outside patterns
         // it is passed over, as a later test shows.
         auto self = b.reserve();
         b.set_stream(self, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " + r(self) +
                                " >> >>",
                      "/X Do");
         return r(tiling(b, "/X Do", "<< /XObject << /X " + r(self) + " >> >>"));
       },
       PatternProblem::Unreadable},
      {"too many operators",
       [](PdfBuilder& b) {
         // Five forms of 300,000 operators each: every stream within its
         // own byte limit, the whole past the work allowed.
         std::string many;
         // Each operator takes two bytes, so a form holds 600,000 bytes, under the 1 MiB allowed
         // for unfiltered content. Only the sum of five forms, 1,500,000 operators, goes past the
         // budget.
         for (int i = 0; i < 300000; ++i) many += "n ";
         std::string xobjects, draws;
         for (int f = 0; f < 5; ++f) {
           const auto ref = form(b, many, "<< >>");
           xobjects += "/F" + std::to_string(f) + " " + r(ref) + " ";
           draws += "/F" + std::to_string(f) + " Do ";
         }
         return r(tiling(b, draws, "<< /XObject << " + xobjects + ">> >>"));
       },
       PatternProblem::OverBudget},
      {"unfiltered content over 1 MiB", [](PdfBuilder& b) { return r(tiling(b, std::string(1048577, ' '))); },
       PatternProblem::OverBudget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    // The page only fills a rectangle and never selects P, so every verdict here rests on the
    // resources.
    b.add_page(kPaths, 612, 792, "/Resources << /Pattern << /P " + c.pattern(b) + " >> >>");
    auto doc = open_document(b.build());
    EXPECT_EQ(problem_of(check(doc, {0}, false), 1), c.expect);
  }
}

// Objects listed in the file that can't be loaded, inside a pattern and on
// the page itself.
TEST(PatternGuard, UnloadableObjectsUnreadable) {
  for (bool in_pattern : {true, false}) {
    SCOPED_TRACE(in_pattern);
    PdfBuilder b;
    auto broken = form(b, kPaths, "<< >>");
    auto resources = "<< /XObject << /X " + r(broken) + " >> >>";
    b.add_page(kPaths, 612, 792,
               "/Resources " + (in_pattern ? pattern_resources(tiling(b, "/X Do", resources)) : resources));
    // The damage is done after building, so the file still lists the object. That differs from a
    // reference to an object the file does not hold, which the cells test above lets pass.
    auto doc = open_document(quarn_testkit::damage::break_objects(b.build(), {broken}));
    EXPECT_EQ(problem_of(check(doc, {0}, false), 1), PatternProblem::Unreadable);
  }
}

// 256 MiB of "q " as one zlib stream of a few hundred KiB. After a full
// flush the compressor starts afresh, so one compressed 64 KiB chunk can be
// repeated; the checksum is combined to match the whole.
std::string q_bomb() {
  std::string chunk;
  // 32,768 times two bytes gives a chunk of exactly 64 KiB.
  for (int i = 0; i < 32768; ++i) chunk += "q ";
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  auto pass = [&](int flush) {
    std::string out(65536, '\0');
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    // The finishing pass gets no input and only writes the end of the stream and its checksum. The
    // other passes each compress the whole chunk again.
    z.avail_in = flush == Z_FINISH ? 0 : static_cast<uInt>(chunk.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  // The first pass also writes the zlib header, which may appear only once. The second has no
  // header and, after the full flush, refers to nothing before it, so it is the piece that can be
  // repeated.
  const std::string first = pass(Z_FULL_FLUSH);
  const std::string again = pass(Z_FULL_FLUSH);
  std::string tail = pass(Z_FINISH);
  deflateEnd(&z);
  // The last four bytes are the checksum of the two chunks the compressor really saw. They are cut
  // off because the finished stream stands for 4,096 chunks.
  tail.resize(tail.size() - 4);
  const uLong one = adler32(1, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  uLong sum = one;
  std::string out = first;
  // The first chunk is already in place, so 4,095 more bring the total to 4,096 times 64 KiB, or
  // 256 MiB. The sum has to grow in step with the data, or a decoder that checks it would reject
  // the stream.
  for (int i = 1; i < 4096; ++i) {
    out += again;
    sum = adler32_combine(sum, one, static_cast<z_off_t>(chunk.size()));
  }
  out += tail;
  // zlib stores the checksum with its highest byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((sum >> shift) & 0xff));
  return out;
}

// A cell that inflates far past its allowance is refused as soon as it
// passes it, without being inflated whole.
TEST(PatternGuard, DecompressionBombOverBudget) {
  PdfBuilder b;
  auto bomb = b.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 "
                           "/YStep 1 /Resources << >> /Filter /FlateDecode",
                           q_bomb());
  b.add_page(kPaths, 612, 792, "/Resources " + pattern_resources(bomb));
  auto doc = open_document(b.build());
  EXPECT_EQ(problem_of(check(doc, {0}, false), 1), PatternProblem::OverBudget);
}

// The page's resources reached through a chain of references: 511 loads are
// followed, the 512th is refused.
TEST(PatternGuard, ReferenceChainLimit) {
  for (int loads : {511, 512}) {
    SCOPED_TRACE(loads);
    PdfBuilder b;
    std::uint32_t target = b.add(pattern_resources(tiling(b, kPaths)));
    // The resources dictionary is the first object and each turn wraps one more reference around
    // it, so reaching it from the page takes exactly the given number of loads.
    for (int i = 1; i < loads; ++i) target = b.add(r(target));
    b.add_page(kPaths, 612, 792, "/Resources " + r(target));
    auto doc = open_document(b.build());
    auto expect = loads == 511 ? std::nullopt : std::optional(PatternProblem::OverBudget);
    EXPECT_EQ(problem_of(check(doc, {0}, false), 1), expect);
  }
}

// Forms drawn inside forms: each level is three steps deeper, so 100 levels
// stay within the depth limit and 200 pass it.
TEST(PatternGuard, NestingDepthLimit) {
  for (int levels : {100, 200}) {
    SCOPED_TRACE(levels);
    PdfBuilder b;
    auto inner = form(b, kPaths, "<< >>");
    // Built from the inside out, since each form must name the one made before it. At three steps
    // a level, 100 levels come to about 300 steps and 200 to about 600, so the limit lies between.
    for (int i = 1; i < levels; ++i) inner = form(b, "/X Do", "<< /XObject << /X " + r(inner) + " >> >>");
    b.add_page("/X Do", 612, 792, "/Resources << /XObject << /X " + r(inner) + " >> >>");
    auto doc = open_document(b.build());
    auto expect = levels == 100 ? std::nullopt : std::optional(PatternProblem::OverBudget);
    EXPECT_EQ(problem_of(check(doc, {0}, false), 1), expect);
  }
}

// Resources that the page tree holds are inspected only when asked for, and
// their refusal names the first listed page.
TEST(PatternGuard, TreeScanAndPageRange) {
  PdfBuilder b;
  auto text = tiling(b, kText);
  b.add_resources_entry("/Pattern << /P " + r(text) + " >>");
  // The page's own empty Resources takes the place of what it would inherit, so the pattern in the
  // tree can't be reached from the page itself.
  b.add_page(kPaths, 612, 792, "/Resources << >>");
  b.add_page(kPaths, 612, 792, "/Resources << >>");
  auto doc = open_document(b.build());
  EXPECT_TRUE(check(doc, {1, 0}, false));
  // The list starts with index 1, so the refusal names page 2, although page 1 is in the list as
  // well.
  EXPECT_EQ(problem_of(check(doc, {1, 0}, true), 2), PatternProblem::UnsafeContent);

  // The document has two pages, so index 2 is past the end. It is reported as unreadable content
  // on page 3, not as a pattern problem, which is why problem_of is not used here.
  auto past = check(doc, {0, 2}, false);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), RedactError::Kind::UnreadableContent);
  EXPECT_EQ(past.error().number(), 3u);
}

// Outside patterns a form met again is passed over, even one that draws
// itself.
TEST(PatternGuard, LoopOutsidePatternsIsHarmless) {
  PdfBuilder b;
  // Reserved first because the form's resources must name the form itself.
  auto self = b.reserve();
  b.set_stream(self,
               "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /X " + r(self) + " >> >>",
               "/X Do");
  b.add_page("/X Do", 612, 792, "/Resources << /XObject << /X " + r(self) + " >> >>");
  auto doc = open_document(b.build());
  EXPECT_TRUE(check(doc, {0}, false));
}

// A detached pattern is judged only while the document still reaches it.
TEST(PatternGuard, PrunedPatterns) {
  PdfBuilder b;
  auto used = tiling(b, kText);
  // No page or other object names this one, so its text does not matter to the check.
  auto detached = tiling(b, kText);
  auto clean = tiling(b, kPaths);
  b.add_page(kPaths, 612, 792, "/Resources << /Pattern << /P " + r(used) + " /Q " + r(clean) + " >> >>");
  auto doc = open_document(b.build());
  EXPECT_TRUE(check_pruned_unreachable(doc, {}, 1));
  // The first pattern shows text but can't be reached; the second can be reached but only draws
  // paths. Neither is a reason to refuse.
  EXPECT_TRUE(check_pruned_unreachable(doc, std::vector<ObjRef>{{detached, 0}, {clean, 0}}, 1));
  // The harmless pattern comes first, so the check must go on through the list to find the one
  // still in use. The last argument is only the page to report: the error says 4 although the
  // document has a single page.
  auto reached = check_pruned_unreachable(doc, std::vector<ObjRef>{{clean, 0}, {used, 0}}, 4);
  EXPECT_EQ(problem_of(reached, 4), PatternProblem::UnsafeContent);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
