/*
 * Checks that pruning removes from /XObject subdictionaries the names no page content draws, and
 * that it keeps them wherever the drawing can't be established. Most tests take the same path: Pdf
 * collects objects and pages, open() completes the page tree and parses the result, prune()
 * changes that document in place, and names() lists the keys left in one object. The object
 * numbers returned while building are used again to look into the opened document, so tests hold
 * on to them. The last test compares rendered pages instead, using an external program.
 */
#include "quarn_organize/prune.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "quarn_cos/writer.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using namespace quarn_organize::prune;
using quarn_cos::document::Document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// A document whose pages are added one by one, each with its resources as
// text and one content stream (none when `content` is absent).
struct Pdf {
  PdfBuilder b;
  // The page tree node is reserved first because each page names it as /Parent, while its /Kids
  // are not known until open(). This initializer calls into b, so b has to stay declared above it.
  std::uint32_t pages = b.reserve();
  std::vector<std::uint32_t> kids;

  // Takes exactly three bytes, one red, green and blue sample. The length is passed explicitly
  // because a colour such as "\x00\xff\x00" begins with a zero byte, which would end an ordinary C
  // string at once. Each call adds a new object.
  std::uint32_t image(const char* rgb = "\xff\x00\x00") {
    return b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8",
                        std::string(rgb, 3));
  }
  // Empty resources leave the /Resources key out instead of writing an empty dictionary. The extra
  // text goes into the stream dictionary as it stands, so it can declare a filter that the data
  // can't be decoded with.
  std::uint32_t form(const std::string& resources, const std::string& content, const std::string& extra = "") {
    std::string res = resources.empty() ? "" : " /Resources " + resources;
    return b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100]" + res + " " + extra, content);
  }
  // With std::nullopt the page gets no /Contents, which lets a caller supply its own through
  // extra; an empty string would give it an empty stream. The returned number serves names() when
  // the resources are direct in the page.
  std::uint32_t page(const std::string& resources, std::optional<std::string> content,
                     const std::string& extra = "") {
    std::string entries = "/Type /Page /Parent " + r(pages) + " /MediaBox [0 0 100 100] " + extra;
    if (!resources.empty()) entries += " /Resources " + resources;
    if (content) entries += " /Contents " + r(b.add_stream("", *content));
    std::uint32_t p = b.add("<< " + entries + " >>");
    kids.push_back(p);
    return p;
  }
  // Call this after the last page(): /Kids and /Count are written from the pages collected so far.
  // For three pages the list reads as three references and the count is 3.
  Document open() {
    std::string list;
    for (auto k : kids) list += r(k) + " ";
    b.set(pages, "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(kids.size()) + " >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + r(pages) + " >>"));
    return quarn_testkit::open_document(b);
  }
};

// The keys of the /XObject subdictionary that object `num` is or holds
// (directly, or inside its direct /Resources), in order.
std::string names(const Document& doc, std::uint32_t num) {
  auto object = doc.get(num, 0);
  const Dict* d = object->dict_or_stream_dict();
  if (!d) return "<not a dictionary>";
  // Each step down is taken only if the key holds a dictionary directly. A resources object is
  // entered through its /XObject, while a subdictionary that is its own object has neither key, so
  // its own keys are listed.
  if (const Object* res = d->get("Resources"); res && res->dict_or_stream_dict()) d = res->dict_or_stream_dict();
  if (const Object* x = d->get("XObject"); x && x->dict_or_stream_dict()) d = x->dict_or_stream_dict();
  std::string out;
  for (const auto& [key, value] : *d) out += (out.empty() ? "" : " ") + std::string(key);
  return out;
}

// ASSERT_TRUE needs a function returning void, and a failure leaves this helper alone: the calling
// test carries on with its own checks.
void prune(Document& doc) {
  auto done = prune_xobjects(doc);
  ASSERT_TRUE(done) << done.error().message();
}

TEST(Prune, DropsWhatNoPageDraws) {
  Pdf pdf;
  auto im = [&] { return r(pdf.image()); };
  // One page, indirect resources with a direct subdictionary.
  auto r1 = pdf.b.add("<< /XObject << /Im1 " + im() + " /Im2 " + im() + " >> >>");
  pdf.page(r(r1), "q 10 0 0 10 0 0 cm /Im1 Do Q");
  // Two pages sharing one subdictionary that is an object of its own.
  auto x2 = pdf.b.add("<< /Im1 " + im() + " /Im2 " + im() + " /Im3 " + im() + " >>");
  auto r2 = pdf.b.add("<< /XObject " + r(x2) + " >>");
  pdf.page(r(r2), "/Im1 Do");
  // What stays in a shared subdictionary is the union of what its users draw: Im1 from the page
  // before, Im2 from this one. Im3 is drawn by neither and goes.
  pdf.page(r(r2), "/Im2 Do");
  // Direct resources in the page.
  auto p4 = pdf.page("<< /XObject << /Im1 " + im() + " /Im2 " + im() + " >> >>", "/Im2 Do");
  // No Do at all, and no content: left whole.
  auto r5 = pdf.b.add("<< /XObject << /Im1 " + im() + " >> >>");
  pdf.page(r(r5), "0 0 1 1 re f");
  auto r6 = pdf.b.add("<< /XObject << /Im1 " + im() + " >> >>");
  pdf.page(r(r6), std::nullopt);
  // A form with resources of its own draws Im3 from them.
  auto fr = pdf.b.add("<< /XObject << /Im3 " + im() + " /Im4 " + im() + " >> >>");
  auto f = pdf.form(r(fr), "/Im3 Do");
  auto r7 = pdf.b.add("<< /XObject << /F " + r(f) + " /Im9 " + im() + " >> >>");
  // The page and the form are judged separately, each by its own resources: Im9 goes from the
  // page's, Im4 from the form's.
  pdf.page(r(r7), "/F Do");
  // Operands that are no name, and a name nobody holds.
  auto r8 = pdf.b.add("<< /XObject << /Im1 " + im() + " /Im2 " + im() + " >> >>");
  // The first two operators match no entry, yet they must not stop the reading: Im1 behind them is
  // still counted, and Im2 is still dropped.
  pdf.page(r(r8), "5 Do /Nope Do /Im1 Do");
  Document doc = pdf.open();
  prune(doc);
  EXPECT_EQ(names(doc, r1), "Im1");
  EXPECT_EQ(names(doc, x2), "Im1 Im2");
  EXPECT_EQ(names(doc, p4), "Im2");
  EXPECT_EQ(names(doc, r5), "Im1");
  EXPECT_EQ(names(doc, r6), "Im1");
  EXPECT_EQ(names(doc, r7), "F");
  EXPECT_EQ(names(doc, fr), "Im3");
  EXPECT_EQ(names(doc, r8), "Im1");
}

// A long page is read in stretches: what it draws far from its start, inside
// saves and marked sections opened long before, counts like what it draws
// first, and what it never draws still goes.
TEST(Prune, CountsDrawsThroughoutALongPage) {
  Pdf pdf;
  auto im = [&] { return r(pdf.image()); };
  auto fr = pdf.b.add("<< /XObject << /Im5 " + im() + " /Im6 " + im() + " >> >>");
  auto f = pdf.form(r(fr), "/Im5 Do");
  auto res = pdf.b.add("<< /XObject << /Im1 " + im() + " /Im2 " + im() + " /Im3 " + im() + " /Im4 " + im() +
                       " /F " + r(f) + " >> >>");
  // The save and the marked section opened here are closed after the loop, so everything between
  // is drawn inside both.
  std::string content = "/Im1 Do q /Tag BMC ";
  // Each round adds 15 bytes, 45,000 in all. Im3 is drawn after 1,201 rounds, some 18,000 bytes
  // in, and the form after the last one, so a reader that stopped early would lose them.
  for (int i = 0; i < 3000; ++i) {
    content += "1 0 0 1 0 0 cm ";
    if (i == 1200) content += "/Im3 Do ";
  }
  content += "/F Do EMC Q";
  pdf.page(r(res), content);
  Document doc = pdf.open();
  prune(doc);
  EXPECT_EQ(names(doc, res), "Im1 Im3 F");
  EXPECT_EQ(names(doc, fr), "Im5");
}

TEST(Prune, LeavesWholeWhatCannotBeRead) {
  Pdf pdf;
  auto im = [&] { return r(pdf.image()); };
  // Page content whose filter fails.
  auto r1 = pdf.b.add("<< /XObject << /Im1 " + im() + " /Im2 " + im() + " >> >>");
  auto good = pdf.b.add_stream("", "/Im1 Do");
  auto bad = pdf.b.add_stream("/Filter /NoSuchFilter", "/Im2 Do");
  // One of the two streams decodes and shows that Im1 is drawn, but this is not enough to drop
  // Im2: a single unreadable part leaves the subdictionary as it was.
  pdf.page(r(r1), std::nullopt, "/Contents [" + r(good) + " " + r(bad) + "]");
  auto fr = pdf.b.add("<< /XObject << /Im3 " + im() + " /Im4 " + im() + " >> >>");
  // A form whose data fails to decode, and one that reads, share resources:
  // what the first draws can't be known.
  auto f = pdf.form(r(fr), "/Im4 Do", "/Filter /NoSuchFilter");
  auto g = pdf.form(r(fr), "/Im3 Do");
  auto r2 = pdf.b.add("<< /XObject << /F " + r(f) + " /G " + r(g) + " /Im9 " + im() + " >> >>");
  // The page's own content can be read, so its subdictionary is still pruned and loses Im9. Only
  // the resources the two forms share are affected by the form that fails.
  pdf.page(r(r2), "/F Do /G Do");
  // A Type 3 font without resources draws with the page's.
  auto t3 = pdf.b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                      "/CharProcs << >> /Encoding << /Differences [] >> /FirstChar 0 /LastChar 0 /Widths [0] >>");
  auto r3 = pdf.b.add("<< /Font << /T3 " + r(t3) + " >> /XObject << /Im1 " + im() + " /Im2 " + im() + " >> >>");
  pdf.page(r(r3), "BT /T3 1 Tf (a) Tj ET /Im1 Do");
  // Forms nested ten deep: the ninth form's subdictionary stays whole.
  std::vector<std::uint32_t> res(11);
  std::uint32_t inner = 0;
  // Built from the innermost form outwards, since resources can name a form only once it has a
  // number. res[0] belongs to the page and res[d] to the form at depth d. Each also holds a Junk
  // image, which the form at depth 10 alone draws.
  for (int depth = 10; depth >= 0; --depth) {
    std::string entries = "/Junk " + im();
    if (inner) entries += " /F " + r(inner);
    res[depth] = pdf.b.add("<< /XObject << " + entries + " >> >>");
    if (depth > 0) inner = pdf.form(r(res[depth]), depth < 10 ? "/F Do" : "/Junk Do");
  }
  pdf.page(r(res[0]), "/F Do");
  Document doc = pdf.open();
  prune(doc);
  EXPECT_EQ(names(doc, r1), "Im1 Im2");
  EXPECT_EQ(names(doc, fr), "Im3 Im4");
  EXPECT_EQ(names(doc, r2), "F G");
  EXPECT_EQ(names(doc, r3), "Im1 Im2");
  // Down to depth 8 the undrawn Junk is removed. At depth 9 it stays although that form draws only
  // F, which marks where the reading stops; at depth 10 Junk is what the form itself draws.
  for (int depth = 0; depth <= 8; ++depth) EXPECT_EQ(names(doc, res[depth]), "F") << depth;
  EXPECT_EQ(names(doc, res[9]), "Junk F");
  EXPECT_EQ(names(doc, res[10]), "Junk");
}

// Tiling patterns, soft-mask groups and annotation appearances are not
// read; whatever they draw through a subdictionary the page shares stays.
TEST(Prune, KeepsWhatUnreadContentMayDraw) {
  enum class Thing { None, Pattern, SoftMask, Appearance };
  struct Case {
    const char* what;
    Thing thing;
    const char* expected;
  };
  // The page draws Im1 in each case, and the extra content, where there is any, draws Im2. Im3 is
  // drawn by nothing and still stays in the last three: as that content is not read, the whole
  // subdictionary is kept.
  const Case cases[] = {
      {"nothing else draws", Thing::None, "Im1"},
      {"a tiling pattern", Thing::Pattern, "Im1 Im2 Im3"},
      {"a soft-mask group", Thing::SoftMask, "Im1 Im2 Im3"},
      {"an annotation appearance", Thing::Appearance, "Im1 Im2 Im3"},
  };
  for (const auto& c : cases) {
    Pdf pdf;
    auto x = pdf.b.add("<< /Im1 " + r(pdf.image()) + " /Im2 " + r(pdf.image()) + " /Im3 " + r(pdf.image()) + " >>");
    // This is a second resources dictionary, separate from the page's. What the two have in common
    // is the reference to x, so sharing has to be recognised by the subdictionary's object.
    const std::string shared = "<< /XObject " + r(x) + " >>";
    std::string extra_resources, extra_page;
    switch (c.thing) {
      case Thing::None:
        break;
      case Thing::Pattern: {
        auto p = pdf.b.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                  "/XStep 10 /YStep 10 /Resources " + shared,
                                  "/Im2 Do");
        // The page content never selects P1, nor GS1 in the next case. Being named in the page's
        // resources is enough to protect the subdictionary.
        extra_resources = " /Pattern << /P1 " + r(p) + " >>";
        break;
      }
      case Thing::SoftMask: {
        auto g = pdf.form(shared, "/Im2 Do", "/Group << /S /Transparency >>");
        extra_resources = " /ExtGState << /GS1 << /SMask << /S /Luminosity /G " + r(g) + " >> >> >>";
        break;
      }
      case Thing::Appearance: {
        auto ap = pdf.form(shared, "/Im2 Do");
        // The appearance is reached from the page's /Annots and not from its resources, so a walk
        // over the resources alone would miss it.
        extra_page = "/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N " + r(ap) + " >> >>]";
        break;
      }
    }
    auto res = pdf.b.add("<< /XObject " + r(x) + extra_resources + " >>");
    pdf.page(r(res), "/Im1 Do", extra_page);
    Document doc = pdf.open();
    prune(doc);
    EXPECT_EQ(names(doc, x), c.expected) << c.what;
  }
}

TEST(Prune, ChangesNothingPastItsLimits) {
  Pdf pdf;
  std::string fonts;
  auto font = pdf.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The bound is inclusive, so there are 10,001 entries, F0 to F10000, all naming one font object.
  for (int i = 0; i <= 10000; ++i) fonts += "/F" + std::to_string(i) + " " + r(font) + " ";
  auto r1 = pdf.b.add("<< /XObject << /Im1 " + r(pdf.image()) + " /Im2 " + r(pdf.image()) + " >> >>");
  pdf.page(r(r1), "/Im1 Do");
  auto r2 = pdf.b.add("<< /Font << " + fonts + ">> /XObject << /Im1 " + r(pdf.image()) + " >> >>");
  pdf.page(r(r2), "/Im1 Do");
  Document doc = pdf.open();
  prune(doc);
  // The large dictionary belongs to the second page, yet the first page keeps its undrawn Im2 too:
  // passing the limit cancels the pruning of the whole document. It is not reported as an error,
  // since prune() asserts success.
  EXPECT_EQ(names(doc, r1), "Im1 Im2");
}

// A pattern named by the resources of many pages is walked once, so its
// cost does not run into the walk's limit.
TEST(Prune, SharedPatternCountsOnce) {
  Pdf pdf;
  auto x = pdf.b.add("<< /Im1 " + r(pdf.image()) + " /Im2 " + r(pdf.image()) + " >>");
  // The array under /A serves as extra values to walk. The pattern has its own subdictionary and
  // does not refer to x, so x may still be pruned.
  auto p = pdf.b.add_stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                            "/Resources << /XObject << /ImP " + r(pdf.image()) + " >> /A [1 2 3 4 5 6 7 8] >>",
                            "/ImP Do");
  auto res = pdf.b.add("<< /XObject " + r(x) + " /Pattern << /P " + r(p) + " >> >>");
  for (int i = 0; i < 1000; ++i) pdf.page(r(res), "/Im1 Do");
  Document doc = pdf.open();
  prune(doc);
  // Had the walk reached its limit, nothing would have been pruned and Im2 would still be here.
  EXPECT_EQ(names(doc, x), "Im1");
}

TEST(Prune, ContentBytesJoinStreamsWithSpaces) {
  Pdf pdf;
  auto q = pdf.b.add_stream("", "q");
  auto big_q = pdf.b.add_flate_stream("", "Q");
  auto contents = pdf.b.add("[" + r(q) + " " + r(big_q) + "]");
  auto broken = pdf.b.add_stream("/Filter /NoSuchFilter", "Q");
  auto mixed = pdf.b.add("[" + r(q) + " " + r(broken) + "]");
  pdf.page("", std::nullopt);
  Document doc = pdf.open();
  // The arrays are objects of their own and not the contents of the page, which is there to give
  // the document one. They are passed by reference, so content_bytes() has to resolve them first.
  auto bytes = content_bytes(doc, Object(ObjRef{contents, 0}));
  ASSERT_TRUE(bytes);
  // A space follows each stream, the last included. Without it the end of one stream and the start
  // of the next would run together, here into the single token "qQ".
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "q Q ");
  // A stream that fails to decode fails the whole call, even though the "q" before it could be
  // read.
  EXPECT_FALSE(content_bytes(doc, Object(ObjRef{mixed, 0})));
}

// The pages look the same before and after, the page whose pattern, soft
// mask and appearance share its resources included.
TEST(Prune, RenderingIsUnchanged) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm missing";
  Pdf pdf;
  const char* white = "\xff\xff\xff";
  // The number is reserved because the references form a circle: these resources name the pattern,
  // the mask and the appearance, and each of those names these resources.
  auto res = pdf.b.reserve();
  auto pattern = pdf.b.add_stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                                  "/XStep 10 /YStep 10 /Resources " + r(res),
                                  "q 5 0 0 5 0 0 cm /Im2 Do Q");
  auto mask = pdf.form(r(res), "q 100 0 0 100 0 0 cm /Im3 Do Q",
                       "/Group << /S /Transparency /CS /DeviceRGB >>");
  auto ap = pdf.form(r(res), "q 30 0 0 30 0 0 cm /Im4 Do Q");
  auto unused = pdf.image("\x00\xff\x00");
  pdf.b.set(res, "<< /XObject << /Im1 " + r(pdf.image()) + " /Im2 " + r(pdf.image("\x00\x00\xff")) + " /Im3 " +
                     r(pdf.image(white)) + " /Im4 " + r(pdf.image("\x00\x80\x80")) + " /Im5 " + r(unused) +
                     " >> /Pattern << /P1 " + r(pattern) + " >> /ExtGState << /GS1 << /SMask << /S /Luminosity "
                     "/G " + r(mask) + " >> >> >> >>");
  // The image, the pattern fill, the masked fill and the annotation cover separate areas of the
  // page, so losing one of Im1 to Im4 would show in the picture and not be hidden beneath another.
  pdf.page(r(res), "q 20 0 0 20 0 80 cm /Im1 Do Q /Pattern cs /P1 scn 0 0 50 50 re f "
                   "q /GS1 gs 1 1 0 rg 50 0 50 50 re f Q",
           "/Annots [<< /Type /Annot /Subtype /Square /F 4 /Rect [60 60 90 90] /AP << /N " + r(ap) + " >> >>]");
  auto other = pdf.b.add("<< /XObject << /Im1 " + r(pdf.image()) + " /Im5 " + r(unused) + " >> >>");
  pdf.page(r(other), "q 50 0 0 50 25 25 cm /Im1 Do Q");
  Document doc = pdf.open();

  // The process number keeps test processes running at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("quarn-prune-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Writes the document as it stands at the time of the call, turns both pages into images and
  // returns their bytes joined. At 36 dots per inch a page of 100 units becomes 50 pixels wide.
  // The lambda returns a string, so it uses EXPECT and an early return where ASSERT would not
  // compile.
  auto render = [&](const std::string& name) {
    auto bytes = quarn_cos::writer::write_full(doc, {});
    EXPECT_TRUE(bytes);
    if (!bytes) return std::string();
    fs::path pdf_path = dir / (name + ".pdf");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before pdftoppm opens it.
    std::ofstream(pdf_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    std::string all;
    for (int page = 1; page <= 2; ++page) {
      fs::path out = dir / (name + std::to_string(page));
      // With -singlefile no page number is added to the output name, so the image is found at the
      // given path plus ".ppm".
      std::string command = "pdftoppm -r 36 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                            " -singlefile '" + pdf_path.string() + "' '" + out.string() + "' 2>/dev/null";
      EXPECT_EQ(std::system(command.c_str()), 0);
      auto image = quarn_testkit::read_file(out.string() + ".ppm");
      all.append(image.begin(), image.end());
    }
    return all;
  };
  std::string before = render("before");
  prune(doc);
  std::string after = render("after");
  fs::remove_all(dir);
  // Two failed renderings would both be empty and compare equal, so the comparison below means
  // something only together with this check.
  EXPECT_FALSE(before.empty());
  // Comparing inside EXPECT_TRUE keeps the binary image data out of the failure message, where
  // EXPECT_EQ would print both strings.
  EXPECT_TRUE(before == after) << "the pages render differently after pruning";
  // The first page's resources stay whole because unread content shares them. The second page
  // loses the undrawn Im5, which proves that pruning did change the document whose pictures match.
  EXPECT_EQ(names(doc, res), "Im1 Im2 Im3 Im4 Im5");
  EXPECT_EQ(names(doc, other), "Im1");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
