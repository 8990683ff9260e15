// Every tool family's refusals in the words its documentation gives them:
// one table per family, each row a call and the whole sentence it must be
// refused with. The argument readers only say what type a value must be;
// each tool checks its values' bounds itself, in its own words ("page
// numbers start at 1 (got 0)", never "pages[0] must be at least 1"), and
// checks made together come in the tool's order ("choose only one of
// hide_text_block and hide_added_text" before either value). The calls run on two open four-page documents,
// in.pdf (doc 1) and two.pdf (doc 2), each page showing "Page n".
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "quarn_automation/dispatch.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using Json = nlohmann::json;

namespace {

// A row holds pointers and a view, never text of its own. Literals live for the whole program, but
// a call or sentence built at run time must sit in a named string that outlives the check reading
// it, or the row is left pointing at freed memory.
struct Row {
  const char* tool;
  const char* args;  // JSON
  std::string_view sentence;  // {dir} stands for the folder the tools are rooted in, wherever it appears
};

// Gives the fixture its two ordinary documents, so many expected sentences depend on its shape:
// four pages, and one line of text on each. "Page 1" is a single paragraph of six bytes, which is
// where "page 1 has 1 paragraphs" and "start < end <= 6" in the tables come from. Changing the
// page count or the wording changes those sentences too.
quarn_testkit::Bytes four_pages() {
  quarn_testkit::PdfBuilder b;
  // The content streams pick this font by name with Tf, so the name here and the one in the page
  // text must stay the same.
  b.add_font("F1");
  // Counting starts at 1 so that the number shown on a page is the page number the tools take: the
  // third page shows "Page 3".
  for (int i = 1; i <= 4; ++i) b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET");
  return b.build();
}

// One page signed by a signature field, which a full rewrite would break.
quarn_testkit::Bytes signed_page() {
  // The page names the field and the field names the signature, so the field's number is reserved
  // first and its dictionary is filled in once the signature has a number. The one dictionary
  // serves as both form field and widget, which is why the page's /Annots and the form's /Fields
  // point to the same object. The signature's bytes are filler; the tests using it need a document
  // that counts as signed, not one whose signature verifies.
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  // Added before the field is set, because the field's /V has to quote this object's number.
  auto sig = b.add("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /FT /Sig /T (sig) /V " + std::to_string(sig) + " 0 R /Subtype /Widget /Rect [0 0 1 1] >>");
  // The form's /Fields array is what connects the field, and through its /V the signature, to the
  // document. Without this entry the field would be a mere annotation on the page.
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /SigFlags 3 >>");
  return b.build();
}

// One page and two layers, "Notes" and "Plan".
quarn_testkit::Bytes two_layers() {
  // The layers are two optional content groups, told apart by their names. The refusal for an
  // unknown layer lists them as "Notes, Plan", so the names and their order here are part of an
  // expected sentence. The page is empty because the layer tool is asked about the groups and not
  // about drawn content.
  quarn_testkit::PdfBuilder b;
  auto notes = b.add("<< /Type /OCG /Name (Notes) >>");
  auto plan = b.add("<< /Type /OCG /Name (Plan) >>");
  b.add_page("");
  // One string of two references fills the /OCGs, /Order and /ON arrays alike, so both layers are
  // registered, listed in the same order and switched on.
  const std::string both = std::to_string(notes) + " 0 R " + std::to_string(plan) + " 0 R";
  b.add_catalog_entry("/OCProperties << /OCGs [" + both + "] /D << /Order [" + both + "] /ON [" + both +
                      "] >> >>");
  return b.build();
}

// One page whose links go to other files, by these file specifications in
// this order (each a PDF string's bytes).
quarn_testkit::Bytes remote_links(const std::vector<std::string>& specs) {
  // Builds one link annotation per specification, placed down the page, and lists them in /Annots
  // in the order given, so the first specification becomes link 1 for the tools. A specification
  // goes between the parentheses of a PDF string as it stands: PDF escapes in it take effect, and
  // a lone parenthesis would break the object.
  quarn_testkit::PdfBuilder b;
  std::string annots;
  double y = 700;
  for (const auto& spec : specs) {
    auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(y) + " 200 " +
                      std::to_string(y + 12) + "] /A << /S /GoToR /F (" + spec + ") /D [0 /Fit] >> >>");
    // The references are gathered in the order of the loop, and that order is what gives a link
    // its number in the rows of the test.
    annots += std::to_string(link) + " 0 R ";
    // Each area is 12 points high and the next starts 20 lower, which leaves 8 points between
    // neighbours. Seven links run from 700 down to 580, so all of them stay on the page and none
    // overlaps another.
    y -= 20;
  }
  b.add_page("", 612, 792, "/Annots [" + annots + "]");
  return b.build();
}

// One page with two notes that share the id "dup".
quarn_testkit::Bytes shared_comment_id() {
  // The equal /NM values are the point here: an id alone then fits two comments, and a tool given
  // "dup" has to ask for page and index. The differing places and contents keep them two separate
  // notes, so the clash is in the id and nowhere else.
  quarn_testkit::PdfBuilder b;
  auto one = b.add("<< /Type /Annot /Subtype /Text /Rect [72 700 92 720] /NM (dup) /Contents (a) >>");
  auto two = b.add("<< /Type /Annot /Subtype /Text /Rect [72 600 92 620] /NM (dup) /Contents (b) >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(one) + " 0 R " + std::to_string(two) + " 0 R]");
  return b.build();
}

// One page and a field "Parent" that holds a value for its one field "Parent.child".
quarn_testkit::Bytes field_parent_with_value() {
  // Parent, child and page refer to each other in a ring, so the two fields are reserved first,
  // the page is added with the child's number, and the field dictionaries are written last, when
  // the page's number is known as well.
  quarn_testkit::PdfBuilder b;
  auto parent = b.reserve();
  auto child = b.reserve();
  auto page = b.add_page("", 612, 792, "/Annots [" + std::to_string(child) + " 0 R]");
  // The value sits on the parent while the child has none. This is what makes a new field
  // "Parent.other" impossible: it would have to join the fields under a parent that already holds
  // a value for them.
  b.set(parent, "<< /T (Parent) /FT /Tx /V (kept) /Kids [" + std::to_string(child) + " 0 R] >>");
  b.set(child, "<< /T (child) /Parent " + std::to_string(parent) +
                   " 0 R /Subtype /Widget /Rect [72 700 200 720] /P " + std::to_string(page) + " 0 R >>");
  // Only the parent is listed as a top field. The child is reached through /Kids, and its full
  // name is formed from both parts, "Parent.child".
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(parent) + " 0 R] >>");
  return b.build();
}

// One page that already holds as many measurement viewports as a page may.
quarn_testkit::Bytes full_of_viewports() {
  // The viewports are written as direct dictionaries inside the page's /VP array. With 1024
  // already there, a measurement scale that would add one more is refused with "page has too many
  // measurement viewports". Fewer entries here would let that call succeed and fail the test.
  quarn_testkit::PdfBuilder b;
  std::string viewports;
  for (int i = 0; i < 1024; ++i) viewports += "<< /Type /Viewport /BBox [0 0 10 10] /Name (v) >> ";
  b.add_page("", 612, 792, "/VP [" + viewports + "]");
  return b.build();
}

// One page with a line of ordinary text and a line set in a font that
// writes top to bottom.
quarn_testkit::Bytes vertical_beside_horizontal() {
  // Builds two fonts by hand, because the second has to be a composite font. Text set in a font
  // with a vertical encoding runs downwards, so the page holds one horizontal and one vertical
  // text object, and moving both in one call meets the rule that vertical text cannot join a
  // group.
  quarn_testkit::PdfBuilder b;
  auto across = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // Maps the codes 0041 to 005A to the characters of the same numbers. The codes shown in the
  // vertical line fall inside that range, so its text can be read back although the font is not
  // embedded.
  auto to_unicode = b.add_stream("",
                                 "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange "
                                 "1 beginbfrange <0041> <005A> <0041> endbfrange "
                                 "endcmap CMapName currentdict /CMap defineresource pop end end");
  // A composite font needs a descendant that describes its glyphs. /DW gives all of them one
  // default width of 1000 units, so no width table is needed.
  auto descendant = b.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /DW 1000 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>");
  // Identity-V is the predefined encoding that takes two-byte codes as they are and writes from
  // top to bottom. With Identity-H in its place the line would run across, and the group move
  // would no longer be refused for vertical text.
  auto upright = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-V "
                       "/DescendantFonts [" + std::to_string(descendant) + " 0 R] /ToUnicode " +
                       std::to_string(to_unicode) + " 0 R >>");
  // The page is handed its own resources with both fonts, so the names /F1 and /F2 in the content
  // are bound here and not through the builder's add_font.
  const std::string fonts = "/Resources << /Font << /F1 " + std::to_string(across) + " 0 R /F2 " +
                            std::to_string(upright) + " 0 R >> >>";
  // Both lines start at height 700 but at 72 and 400 points across, far enough apart to stay two
  // separate text objects. The test names them as text 1 and text 2, so joining them would break
  // its row.
  b.add_page("BT /F1 24 Tf 72 700 Td (Across) Tj ET BT /F2 24 Tf 400 700 Td <0055005000550050> Tj ET", 612,
             792, fonts);
  return b.build();
}

// One page drawing one grey picture, 100 points square.
quarn_testkit::Bytes one_picture() {
  // The picture is a single grey sample, the least an image can hold: one by one pixel at 8 bits
  // is exactly one byte of data. Its size on the page comes from the matrix alone.
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            std::string(1, '\x80'));
  // An image is drawn into the unit square, which this matrix scales by 100 and moves to 72, 600.
  // The picture therefore covers 72 to 172 across and 600 to 700 up, and q and Q keep the matrix
  // from reaching anything after it.
  b.add_page("q 100 0 0 100 72 600 cm /Im1 Do Q", 612, 792,
             "/Resources << /XObject << /Im1 " + std::to_string(image) + " 0 R >> >>");
  return b.build();
}

// One page and a document-script name tree that hands its names to a kid.
quarn_testkit::Bytes script_tree_with_kids() {
  // A name tree may list its names at the root or pass them down to kids. Here the root has only
  // /Kids, and the one script "a" is in the kid's /Names. The script tool refuses to edit such a
  // tree, even to set the name that is already there.
  quarn_testkit::PdfBuilder b;
  auto action = b.add("<< /S /JavaScript /JS (1) >>");
  auto kid = b.add("<< /Limits [(a) (a)] /Names [(a) " + std::to_string(action) + " 0 R] >>");
  b.add_page("");
  b.add_catalog_entry("/Names << /JavaScript << /Kids [" + std::to_string(kid) + " 0 R] >> >>");
  return b.build();
}

// One tagged page showing "Hello" as marked content 0, and these tags
// (object numbers in `tags`): under a Document tag, a paragraph P holding
// the content, a section Sect whose one child paragraph holds it too, a
// table header TH, a paragraph with no content of its own, one whose content
// has no page, one whose content is not on its page and one listed twice;
// and a paragraph under the tree's root that names P as its parent.
struct TaggedPage {
  // The finished file travels with the numbers of its tags, because the structure tools address a
  // tag by object number and the builder alone knows which number each one received.
  quarn_testkit::Bytes bytes;
  std::uint32_t p, sect, child, th, empty, pageless, missing, twice, top;
};

// Builds a tree in which each odd tag breaks one rule of the tag tools and is otherwise ordinary,
// so that a refusal can be traced to that rule. Every number is reserved before any dictionary is
// written, since parents list their children and children name their parents. The file is built
// last, once all reserved objects are set.
TaggedPage tagged_page() {
  quarn_testkit::PdfBuilder b;
  TaggedPage t{};
  auto root = b.reserve(), doc = b.reserve();
  t.p = b.reserve(), t.sect = b.reserve(), t.child = b.reserve(), t.th = b.reserve(), t.empty = b.reserve();
  t.pageless = b.reserve(), t.missing = b.reserve(), t.twice = b.reserve(), t.top = b.reserve();
  b.add_font("F1");
  // The page marks its one line with the number 0. That is the content the tags below point to,
  // and any other number in a tag's /K points to nothing on this page.
  auto page = b.add_page("/P << /MCID 0 >> BDC BT /F1 24 Tf 72 700 Td (Hello) Tj ET EMC", 612, 792,
                         "/StructParents 0");
  const auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  const std::string pg = " /Pg " + ref(page);
  b.set(root, "<< /Type /StructTreeRoot /K [" + ref(doc) + " " + ref(t.top) + "] >>");
  // The Document tag lists `twice` two times and does not list `child`, which belongs to the
  // section, or `top`, which is listed by the tree's root. These omissions and the repeat are
  // deliberate: several expected sentences rest on how often a parent lists a tag.
  b.set(doc, "<< /Type /StructElem /S /Document /P " + ref(root) + " /K [" + ref(t.p) + " " + ref(t.sect) + " " +
                 ref(t.th) + " " + ref(t.empty) + " " + ref(t.pageless) + " " + ref(t.missing) + " " +
                 ref(t.twice) + " " + ref(t.twice) + "] >>");
  // Writes the part common to the tags and leaves /Pg and /K to the caller, so that a tag can lack
  // a page or have empty content without a special case here.
  const auto leaf = [&](std::uint32_t n, const std::string& type, std::uint32_t parent, const std::string& rest) {
    b.set(n, "<< /Type /StructElem /S /" + type + " /P " + ref(parent) + rest + " >>");
  };
  // The ordinary tag: its page is given, its content exists and its parent lists it once. Rows
  // that judge a property value or a new place use it, so that nothing about the tag itself gets
  // in the way.
  leaf(t.p, "P", doc, pg + " /K 0");
  // Its /K holds a tag and no marked content number, so it is a branch. Marking it as an artifact
  // is refused with advice to pick a leaf.
  leaf(t.sect, "Sect", doc, " /K [" + ref(t.child) + "]");
  // Sits one level deeper than the other paragraphs. Moving P beside it is refused because the
  // parents differ: Document for P and Sect for this one.
  leaf(t.child, "P", t.sect, pg + " /K 0");
  leaf(t.th, "TH", doc, pg + " /K 0");
  // An empty list means the tag has a page and a parent but nothing marked on the page, which the
  // artifact tool reports as having no direct marked content.
  leaf(t.empty, "P", doc, pg + " /K []");
  // Here /Pg is left out, and neither Document nor the root gives a page either, so content 0
  // cannot be tied to any page by looking further up.
  leaf(t.pageless, "P", doc, " /K 0");
  // The page exists but holds only content 0, so looking for number 7 there finds nothing.
  leaf(t.missing, "P", doc, pg + " /K 7");
  leaf(t.twice, "P", doc, pg + " /K 0");
  leaf(t.top, "P", t.p, pg + " /K 0");  // whose parent, P, does not list it
  b.add_catalog_entry("/MarkInfo << /Marked true >> /StructTreeRoot " + ref(root));
  t.bytes = b.build();
  return t;
}

// Two pages, the second holding seven paragraphs far apart.
quarn_testkit::Bytes seven_paragraphs_on_page_two() {
  // The seven lines stand 100 points apart in 12 point text, from 720 down to 120, so each is
  // grouped as a paragraph by itself. The first page has just one. A refusal that says "page 2 has
  // 7 paragraphs" therefore shows that the count was taken from the page named in the call.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (One) Tj ET");
  std::string content;
  for (int i = 0; i < 7; ++i)
    content += "BT /F1 12 Tf 72 " + std::to_string(720 - i * 100) + " Td (Paragraph " + std::to_string(i + 1) + ") Tj ET ";
  b.add_page(content);
  return b.build();
}

// One tagged page whose content, one figure's marked content, decodes to
// more bytes (past 256 MiB) than a page's content may be read to.
struct OverfullFigure {
  // The file and the number of its one figure tag, which the rows need to name the tag and cannot
  // know beforehand.
  quarn_testkit::Bytes bytes;
  std::uint32_t figure;
};

// The stream is a 26 byte opening, 268435456 spaces and the 3 byte end mark: 268435485 bytes once
// decoded, 29 more than 256 MiB. Spaces do nothing in a content stream, so its meaning is still
// one marked figure. Compression keeps the file itself small, and the bound is met on decoding,
// not on opening.
OverfullFigure figure_on_an_overfull_page() {
  quarn_testkit::PdfBuilder b;
  OverfullFigure out{};
  auto root = b.reserve();
  out.figure = b.reserve();
  auto page = b.add_page_stream(
      "/Filter /FlateDecode",
      quarn_testkit::flate_repeated("/Figure << /MCID 0 >> BDC ", " ", 268435456, "EMC"), 612, 792,
      "/StructParents 0");
  const auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  b.set(root, "<< /Type /StructTreeRoot /K [" + ref(out.figure) + "] >>");
  // The tag is sound in every other respect: it has a page, a parent that lists it and content 0
  // that the page marks. The refusal can then come from the amount of content alone.
  b.set(out.figure, "<< /Type /StructElem /S /Figure /P " + ref(root) + " /Pg " + ref(page) + " /K 0 >>");
  b.add_catalog_entry("/MarkInfo << /Marked true >> /StructTreeRoot " + ref(root));
  out.bytes = b.build();
  return out;
}

// A page that draws one picture 10,001 times, more objects than a move can select.
quarn_testkit::Bytes crowded_with_pictures() {
  // One image object is drawn again and again, so the file holds little data while the page has
  // many objects. The count is one more than 10,000, and the test expects the object listing to
  // give up on it.
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            std::string(1, '\x80'));
  std::string content;
  // The draws fill rows of 300, one point apart, with rows three points apart. The division comes
  // before the multiplication and drops the fraction: draw 10000 has 100 left over and 33 full
  // rows, so it lands at 100, 99. All of them stay in the lower left part of the page.
  for (int i = 0; i < 10001; ++i)
    content += "q 2 0 0 2 " + std::to_string(i % 300) + " " + std::to_string(i / 300 * 3) + " cm /Im1 Do Q\n";
  b.add_page(content, 612, 792, "/Resources << /XObject << /Im1 " + std::to_string(image) + " 0 R >> >>");
  return b.build();
}

// A page whose content enters a chain of `depth` forms, each drawing the next.
quarn_testkit::Bytes nested_forms(int depth) {
  // Builds the chain from the inside out, because a form can only name a form whose number is
  // known. `inner` holds the latest form and is replaced by the one wrapped around it, so at the
  // end it names the outermost, which the page enters.
  quarn_testkit::PdfBuilder b;
  std::uint32_t inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  // Starts at 1 because the innermost form is already made. For a depth of 33 the loop wraps it 32
  // times, and for a depth of 1 it does not run and the page draws the innermost directly.
  for (int i = 1; i < depth; ++i)
    inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << /F " +
                             std::to_string(inner) + " 0 R >> >>",
                         "/F Do");
  // The name /F is used at every level. Each form and the page carry their own resources, so the
  // same name leads one step further in each time and never back to itself.
  b.add_page("/F Do", 612, 792, "/Resources << /XObject << /F " + std::to_string(inner) + " 0 R >> >>");
  return b.build();
}

// A page that draws one small form `count` times.
quarn_testkit::Bytes many_form_draws(int count) {
  // The counterpart of the nested chain: the forms are entered one after another and never inside
  // each other, so only the number of entries grows. This keeps the limit on depth out of the way
  // when the limit on entries is tested.
  quarn_testkit::PdfBuilder b;
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  std::string content;
  for (int i = 0; i < count; ++i) content += "/F Do\n";
  // The repeated draws compress well. 50001 of them are 300006 bytes of content, but far less in
  // the file.
  b.add_page_stream("/Filter /FlateDecode", quarn_testkit::flate(content), 612, 792,
                    "/Resources << /XObject << /F " + std::to_string(form) + " 0 R >> >>");
  return b.build();
}

// A page of `count` operators that do nothing.
quarn_testkit::Bytes many_operators(std::uint64_t count) {
  // A save and a restore make one unit of two operators, hence half the count: 2000002 operators
  // are 1000001 units. Each save is undone at once, so the graphics state never nests and nothing
  // is drawn. An odd count would come out one operator short.
  quarn_testkit::PdfBuilder b;
  b.add_page_stream("/Filter /FlateDecode", quarn_testkit::flate_repeated("", "q Q\n", count / 2, ""));
  return b.build();
}

// A page showing one line of `words` (each `letters` long, set `size` points
// high) and `covers` black boxes painted after it, over the line or below it.
quarn_testkit::Bytes line_and_boxes(int words, int letters, double size, int covers, bool over) {
  // Makes two heavy cases for the audit from one shape. The text is written first and the boxes
  // after it, since only something painted later can cover the line. Very small sizes let a long
  // line still be ordinary text on one page; to_string writes six decimals, so 0.01 and 0.001
  // survive as written while a size under a millionth would become zero.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string line;
  // One space goes between words and none before the first: 50001 words of one letter give 100001
  // characters.
  for (int i = 0; i < words; ++i) line += (i ? " " : "") + std::string(letters, 'a');
  std::string content = "BT /F1 " + std::to_string(size) + " Tf 10 700 Td (" + line + ") Tj ET 0 g\n";
  // Over the line, the box begins one point under the baseline at 700 and is the text size plus 2
  // high, so for a size of 0.001 it reaches from 699 to about 701. Otherwise it lies from 100 to
  // 120, far below the line, and covers no text at all.
  const std::string box = over ? "10 699 400 " + std::to_string(size + 2) + " re f\n" : "10 100 40 20 re f\n";
  for (int i = 0; i < covers; ++i) content += box;
  b.add_page_stream("/Filter /FlateDecode", quarn_testkit::flate(content));
  return b.build();
}

// The common ground of the tables: two open documents with fixed ids, and the loop that runs a
// table. Tests that need more files open them after these two, which gives them ids from 3 on, and
// their rows rely on those numbers.
class Refusals : public quarn_automation_test::ToolFixture {
 protected:
  // The ids are asserted and not just read, because the JSON of the rows has 1 and 2 written into
  // it. A fatal failure here keeps the test body from running, so a wrong id is reported once and
  // not as a long list of wrong sentences.
  void SetUp() override {
    write("in.pdf", four_pages());
    write("two.pdf", four_pages());
    ASSERT_EQ(open_doc("in.pdf"), 1);
    ASSERT_EQ(open_doc("two.pdf"), 2);
  }

  // Runs the rows in order against the same live documents, so what one call leaves behind is
  // there for the next. Two failures are treated differently: a wrong sentence is noted and the
  // table goes on, while an accepted call ends the table, since it may have changed the documents
  // that later rows count on. The assertion returns from this method only; the test that called it
  // carries on after it.
  void check(const std::vector<Row>& rows) {
    // Read anew on each call because some tests clear the root halfway. The tools quote the root
    // as they hold it, so that spelling is preferred, and the fixture's own folder stands in when
    // there is no root.
    const std::string root = a.root ? a.root->string() : dir.string();
    for (const auto& row : rows) {
      // A tool that is not available is passed over without a failure or a note, so a misspelt
      // tool name in a row can also drop out of sight here. Check the name when adding a row.
      if (!quarn_automation::dispatch::available(row.tool)) continue;
      std::string sentence(row.sentence);
      // The search goes on behind the text just put in, so a folder whose own name held the marker
      // could not make the loop run for ever. The marker is 5 characters long. With the root "/t",
      // "{dir}/newdir/" becomes "/t/newdir/" and the search resumes at position 2.
      for (auto at = sentence.find("{dir}"); at != std::string::npos; at = sentence.find("{dir}", at + root.size()))
        sentence.replace(at, 5, root);
      // Malformed JSON in a row throws here, before the tool is called, and the test then fails
      // with the parser's message instead of a sentence mismatch.
      const Json args = Json::parse(row.args);
      auto out = a.call(row.tool, args);
      ASSERT_FALSE(out) << row.tool << " " << row.args << " was accepted";
      // The whole message is compared, not a part of it, so a changed comma or quotation mark in a
      // tool's wording shows up here and must be changed in the row as well.
      EXPECT_EQ(out.error().message(), sentence) << row.tool << " " << row.args;
    }
  }
};

// The same documents, the first holding a text field "Name", a note and a
// link on page 1 (the note is the page's annotation 2, the link its 4th),
// a bookmark "One" and an added text on page 2.
class RefusalsOnAForm : public Refusals {
 protected:
  // Builds on the two plain documents by running tools on the first; the second stays as it was.
  // The order of the steps fixes the numbers the rows use: the field comes before the note, which
  // makes the note annotation 2 of page 1, and the link comes after both. Adding a step that puts
  // something on page 1 ahead of these would shift those numbers.
  void SetUp() override {
    Refusals::SetUp();
    const std::pair<const char*, const char*> steps[] = {
        {"form_add_field", R"({"doc":1,"page":1,"type":"text","name":"Name","rect":[100,100,250,130]})"},
        {"comment_add", R"({"doc":1,"page":1,"type":"note","at":[300,100],"contents":"Look"})"},
        {"link_add", R"({"doc":1,"page":1,"rect":[100,200,200,220],"url":"https://example.com/"})"},
        {"bookmark_add", R"({"doc":1,"title":"One","page":1})"},
        {"page_add_text", R"({"doc":1,"page":2,"text":"Added","at":[100,100]})"},
    };
    // Any step that fails stops the set-up with the tool's name, since the tables below would
    // otherwise be refused for a missing field or comment and not for the reason they test.
    for (const auto& [tool, step] : steps) ASSERT_TRUE(a.call(tool, Json::parse(step))) << tool;
  }
};

}  // namespace

// Automation object.
TEST_F(Refusals, AutomationObject) {
  // A third document with three pages, unlike the four of the others, so a sentence that says "3
  // pages" proves that the count comes from the document named in the call.
  quarn_testkit::PdfBuilder three;
  for (int i = 1; i <= 3; ++i) three.add_page("");
  write("three.pdf", three.build());
  ASSERT_EQ(open_doc("three.pdf"), 3);
  // A page number may go up to the page count, but a move may also aim behind the last page, so
  // its range ends at 4 for three pages. The doc values 0, 99, "x" and -1 show three kinds of
  // refusal: an id that is not open, a value of the wrong type and a negative one. Zero counts as
  // an unknown id, not as a negative number.
  check({
      {"page_delete", R"({"doc":3,"pages":[5]})",
       "page 5 is out of range: the document has 3 pages"},
      {"page_enhance_camera", R"({"doc":3,"page":0})",
       "page 0 is out of range: the document has 3 pages"},
      {"page_move", R"({"doc":3,"pages":[1],"to":5})",
       "to must be between 1 and 4 (the document has 3 pages)"},
      {"doc_close", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"doc_close", R"({"doc":"x"})",
       "doc must be an integer"},
      {"doc_close", R"({"doc":99})",
       "no open document with id 99 (see doc_list)"},
      {"doc_close", R"({"doc":-1})",
       "doc must be positive"},
      {"doc_save", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"doc_save", R"({"doc":"x"})",
       "doc must be an integer"},
      {"doc_save", R"({"doc":99})",
       "no open document with id 99 (see doc_list)"},
      {"doc_save", R"({"doc":-1})",
       "doc must be positive"},
      {"page_move", R"({"doc":3,"pages":[1]})",
       "page_move: missing argument to"},
  });
}

// Command and inspection tools.
TEST_F(Refusals, CommandAndInspectionTools) {
  // Leaving out doc works only when a single document is open. Two are open here, so the last call
  // has to be told which one, and it says so although its max_side is unusable too. In the batch
  // call the wrong stop_on_error is reported before the unknown command id in its step is ever
  // tried.
  check({
      {"command_batch", R"({"steps":"x"})",
       "steps must be an array"},
      {"command_batch", R"({"steps":[{"id":"x"}],"stop_on_error":"yes"})",
       "stop_on_error must be true or false"},
      {"command_list", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"command_list", R"({"doc":"x"})",
       "doc must be an integer"},
      {"command_list", R"({"doc":-1})",
       "doc must be positive"},
      {"command_run", R"({"id":"nope"})",
       "unknown command id nope; see command_list"},
      {"doc_inspect", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"doc_inspect", R"({"doc":"x"})",
       "doc must be an integer"},
      {"doc_inspect", R"({"doc":-1})",
       "doc must be positive"},
      {"render_preview", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"render_preview", R"({"doc":"x"})",
       "doc must be an integer"},
      {"render_preview", R"({"doc":-1})",
       "doc must be positive"},
      {"render_preview", R"({"max_side":0})",
       "give doc from doc_list (a single open document is selected automatically)"},
  });
}

// Reading-view tools.
TEST_F(Refusals, ReadingViewTools) {
  // The custom mode needs two colours, and its sentence names the ones that are missing: both, or
  // just text when the background was given. A mode of null is treated like no mode. The rows for
  // the other settings use the mode "off", which needs nothing more, so that the value under test
  // is the first thing wrong.
  check({
      {"view_reading_colors", R"({"doc":1,"mode":"custom"})",
       "custom needs text and background as #rrggbb"},
      {"view_reading_colors", R"({"doc":1})",
       "mode is required (one of: off, black-on-white, white-on-black, yellow-on-black, green-on-black, custom)"},
      {"view_reading_colors", R"({"doc":1,"mode":null})",
       "mode is required (one of: off, black-on-white, white-on-black, yellow-on-black, green-on-black, custom)"},
      // The document is found before the mode is read.
      {"view_reading_colors", R"({"doc":9})", "no open document with id 9 (see doc_list)"},
      {"view_reading_colors", R"({"doc":1,"mode":"custom","background":"#ffffff"})",
       "custom needs text as #rrggbb"},
      {"view_hide_images", R"({"doc":1,"hidden":"yes"})",
       "hidden must be true or false"},
      {"view_hide_text", R"({"doc":1,"hidden":"yes"})",
       "hidden must be true or false"},
      {"view_reading_colors", R"({"doc":1,"mode":"off","background":5})",
       "background must be a string"},
      {"view_reading_colors", R"({"doc":1,"mode":"off","line_art":"yes"})",
       "line_art must be true or false"},
      {"view_reading_colors", R"({"doc":1,"mode":"nope"})",
       "unknown mode \"nope\"; expected one of: off, black-on-white, white-on-black, yellow-on-black, green-on-black, custom"},
      {"view_reading_colors", R"({"doc":1,"mode":5})",
       "mode must be a string"},
      {"view_reading_colors", R"({"doc":1,"mode":"off","only_black":"yes"})",
       "only_black must be true or false"},
      {"view_reading_colors", R"({"doc":1,"mode":"off","text":5})",
       "text must be a string"},
  });
}

// Document tools run by the entry.
TEST_F(Refusals, DocumentToolsRunByTheEntry) {
  // The value is quoted back without quotation marks here, unlike in most of the tables, and the
  // comparison is exact.
  check({
      {"standards_remove_id", R"({"doc":1,"standard":"nope"})",
       "standard must be pdfa or pdfx, not nope"},
  });
}

// Page tools run by the entry.
TEST_F(Refusals, PageToolsRunByTheEntry) {
  // The upper end of the range in the first sentence is the document's own page count, 4. The
  // style row gives a valid range so that the style is reached. The rotation row has an unusable
  // id as well: the angle is judged before the document is looked up, so the angle is what is
  // reported.
  check({
      {"page_number", R"({"doc":1,"from":0,"to":1})",
       "from and to must satisfy 1 ≤ from ≤ to ≤ 4"},
      {"page_number", R"({"doc":1,"from":1,"to":1,"style":"nope"})",
       "unknown style \"nope\""},
      {"page_rotate", R"({"degrees":1,"doc":0})",
       "degrees must be a multiple of 90"},
  });
}

// Scan and camera enhancement tools and page-view geometry.
TEST_F(Refusals, ScanAndCameraEnhancementToolsAndPageViewGeometry) {
  // The camera tool looks for the edges of a photographed sheet before it judges the level. The
  // page shows nothing but a line of text, so it fails on the edges although the level of -1 is
  // wrong too. The scan tool has no such step and reports the level.
  check({
      {"page_enhance_camera", R"({"doc":1,"page":1,"level":-1})",
       "the document's edges could not be found on this page: pass `corners` [x1, y1, x2, y2, x3, y3, x4, y4]"},
      {"page_enhance_scan", R"({"doc":1,"level":-1})",
       "level must be between 0 and 100, not -1"},
  });
}

// Bookmark tools run by the entry.
TEST_F(Refusals, BookmarkToolsRunByTheEntry) {
  // Both rows fix an order. The first document has no bookmarks, yet the two-number colour is
  // reported and not the missing bookmark. In the second, a call that would change nothing is
  // refused before the id 0 is looked up.
  check({
      {"bookmark_set_style", R"({"doc":1,"path":[1],"color":[1,1]})",
       "color must be [r, g, b], each from 0 to 1"},
      {"bookmark_set_style", R"({"doc":0,"path":[1]})",
       "give color, bold or italic"},
  });
}

// Text reading tools.
TEST_F(Refusals, TextReadingTools) {
  // An empty list and a value that is no list get different sentences: the first speaks of the
  // number of styles, the second of what levels is for.
  check({
      {"bookmark_from_text_styles", R"({"doc":1,"levels":[]})",
       "levels must list 1 to 9 styles"},
      {"bookmark_from_text_styles", R"({"doc":1,"levels":"x"})",
       "levels must list a style for each bookmark level"},
  });
}

// Font tools for text editing.
TEST_F(Refusals, FontToolsForTextEditing) {
  // The folders in the first row do not need to exist, because their number is judged before any
  // of them is opened. In the second, an entry of the wrong type is described as a single
  // directory.
  check({
      {"text_font_files", R"({"directories":["x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x","x"]})",
       "directories must be at most 16 paths"},
      {"text_font_files", R"({"directories":[5]})",
       "directory must be a path"},
  });
}

// Paragraph and line editing tools.
TEST_F(Refusals, ParagraphAndLineEditingTools) {
  // Paragraphs are counted from 1, so both 0 and 9 fall outside a page with one paragraph and
  // share one sentence.
  check({
      {"text_edit", R"({"doc":1,"page":1,"paragraph":9,"text":"x"})",
       "paragraph 9 is out of range: page 1 has 1 paragraphs"},
      {"text_edit", R"({"doc":1,"page":1,"paragraph":0,"text":"x"})",
       "paragraph 0 is out of range: page 1 has 1 paragraphs"},
  });
}

// Superscript and subscript tool.
TEST_F(Refusals, SuperscriptAndSubscriptTool) {
  // The four faulty ranges are one number, another single number, three numbers and a negative
  // start, and all get the sentence that explains the whole form. Its upper bound is the length of
  // "Page 1" in bytes. The script names are matched with their letter case, so "Superscript" is as
  // unknown as "nope".
  check({
      {"text_script", R"({"doc":1,"page":1,"paragraph":1,"script":"superscript","range":[1]})",
       "range must be [start, end]: UTF-8 byte offsets of the paragraph's editor_text (from text_paragraphs) with start < end <= 6"},
      {"text_script", R"({"doc":1,"page":1,"paragraph":1,"script":"nope"})",
       "unknown script \"nope\" (superscript, subscript)"},
      {"text_script", R"({"doc":1,"page":1,"paragraph":1,"script":"superscript","range":[0]})",
       "range must be [start, end]: UTF-8 byte offsets of the paragraph's editor_text (from text_paragraphs) with start < end <= 6"},
      {"text_script", R"({"doc":1,"page":1,"paragraph":1,"script":"superscript","range":[1,2,3]})",
       "range must be [start, end]: UTF-8 byte offsets of the paragraph's editor_text (from text_paragraphs) with start < end <= 6"},
      {"text_script", R"({"doc":1,"page":1,"paragraph":1,"script":"superscript","range":[-1,3]})",
       "range must be [start, end]: UTF-8 byte offsets of the paragraph's editor_text (from text_paragraphs) with start < end <= 6"},
      {"text_script", R"({"doc":1,"page":1,"paragraph":1,"script":"Superscript"})",
       "unknown script \"Superscript\" (superscript, subscript)"},
  });
}

// Page image tools.
TEST_F(Refusals, PageImageTools) {
  // The picture file is needed because an image must exist before its crop or position can be
  // judged. Page 1 of the plain document is enough for the hit test, whose point is refused for
  // having one coordinate.
  write("picture.pdf", one_picture());
  ASSERT_EQ(open_doc("picture.pdf"), 3);
  // The corner 1e308 is a valid JSON number and a finite double, yet it is far beyond the largest
  // float, about 3.4e38. Values like this pass the argument reader as numbers and have to be
  // caught by the tool, which answers for the crop and for the position in its own words.
  check({
      {"image_edit", R"({"doc":3,"page":1,"image":1,"action":"crop","rect":[0,0,1e308,1e308]})",
       "invalid crop"},
      {"image_edit", R"({"doc":3,"page":1,"image":1,"action":"move","rect":[0,0,1e308,1e308]})",
       "invalid position"},
      {"image_hit", R"({"doc":1,"page":1,"point":[1]})",
       "point must contain two finite coordinates"},
  });
}

// Paths the tools are given, refused where they lead: under a root folder
// a path through a file and a missing folder's name that names no file
// (refused for what it is, not as outside the root), and under automation
// roots (a read and a write folder) a write outside the write folder,
// through a link that leads nowhere, up out of a folder that does not exist
// and by a name too long for the file system.
TEST_F(Refusals, FileAccessConfinement) {
  // The first and last paths name nothing that can be read: one goes on below a file, the other
  // names a folder that is not there. Both sentences show the path as given and the full path it
  // led to. The save in the middle is refused for the trailing slash, which leaves no file name.
  check({
      {"accessibility_review_load", R"({"doc":1,"path":"in.pdf/x.json"})",
       "in.pdf/x.json: Not a directory (looked for {dir}/in.pdf/x.json, --root {dir})"},
      {"doc_save", R"({"doc":1,"path":"newdir/"})", "{dir}/newdir/: not a file path"},
      {"accessibility_review_load", R"({"doc":1,"path":"newdir/"})",
       "newdir/ not found (looked for {dir}/newdir/, --root {dir})"},
  });
  // Checked apart from the sentence, because a tool could refuse correctly and still have created
  // the missing folder on the way.
  EXPECT_FALSE(std::filesystem::exists(dir / "newdir")) << "a refused save made its folder";
  // Copied out while the root is still set. It is cleared a few steps further on, and the expected
  // sentences need this exact spelling of the path afterwards.
  const std::string base = a.root->string();
  // The folders for reading and writing must be there before the roots are made from them. The
  // link inside the write folder points to a name that nothing creates, so its own place is
  // allowed but what it leads to does not exist.
  std::filesystem::create_directories(dir / "read");
  std::filesystem::create_directories(dir / "write");
  std::filesystem::create_symlink(dir / "nowhere", dir / "write" / "dangling");
  // Clears the single root first, so that the separate read and write folders decide from here on.
  // The sentences change with it, from "not found" with the root quoted to "automation path
  // rejected".
  a.root.reset();
  a.with_automation_roots(quarn_automation::file_access::AutomationRoots::make(dir / "read", dir / "write").value());
  // Puts the path into the JSON text as it is, without escaping, so it must not contain a
  // quotation mark or a backslash. The list of decisions is empty and valid, which leaves the path
  // as the only thing to refuse.
  const auto save = [&](const std::string& path) {
    return R"({"decisions":[],"doc":1,"path":")" + path + R"("})";
  };
  // One path for each way out of the write folder. The climbing one would end inside the folder if
  // read as plain text, but it steps up from a folder that does not exist, so it cannot be
  // followed on disk. The long name has 300 letters before its extension, where common file
  // systems allow 255 bytes.
  const std::string outside = base + "/elsewhere.json", dangling = base + "/write/dangling/x.json",
                    climbing = base + "/write/missing/../x.json", too_long = base + "/write/" + std::string(300, 'x') + ".json",
                    unnamed = base + "/write/missing/";
  // The calls are kept in an array because the rows only point to their text. The temporary
  // strings returned by `save` would be gone by the time the table is run.
  const std::string calls[] = {save(outside), save(dangling), save(climbing), save(too_long), save(unnamed)};
  // Matched to the calls by position. The loop below counts the calls alone, so a call added
  // without its sentence would read past the end of this array.
  const std::string sentences[] = {
      "automation path rejected: outside the write root " + base + "/write: " + outside,
      "automation path rejected: a link that leads nowhere: " + dangling,
      "automation path rejected: parent traversal below a folder that doesn't exist: " + climbing,
      "automation path rejected: cannot resolve " + too_long + ": File name too long",
      "automation path rejected: cannot resolve " + unnamed + ": entity not found",
  };
  // The rows borrow from both arrays, which live to the end of the test and so outlast the check.
  std::vector<Row> rows;
  for (std::size_t i = 0; i < std::size(calls); ++i)
    rows.push_back({"accessibility_review_save", calls[i].c_str(), sentences[i]});
  check(rows);
}

// Document open, save and close tools.
TEST_F(Refusals, DocumentOpenSaveAndCloseTools) {
  // doc 1 edited, doc 3 made in memory, doc 4 signed.
  ASSERT_TRUE(a.call("page_rotate", Json::parse(R"({"doc":1,"degrees":90})")));
  // A blank document made in memory takes the next id, 3, and has no file behind it. Saving it
  // without a path is refused for that reason.
  ASSERT_TRUE(a.call("doc_create", Json::parse(R"({"from":"blank"})")));
  write("signed.pdf", signed_page());
  // The id confirms that the blank document took 3. A different order of these steps would swap
  // the two and with them the last rows.
  ASSERT_EQ(open_doc("signed.pdf"), 4);
  // An empty path and "." both lead to the root folder itself, hence the same sentence. The
  // document turned in the set-up is still unsaved when the close is tried, because every save
  // before it in the table is refused. The signed file is refused only for a full rewrite, and its
  // sentence names the other way of saving.
  check({
      {"doc_close", R"({"doc":1,"discard_changes":"yes"})",
       "discard_changes must be true or false"},
      {"doc_open", R"({"path":5})",
       "path must be a string"},
      {"doc_save", R"({"doc":1,"flatten_fill_sign":"yes"})",
       "flatten_fill_sign must be true or false"},
      {"doc_save", R"({"doc":1,"full":"yes"})",
       "full must be true or false"},
      {"doc_save", R"({"doc":1,"path":""})",
       "{dir}: is a folder, not a file"},
      {"doc_save", R"({"doc":1,"path":5})",
       "path must be a string"},
      {"doc_save", R"({"doc":1,"path":"."})",
       "{dir}: is a folder, not a file"},
      {"doc_close", R"({"doc":1})",
       "the document has unsaved changes: save it with doc_save, or pass discard_changes: true"},
      {"doc_save", R"({"doc":3})",
       "the document has never been saved: pass a path"},
      {"doc_save", R"({"doc":4,"full":true})",
       "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)"},
  });
}

// Revisions and paragraph listings.
TEST_F(Refusals, RevisionsAndParagraphListings) {
  // Listing more pages than the listings keep drops every listing, doc 2's among them;
  // page 1 of doc 1 is then listed again and its one paragraph moved.
  ASSERT_TRUE(a.call("text_paragraphs", Json::parse(R"({"doc":2,"page":1})")));
  // Takes id 3. Its 257 pages exist to be listed one after another and push the earlier listings
  // out.
  ASSERT_TRUE(a.call("doc_create", Json::parse(R"({"from":"blank","pages":257})")));
  // Each page is listed by a call of its own, since it is the number of pages listed that matters.
  // The list for document 2 was made before these, so it is among the ones dropped.
  for (int page = 1; page <= 257; ++page)
    ASSERT_TRUE(a.call("text_paragraphs", Json{{"doc", 3}, {"page", page}}));
  // A fresh listing for document 1 after the drop. Without it the later rows for this page would
  // say that the listing is gone and not that the paragraph has changed.
  ASSERT_TRUE(a.call("text_paragraphs", Json::parse(R"({"doc":1,"page":1})")));
  // Moving the listed paragraph leaves the listing in place but makes its entry out of date, which
  // is the state the "no longer a paragraph of its own" sentence describes.
  ASSERT_TRUE(a.call("object_move", Json::parse(R"({"doc":1,"page":1,"objects":[{"kind":"text","index":1}],
                                                     "offset":[50,0],"generation":0})")));
  // Opened last and never listed in this test, so the refusal for its paragraph 0 has to find the
  // number 7 without an earlier listing.
  write("seven.pdf", seven_paragraphs_on_page_two());
  ASSERT_EQ(open_doc("seven.pdf"), 4);
  // Number 0 is refused by the page's count whatever has become of the listing. Number 1 is within
  // the count, so the state of the listing decides: edited for document 1, dropped for document 2.
  // Page 3 of document 2 was not listed here at all and is still answered in the words for a
  // dropped listing.
  check({
      {"text_edit", R"({"doc":4,"page":2,"paragraph":0})",
       "paragraph 0 is out of range: page 2 has 7 paragraphs"},
      {"text_edit", R"({"doc":1,"page":1,"paragraph":0})",
       "paragraph 0 is out of range: page 1 has 1 paragraphs"},
      {"text_edit_layout", R"({"doc":1,"page":1,"paragraph":0})",
       "paragraph 0 is out of range: page 1 has 1 paragraphs"},
      {"text_script", R"({"doc":1,"page":1,"paragraph":0,"script":"superscript"})",
       "paragraph 0 is out of range: page 1 has 1 paragraphs"},
      {"text_edit", R"({"doc":1,"page":1,"paragraph":1})",
       "paragraph 1 of page 1 is no longer a paragraph of its own: an edit changed it or how the page is grouped. List the page again with text_paragraphs"},
      {"text_edit", R"({"doc":2,"page":1,"paragraph":1})",
       "page 1 has no paragraph listing any more: too many pages were listed and the oldest listings were dropped. List the page again with text_paragraphs"},
      {"text_edit", R"({"doc":2,"page":3,"paragraph":1})",
       "page 3 has no paragraph listing any more: too many pages were listed and the oldest listings were dropped. List the page again with text_paragraphs"},
  });
}

// Initial view tool.
TEST_F(Refusals, InitialViewTool) {
  // This tool has words of its own for a page that is not there, "page 99 does not exist", without
  // the page count that most other tools add. The wrong names also differ: a binding is answered
  // with the two allowed values, while a layout or a navigation is only called unknown.
  check({
      {"doc_initial_view", R"({"doc":1,"binding":"nope"})",
       "binding is left or right, not \"nope\""},
      {"doc_initial_view", R"({"doc":1,"center_window":"yes"})",
       "center_window must be true or false"},
      {"doc_initial_view", R"({"doc":1,"layout":"nope"})",
       "unknown layout \"nope\""},
      {"doc_initial_view", R"({"doc":1,"layout":5})",
       "layout must be a string"},
      {"doc_initial_view", R"({"doc":1,"navigation":"nope"})",
       "unknown navigation \"nope\""},
      {"doc_initial_view", R"({"doc":1,"navigation":5})",
       "navigation must be a string"},
      {"doc_initial_view", R"({"doc":1,"page":99})",
       "page 99 does not exist"},
  });
}

// Header, footer, watermark and background tools.
TEST_F(Refusals, HeaderFooterWatermarkAndBackgroundTools) {
  // A page list can fail in four ways, and the same four sentences serve several of these tools:
  // empty, a number below 1, an entry that is no integer and a page past the end. The watermark
  // rows show an order: a bad page list is reported even when no text was given, but with the
  // pages left out the missing text comes before the wrong type of `behind`.
  check({
      {"doc_backdrops", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"doc_backdrops", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"doc_backdrops", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"doc_backdrops", R"({"doc":1,"pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"doc_background", R"({"doc":1,"color":5})",
       "color must be a string"},
      {"doc_background", R"({"doc":1,"file":5})",
       "file must be a string"},
      {"doc_background", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"doc_background", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"doc_background", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"doc_background", R"({"doc":1,"pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"doc_header_footer", R"({"doc":1,"color":5})",
       "color must be a string"},
      {"doc_header_footer", R"({"doc":1,"font":"nope"})",
       "font must be \"Helvetica\", \"Times\" or \"Courier\", not \"nope\""},
      {"doc_header_footer", R"({"doc":1,"font":5})",
       "font must be a string"},
      {"doc_header_footer", R"({"doc":1,"margins":[1,1,1]})",
       "margins must be 4 numbers"},
      {"doc_header_footer", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"doc_header_footer", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"doc_header_footer", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"doc_header_footer", R"({"doc":1,"pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"doc_remove_marks", R"({"doc":1,"kind":"nope"})",
       "unknown kind \"nope\""},
      {"doc_remove_marks", R"({"doc":1,"kind":5})",
       "kind must be a string"},
      {"doc_remove_marks", R"({"doc":1,"kind":"watermark","pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"doc_remove_marks", R"({"doc":1,"kind":"watermark","pages":[]})",
       "pages must list at least one page"},
      {"doc_remove_marks", R"({"doc":1,"kind":"watermark","replace":"yes"})",
       "replace must be true or false"},
      {"doc_watermark", R"({"doc":1,"behind":"yes"})",
       "missing argument text"},
      {"doc_watermark", R"({"doc":1,"file":5})",
       "file must be a string"},
      {"doc_watermark", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"doc_watermark", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"doc_watermark", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"doc_watermark", R"({"doc":1,"pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"doc_watermark", R"({"doc":1,"text":5})",
       "text must be a string"},
  });
}

// Page rendering tool.
TEST_F(Refusals, PageRenderingTool) {
  // The resolutions 0.5 and 600.5 lie just outside the two ends of the range, which shows that a
  // fraction is not rounded into it. An index of 2.5 is refused for its type, while 0 and -3 are
  // integers and are refused for their value. The two hiding options exclude each other, and that
  // is said before either zero is judged.
  check({
      {"page_render", R"({"doc":1,"page":1,"dpi":0.5})",
       "dpi must be between 1 and 600"},
      {"page_render", R"({"doc":1,"page":1,"dpi":"x"})",
       "dpi must be a number"},
      {"page_render", R"({"doc":1,"page":1,"hide_added_text":0})",
       "hide_added_text must be a positive added text index from object_list"},
      {"page_render", R"({"doc":1,"page":1,"hide_added_text":"x"})",
       "hide_added_text must be an integer"},
      {"page_render", R"({"doc":1,"page":1,"hide_text_block":0})",
       "hide_text_block must be a positive paragraph index from text_paragraphs"},
      {"page_render", R"({"doc":1,"page":1,"hide_text_block":"x"})",
       "hide_text_block must be an integer"},
      {"page_render", R"({"doc":1,"page":1,"hide_text_block":0,"hide_added_text":0})",
       "choose only one of hide_text_block and hide_added_text"},
      {"page_render", R"({"doc":1,"page":1,"hide_text_block":-3})",
       "hide_text_block must be a positive paragraph index from text_paragraphs"},
      {"page_render", R"({"doc":1,"page":1,"hide_added_text":-3})",
       "hide_added_text must be a positive added text index from object_list"},
      {"page_render", R"({"doc":1,"page":1,"hide_text_block":2.5})",
       "hide_text_block must be an integer"},
      {"page_render", R"({"doc":1,"page":1,"dpi":600.5})",
       "dpi must be between 1 and 600"},
  });
}

// Text extract and find tools.
TEST_F(Refusals, TextExtractAndFindTools) {
  // The page values are judged in different words: a list entry of 0 is told where numbering
  // starts, while a single page or start_page of 0 is called out of range. The query is also given
  // in the rows about limit, skip and start_page, because a call without it is refused for that
  // alone, as the last row shows.
  check({
      {"page_render", R"({"doc":1,"page":0})",
       "page 0 is out of range: the document has 4 pages"},
      {"text_extract", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"text_extract", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"text_extract", R"({"doc":1,"pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"text_extract", R"({"doc":1,"rect":[1,1,1]})",
       "rect must be an array of 4 numbers"},
      {"text_find", R"({"doc":1,"query":"x","limit":"x"})",
       "limit must be an integer"},
      {"text_find", R"({"doc":1,"query":5})",
       "query must be a string"},
      {"text_find", R"({"doc":1,"query":"x","skip":"x"})",
       "skip must be an integer"},
      {"text_find", R"({"doc":1,"query":"x","start_page":0})",
       "start_page 0 is out of range: the document has 4 pages"},
      {"text_find", R"({"doc":1,"query":"x","start_page":"x"})",
       "start_page must be an integer"},
      {"text_find", R"({"doc":1})",
       "text_find: missing argument query"},
  });
}

// Word count tool.
TEST_F(Refusals, WordCountTool) {
  // The three exclusions are read as true booleans, so the word "yes" does not pass for one. The
  // page list follows the same rules as in the extraction tool.
  check({
      {"text_word_count", R"({"doc":1,"exclude_code":"yes"})",
       "exclude_code must be true or false"},
      {"text_word_count", R"({"doc":1,"exclude_images":"yes"})",
       "exclude_images must be true or false"},
      {"text_word_count", R"({"doc":1,"exclude_tables":"yes"})",
       "exclude_tables must be true or false"},
      {"text_word_count", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"text_word_count", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"text_word_count", R"({"doc":1,"pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
  });
}

// Document creation tool.
TEST_F(Refusals, DocumentCreationTool) {
  // A height of 2.5 is a number and passes the reader, then fails as a page size. The images row
  // has an empty list of paths as well as a resolution of 0, and the resolution is what is
  // reported. A text document may come from either of two arguments, so its sentence names both.
  check({
      {"doc_create", R"({"from":"nope"})",
       "unknown source \"nope\""},
      {"doc_create", R"({"from":5})",
       "from must be a string"},
      {"doc_create", R"({"from":"blank","height":2.5})",
       "invalid page size or count"},
      {"doc_create", R"({"from":"blank","height":"x"})",
       "height must be a number"},
      {"doc_create", R"({"from":"blank","name":5})",
       "name must be a string"},
      {"doc_create", R"({"from":"blank","pages":"x"})",
       "pages must be an integer"},
      {"doc_create", R"({"from":"blank","width":"x"})",
       "width must be a number"},
      {"doc_create", R"({"from":"text"})",
       "text needs `text` or `path`"},
      {"doc_create", R"({"from":"images","paths":[],"dpi":0})",
       "image DPI must be finite and between 1 and 1200"},
      {"doc_create", R"({"from":"images"})",
       "missing argument paths"},
  });
}

// Combine and insert tools.
TEST_F(Refusals, CombineAndInsertTools) {
  // An entry in `pages` is named by its position counted from 0, unlike page numbers: in [2,0] the
  // first bad entry is pages[0], and in ["1-2",3] it is pages[1]. The number of files is judged
  // before any is opened, so the one path "x" need not exist. A missing second file is reported
  // ahead of the unusable `out`.
  check({
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"field_conflicts":"nope"})",
       "field_conflicts must be \"rename\" or \"merge\", not \"nope\""},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"field_conflicts":5})",
       "field_conflicts must be a string"},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"groups":[]})",
       "groups must list a number (or null) for each path"},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"pages":[]})",
       "pages must list a range (or null) for each path"},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"pages":[2,0]})",
       "pages[0] must be a range string or null"},
      {"doc_combine", R"({"paths":["x"]})",
       "combine needs at least two files"},
      {"doc_combine", R"({"paths":[5]})",
       "paths must be an array of strings"},
      {"doc_combine", R"({"paths":["in.pdf","gone.pdf"],"out":5})",
       "gone.pdf not found (looked for {dir}/gone.pdf, --root {dir})"},
      {"doc_combine", R"({"paths":["in.pdf"]})",
       "combine needs at least two files"},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"pages":["1-2"]})",
       "pages must list a range (or null) for each path"},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"pages":["1-2",3]})",
       "pages[1] must be a range string or null"},
      {"page_insert_blank", R"({"at":1,"doc":1,"height":"x"})",
       "height must be a number"},
      {"page_insert_blank", R"({"at":1,"doc":1,"width":"x"})",
       "width must be a number"},
      {"page_insert_blank", R"({"doc":1,"at":1,"width":0})",
       "width and height must be between 1 and 14400 points"},
      {"page_insert_file", R"({"at":1,"doc":1,"path":"in.pdf","pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"page_insert_file", R"({"doc":1,"at":1,"path":"two.pdf","pages":[]})",
       "pages must list at least one page"},
      {"page_insert_file", R"({"doc":1,"path":"two.pdf"})",
       "missing argument at"},
      // The document is looked up first, and the position is read before the file.
      {"page_insert_file", R"({"doc":9})",
       "no open document with id 9 (see doc_list)"},
      {"page_insert_file", R"({"doc":1,"at":1})",
       "missing argument path"},
      {"page_insert_blank", R"({"doc":9})",
       "no open document with id 9 (see doc_list)"},
      {"page_insert_blank", R"({"doc":1})",
       "missing argument at"},
  });
}

// Page extraction and delivery.
TEST_F(Refusals, PageExtractionAndDelivery) {
  // These rows are not free of effects. The refused value is in some cases read only when the work
  // is done, so files and one open document remain, and the checks after the table look for them.
  // Each written file has its own name under the folder "new", so the checks can tell which call
  // produced it.
  check({
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"open":"yes"})",
       "open must be true or false"},
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"out":5})",
       "out must be a string"},
      {"doc_create_multiple", R"({"paths":["in.pdf","two.pdf"],"open":"yes"})",
       "open must be true or false"},
      {"doc_create_multiple", R"({"paths":["in.pdf","two.pdf"],"out":5})",
       "out must be a string"},
      {"page_extract", R"({"doc":1,"pages":[1],"delete":"yes"})",
       "delete must be true or false"},
      {"page_extract", R"({"doc":1,"pages":[1],"open":"yes"})",
       "open must be true or false"},
      {"page_extract", R"({"doc":1,"pages":[1],"out":5})",
       "out must be a string"},
      {"page_extract", R"({"doc":1,"pages":[1],"separate":"yes"})",
       "separate must be true or false"},
      // Read after the file is written, which stays.
      {"doc_combine", R"({"paths":["in.pdf","two.pdf"],"out":"new/c.pdf","open":"yes"})",
       "open must be true or false"},
      {"page_extract", R"({"doc":1,"pages":[2],"out":"new/ex.pdf","open":"yes"})",
       "open must be true or false"},
      // Read once the output exists.
      {"page_extract", R"({"doc":1,"pages":[2],"out":"new/del.pdf","delete":"yes"})",
       "delete must be true or false"},
  });
  // A copy of the path is taken, because the root may be unset and the fixture's folder is then
  // the right place to look.
  const std::filesystem::path root = a.root ? *a.root : dir;
  // Looks on disk for the three outputs of calls that were refused. A tool changed to read its
  // arguments before writing would make these fail, and the comments in the table would then be
  // out of date as well.
  for (const char* written : {"c.pdf", "ex.pdf", "del.pdf"})
    EXPECT_TRUE(std::filesystem::exists(root / "new" / written)) << written;
  // The one extraction delivered without "out" was opened before its
  // wrong "delete" was read; nothing else was.
  EXPECT_EQ(a.session.documents.size(), 3u);
}

// Page boxes and transitions tools.
TEST_F(Refusals, PageBoxesAndTransitionsTools) {
  // Where a row needs a valid box or style it gives one, so that the later value is reached. The
  // last rectangle has finite corners, but its width is 1e308 less -1e308, or 2e308, which is more
  // than a double can hold. The scale of 0 and the duration of -1 are judged for the Fly style,
  // and the direction 45 against the list allowed for Wipe.
  check({
      {"page_set_box", R"({"doc":1,"box":"nope"})",
       "unknown box \"nope\""},
      {"page_set_box", R"({"doc":1,"box":5})",
       "box must be a string"},
      {"page_set_box", R"({"doc":1,"margins":[1,1,1]})",
       "margins must be 4 numbers"},
      {"page_set_box", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"page_set_box", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"page_set_box", R"({"doc":1,"rect":[1,1,1]})",
       "rect must be 4 numbers"},
      {"page_set_box", R"({"doc":1,"box":"crop","margins":[1,1,1,1],"rect":[1,1,2,2]})",
       "pass margins or rect, not both"},
      {"page_set_box", R"({"doc":1,"box":"crop","margins":[-1,0,0,0]})",
       "margins must be zero or more"},
      {"page_set_box", R"({"doc":1,"box":"crop","rect":[1,2,3,"x"]})",
       "rect must be 4 numbers"},
      {"page_transition_set", R"({"doc":1,"display":-0.5})",
       "the display time must be zero or more seconds"},
      {"page_transition_set", R"({"doc":1,"display":"x"})",
       "display must be a number"},
      {"page_transition_set", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"page_transition_set", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"page_transition_set", R"({"doc":1,"style":"nope"})",
       "unknown transition style \"nope\"; one of Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, Uncover, Fade"},
      {"page_transition_set", R"({"doc":1,"style":5})",
       "style must be a string"},
      {"page_transition_set", R"({"doc":1,"style":"Fly","scale":0})",
       "the Fly scale must be more than zero"},
      {"page_transition_set", R"({"doc":1,"style":"Fly","duration":-1})",
       "the transition duration must be zero or more seconds"},
      {"page_transition_set", R"({"doc":1,"style":"Wipe","direction":45})",
       "the direction must be one of [0, 90, 180, 270, 315] degrees"},
      {"page_transition_set", R"({"doc":1,"style":"R","duration":"x"})",
       "duration must be a number"},
      {"page_transition_set", R"({"doc":1,"style":"Split","dimension":5})",
       "dimension must be a string"},
      {"page_transition_set", R"({"doc":1,"style":"Split","motion":5})",
       "motion must be a string"},
      {"page_transition_set", R"({"doc":1,"style":"Fly","opaque":"yes"})",
       "opaque must be true or false"},
      {"page_set_box", R"({"doc":1,"box":"crop","pages":[1],"rect":[-1e308,-1e308,1e308,1e308]})",
       "the rectangle is not a number"},
  });
}

// Split tool.
TEST_F(Refusals, SplitTool) {
  // The rows give a folder that does not exist, yet the rule for splitting is what gets refused,
  // because the rule is worked out first. With a valid rule of two pages per file the missing
  // folder argument is finally noticed; with a rule of 0 the rule still comes first. No rule at
  // all is refused even though the folder is an empty string.
  check({
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","before":[0]})",
       "page numbers start at 1 (got 0)"},
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","before":["x"]})",
       "before must be an array of integers"},
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","bookmarks":"yes"})",
       "bookmarks must be true or false"},
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","every":0})",
       "every must be a positive page count"},
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","every":"x"})",
       "every must be an integer"},
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","max_mb":0})",
       "max_mb must be positive"},
      {"doc_split", R"({"doc":1,"out_dir":"new/out_dir","max_mb":"x"})",
       "max_mb must be a number"},
      {"doc_split", R"({"doc":1,"out_dir":""})",
       "pass exactly one of every (pages per file), before (page numbers), bookmarks: true, or max_mb"},
      // The folder is read once the rule has given the parts.
      {"doc_split", R"({"doc":1,"every":2})",
       "missing argument out_dir"},
      {"doc_split", R"({"doc":1,"every":0})",
       "every must be a positive page count"},
  });
}

// Create from multiple files.
TEST_F(Refusals, CreateFromMultipleFiles) {
  // A file that exists but has an extension no converter takes, so the refusal is about its type
  // and not about a missing file.
  write("note.zzz", "hello");
  // Has the header of a PDF and no object after it. It is accepted as a PDF by its name and fails
  // when it is parsed.
  write("broken.pdf", "%PDF-1.7\ngarbage\n");
  // The two last rows pair a good file with a bad one and expect the whole call to be refused,
  // with the bad file named and its own cause quoted after it.
  check({
      {"doc_create_multiple", R"({"paths":["in.pdf","two.pdf"],"mode":"nope"})",
       "mode must be \"combine\" or \"separate\", not \"nope\""},
      {"doc_create_multiple", R"({"paths":["in.pdf","two.pdf"],"mode":5})",
       "mode must be a string"},
      {"doc_create_multiple", R"({"paths":["in.pdf","two.pdf"],"pages":[]})",
       "pages must list a range (or null) for each path"},
      {"doc_create_multiple", R"({"paths":[]})",
       "paths must list at least one file"},
      {"doc_create_multiple", R"({"paths":["in.pdf","note.zzz"]})",
       "couldn't use note.zzz: this file type can't be converted; use a PDF, an image or a .txt file"},
      {"doc_create_multiple", R"({"paths":["in.pdf","broken.pdf"]})",
       "couldn't use broken.pdf: syntax error at byte 0: no objects found"},
  });
}

// Optimise tool.
TEST_F(Refusals, OptimiseTool) {
  // Optimising rewrites the whole file, which is why a signed document is needed here too: it is
  // refused with the same sentence as a full save.
  write("signed.pdf", signed_page());
  ASSERT_EQ(open_doc("signed.pdf"), 3);
  // The path in the first rows is that of the open document itself, but the faulty setting is
  // reported, so settings are read before the target matters. The one-bit group `mono` has
  // sentences that name the group, while a wrong compression in `color` is only called an unknown
  // compression. An empty name in the discard list is treated as an unknown category and not
  // skipped.
  check({
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","compatibility":"nope"})",
       "unknown compatibility \"nope\" (retain, 1.4, 1.5, 1.6, 1.7, 2.0)"},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","compatibility":5})",
       "compatibility must be a string"},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","discard":[""]})",
       "unknown discard category \"\""},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","discard":"x"})",
       "discard must be an array"},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","discard_alternate_images":"yes"})",
       "discard_alternate_images must be true or false"},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","mono":5})",
       "mono must be an object: { downsample, ppi, above_ppi, compression: ccitt_g4|jbig2|retain }"},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","preset":"nope"})",
       "unknown preset \"nope\" (standard, mobile)"},
      {"doc_optimize", R"({"doc":1,"path":"in.pdf","preset":5})",
       "preset must be a string"},
      {"doc_optimize", R"({"doc":1,"path":"o.pdf","mono":{"downsample":"x"}})",
       "mono downsample must be true or false, not \"x\""},
      {"doc_optimize", R"({"doc":1,"path":"o.pdf","mono":{"compression":"nope"}})",
       "unknown mono compression \"nope\" (ccitt_g4, jbig2, retain)"},
      {"doc_optimize", R"({"doc":1,"path":"o.pdf","mono":{"nope":1}})",
       "unknown mono key \"nope\" (downsample, ppi, above_ppi, compression)"},
      {"doc_optimize", R"({"doc":1,"path":"o.pdf","color":{"compression":"nope"}})",
       "unknown compression \"nope\" (jpeg, zip, retain)"},
      {"doc_optimize", R"({"doc":1,"path":"o.pdf","discard_thumbnails":"yes"})",
       "discard_thumbnails must be true or false"},
      {"doc_optimize", R"({"doc":3,"path":"o.pdf"})",
       "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)"},
  });
}

// Batch processing tool.
TEST_F(Refusals, BatchProcessingTool) {
  // A setting that belongs to a step which was not asked for is refused as such, before its value
  // is judged: a resolution of 71.5 without the ocr step is told about the step, not about a
  // range. With the optimize step present, the ppi of 1 and the quality of 0 are then judged by
  // their own bounds. An empty step list and an unknown step get different sentences.
  check({
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":["convert"],"dpi":71.5})",
       "dpi/language/skip_text_pages settings need the ocr step"},
      {"doc_batch", R"({"out_dir":5,"paths":["in.pdf","two.pdf"],"steps":["convert"]})",
       "out_dir must be a string"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":[],"steps":["convert"]})",
       "paths must be 1 to 1000 files or folders"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":[5],"steps":["convert"]})",
       "paths must be an array of strings"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":["convert"],"ppi":8.5})",
       "ppi/quality settings need the optimize step"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":["convert"],"recursive":"yes"})",
       "recursive must be true or false"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":[]})",
       "steps must be one to three unique steps: convert, ocr, optimize"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":["nope"]})",
       "steps must be unique convert/ocr/optimize steps, with convert first when present"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":[5]})",
       "steps must be an array of strings"},
      {"doc_batch", R"({"out_dir":"new/out_dir","paths":["in.pdf","two.pdf"],"steps":["convert"],"stop_on_error":"yes"})",
       "stop_on_error must be true or false"},
      {"doc_batch", R"({"paths":["in.pdf"],"out_dir":"outb","steps":["optimize"],"dpi":10})",
       "dpi/language/skip_text_pages settings need the ocr step"},
      {"doc_batch", R"({"paths":["in.pdf"],"out_dir":"outb","steps":["optimize"],"ppi":1})",
       "ppi must be 9 to 1600"},
      {"doc_batch", R"({"paths":["in.pdf"],"out_dir":"outb","steps":["optimize"],"ppi":"x"})",
       "ppi must be a number"},
      {"doc_batch", R"({"paths":["in.pdf"],"out_dir":"outb","steps":["optimize"],"quality":0})",
       "quality must be 1 to 100"},
      {"doc_batch", R"({"paths":["in.pdf"],"out_dir":"outb","steps":["optimize"],"quality":"x"})",
       "quality must be an integer"},
      {"doc_batch", R"({"out_dir":"outb","paths":["in.pdf"]})",
       "doc_batch: missing argument steps"},
  });
}

// Bates numbering across files.
TEST_F(Refusals, BatesNumberingAcrossFiles) {
  // A sparse file just past the limit: its size is refused before anything is read.
  std::ofstream(dir / "big.pdf").close();
  // 512 MiB are 536870912 bytes, so this is one byte too many. Growing the file this way writes no
  // data, which keeps the test quick and the disk free.
  std::filesystem::resize_file(dir / "big.pdf", 536870913);
  // An entry that is no object, the number 5, is answered like one without an input path. The
  // empty prefix is allowed, and so that call gets as far as the missing output folder. The prefix
  // "#x" is short enough and fails on the forbidden character, while the two long ones fail on
  // length, and all share one sentence. The same output named twice is refused, since one result
  // would replace the other.
  check({
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"digits":0})",
       "digits must be from 1 to 12"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"digits":"x"})",
       "digits must be an integer"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"dry_run":"yes"})",
       "dry_run must be true or false"},
      {"doc_bates_multi", R"({"files":[]})",
       "files must contain 1 to 1000 entries"},
      {"doc_bates_multi", R"({"files":[5]})",
       "each file needs a non-empty input path"},
      {"doc_bates_multi", R"({"files":"x"})",
       "files must be an array"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"prefix":""})",
       "output directory does not exist: {dir}/new"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"prefix":5})",
       "prefix must be a string"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"start_number":0})",
       "start_number must be a whole number of at least 1"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"suffix":5})",
       "suffix must be a string"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":""}]})",
       "each file needs a non-empty output path"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"b/out.pdf"}],"prefix":"#x"})",
       "prefix and suffix must be at most 128 bytes and cannot contain # or >>"},
      // 129 bytes, and 65 two-byte letters (130 bytes in 65 characters): counted in bytes.
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"prefix":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
       "prefix and suffix must be at most 128 bytes and cannot contain # or >>"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"new/output"}],"suffix":"ééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééééé"})",
       "prefix and suffix must be at most 128 bytes and cannot contain # or >>"},
      {"doc_bates_multi", R"({"files":[{"input":"in.pdf","output":"out.pdf"},{"input":"in.pdf","output":"out.pdf"}]})",
       "two files use the same output path: out.pdf"},
      {"doc_bates_multi", R"({"files":[{"input":"big.pdf","output":"numbered.pdf"}]})",
       "combined Bates input exceeds the 512 MiB safety limit"},
  });
}

// Layer visibility tool.
TEST_F(Refusals, LayerVisibilityTool) {
  // The plain documents have no layers and are answered with a different sentence, so the list of
  // names can only be tested on a file that has some.
  write("layers.pdf", two_layers());
  ASSERT_EQ(open_doc("layers.pdf"), 3);
  // Layers may be named or numbered, and the numbers start at 1, so 0 finds none. The two huge
  // numbers are 2 to the power of 63 and the largest 64-bit unsigned value: both are too large for
  // a signed integer and are answered as layers that are not there, not as values of a wrong type.
  check({
      {"layer_set", R"({"doc":1,"layer":"x","visible":"yes"})",
       "visible must be true or false"},
      {"layer_set", R"({"doc":3,"layer":"Sketch","visible":true})",
       "no such layer; the document's layers are: Notes, Plan"},
      {"layer_set", R"({"doc":3,"layer":0,"visible":true})",
       "no such layer; the document's layers are: Notes, Plan"},
      {"layer_set", R"({"doc":3,"layer":9223372036854775808,"visible":true})",
       "no such layer; the document's layers are: Notes, Plan"},
      {"layer_set", R"({"doc":1,"layer":18446744073709551615,"visible":true})",
       "the document has no layers"},
      {"layer_set", R"({"doc":3,"layer":"Notes"})",
       "layer_set: missing argument visible"},
      {"layer_set", R"({"doc":3,"visible":true})",
       "layer_set: missing argument layer"},
  });
}

// 3-D model tool.
TEST_F(Refusals, ThreeDModelTool) {
  // The first rectangle has sides of zero length and is refused before the unknown activation
  // beside it. The last two rows show where the reading stops: the file is examined before the
  // poster options, and because in.pdf is no model, the faulty poster values are not mentioned.
  check({
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf","rect":[1,1,1,1],"activation":"nope"})",
       "rect must be [x0, y0, x1, y1] with each side at least 1 pt and at most 14400 pt"},
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf","rect":[1,1,1]})",
       "rect must be an array of 4 numbers"},
      // Read in order: the page, rect, activation, then path.
      {"model_add", R"({"doc":1,"page":9})",
       "page 9 is out of range: the document has 4 pages"},
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf"})",
       "missing argument rect"},
      {"model_add", R"({"doc":1,"page":1,"rect":[100,100,200,200],"activation":"Click"})",
       "activation must be one of: click, page_open, page_visible"},
      {"model_add", R"({"doc":1,"page":1,"rect":[100,100,200,200]})",
       "missing argument path"},
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf","rect":[100,100,200,200],"activation":5})",
       "activation must be a string"},
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf","rect":[100,100,200,200],"activation":"nope"})",
       "activation must be one of: click, page_open, page_visible"},
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf","rect":[100,100,200,200],"poster":5})",
       "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)"},
      {"model_add", R"({"doc":1,"page":1,"path":"in.pdf","rect":[100,100,200,200],"poster_page":"x"})",
       "not a 3D model: the file must be U3D (ECMA-363) or PRC (ISO 14739-1)"},
  });
}

// Bookmark tree as JSON.
TEST_F(Refusals, BookmarkTreeAsJSON) {
  // The numbers in brackets give a bookmark's place from the top, counted from 1: [1, 2] is the
  // second child of the first bookmark. The plain documents have no bookmarks, so copying from one
  // ends with nothing to add, but a wrong `position` or `replace` is reported ahead of that.
  // Replacing the outline and placing under a parent contradict each other and are refused
  // together.
  check({
      {"bookmark_copy", R"({"doc":1,"from":0})",
       "document 0 is not open, or its bookmarks can't be read for editing"},
      {"bookmark_copy", R"({"doc":1,"from":1,"parent":[]})",
       "there are no bookmarks to add"},
      {"bookmark_copy", R"({"doc":1,"from":1,"position":"x"})",
       "position must be an integer"},
      {"bookmark_copy", R"({"doc":1,"from":1,"replace":"yes"})",
       "replace must be true or false"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[]})",
       "there are no bookmarks to add"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[5]})",
       "bookmark [1]: must be an object"},
      {"bookmark_import", R"({"doc":1,"bookmarks":"x"})",
       "bookmarks: children must be a list of bookmarks"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{}]})",
       "bookmark [1]: needs a title"},
      {"bookmark_export", R"({"doc":1,"path":[3,2]})",
       "there is no bookmark at [3, 2]"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"a","page":1}],"parent":[1],"replace":true})",
       "replace applies to the whole outline: leave the parent out"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"a","page":1,"children":[{"title":"b","page":1},{"page":1}]}]})",
       "bookmark [1, 2]: needs a title"},
  });
}

// Bookmark list, export, import and copy tools.
TEST_F(Refusals, BookmarkListExportImportAndCopyTools) {
  // Three bad document values recur here, each with its own sentence: 0 is an id that is not open,
  // "x" is not an integer, and -1 is negative. The same reader serves `from`, whose sentences
  // differ only in the name. An import with neither bookmarks nor a file is refused for that
  // before its document 0 is looked for.
  check({
      {"bookmark_copy", R"({"doc":1,"from":2,"path":[0]})",
       "path must be 1-based positions"},
      {"bookmark_copy", R"({"doc":0,"from":1})",
       "no open document with id 0 (see doc_list)"},
      {"bookmark_copy", R"({"doc":"x","from":1})",
       "doc must be an integer"},
      {"bookmark_copy", R"({"doc":-1,"from":1})",
       "doc must be positive"},
      {"bookmark_copy", R"({"doc":1,"from":"x"})",
       "from must be an integer"},
      {"bookmark_export", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"bookmark_export", R"({"doc":"x"})",
       "doc must be an integer"},
      {"bookmark_export", R"({"doc":-1})",
       "doc must be positive"},
      {"bookmark_export", R"({"doc":1,"out":5})",
       "out must be a string"},
      {"bookmark_from_structure", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"bookmark_from_structure", R"({"doc":"x"})",
       "doc must be an integer"},
      {"bookmark_from_structure", R"({"doc":-1})",
       "doc must be positive"},
      {"bookmark_from_text_styles", R"({"doc":0,"levels":[{"font":"x","size":1}]})",
       "no open document with id 0 (see doc_list)"},
      {"bookmark_from_text_styles", R"({"doc":"x","levels":[{"font":"x","size":1}]})",
       "doc must be an integer"},
      {"bookmark_from_text_styles", R"({"doc":-1,"levels":[{"font":"x","size":1}]})",
       "doc must be positive"},
      {"bookmark_import", R"({"doc":0})",
       "give either bookmarks or file"},
      {"bookmark_import", R"({"doc":1,"file":5})",
       "file must be a string"},
      {"bookmark_list", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"bookmark_list", R"({"doc":"x"})",
       "doc must be an integer"},
      {"bookmark_list", R"({"doc":-1})",
       "doc must be positive"},
      {"bookmark_list", R"({"doc":1,"limit":0})",
       "limit must be from 1 to 1000"},
      {"bookmark_list", R"({"doc":1,"limit":"x"})",
       "limit must be an integer"},
      {"bookmark_list", R"({"doc":1,"offset":-1})",
       "offset must be 0 or more"},
      {"bookmark_list", R"({"doc":1,"offset":"x"})",
       "offset must be an integer"},
      {"bookmark_copy", R"({"doc":1,"from":-1})",
       "from must be positive"},
      {"bookmark_copy", R"({"doc":1})",
       "bookmark_copy: missing argument from"},
  });
}

// Command listing tool.
TEST_F(Refusals, CommandListingTool) {
  // Neither row names a document, so the two values are judged without one.
  check({
      {"command_list", R"({"enabled_only":"yes"})",
       "enabled_only must be true or false"},
      {"command_list", R"({"filter":5})",
       "filter must be a string"},
  });
}

// Export tool.
TEST_F(Refusals, ExportTool) {
  check({
      {"doc_export_all_images", R"({"doc":1,"folder":"x","pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"doc_export_images", R"({"doc":1,"folder":"x","format":"nope"})",
       "unknown format \"nope\" (png, jpeg, tiff)"},
      {"doc_export_images", R"({"doc":1,"folder":"x","pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
      {"doc_export_text", R"({"doc":1,"path":"in.pdf","pages":[99]})",
       "page 99 is out of range: the document has 4 pages"},
  });
}

// Printers, printer options, paper names and duplex.
TEST_F(Refusals, PrintersPrinterOptionsPaperNamesAndDuplex) {
  // A missing printer carries the name of the tool in front, and one of the wrong type does not.
  check({
      {"printer_options", R"({"printer":5})",
       "printer must be a string"},
      {"printer_options", R"({})",
       "printer_options: missing argument printer"},
  });
}

// Print tool.
TEST_F(Refusals, PrintTool) {
  // Not all options are read at the same time. An unknown layout, orientation or comments choice
  // is reported even when no destination is given, whereas a wrong auto_rotate is not, because the
  // missing destination is noticed first. The page list "  ," has only blanks and a separator and
  // so selects nothing. The printer "x" need not exist, since collate and grayscale are judged
  // before it is looked up.
  check({
      {"doc_print", R"({"doc":1,"auto_rotate":"yes"})",
       "pass either path (save the print-ready PDF) or printer (a name from printers, or \"default\")"},
      {"doc_print", R"({"doc":1,"comments_forms":"nope"})",
       "unknown comments_forms \"nope\""},
      {"doc_print", R"({"doc":1,"layout":"nope"})",
       "unknown layout \"nope\""},
      {"doc_print", R"({"doc":1,"orientation":"nope"})",
       "unknown orientation \"nope\""},
      {"doc_print", R"({"doc":1,"pages":"nope"})",
       "\"nope\" is not a page number or label"},
      {"doc_print", R"({"doc":1,"pages":5})",
       "pages must be a string"},
      {"doc_print", R"({"doc":1,"reverse":"yes"})",
       "reverse must be true or false"},
      {"doc_print", R"({"doc":1,"subset":5})",
       "subset must be a string"},
      {"doc_print", R"({"doc":1,"pages":"  ,"})",
       "there are no pages to print"},
      {"doc_print", R"({"doc":1,"as_image":true,"grayscale":"x"})",
       "grayscale must be true or false"},
      {"doc_print", R"({"doc":1,"printer":"x","collate":"x"})",
       "collate must be true or false"},
      {"doc_print", R"({"doc":1,"printer":"x","grayscale":"x"})",
       "grayscale must be true or false"},
  });
}

// Filling and clearing form fields.
TEST_F(Refusals, FillingAndClearingFormFields) {
  // Missing values and values of the wrong type get the same sentence, which shows the expected
  // form. The document is looked up first, so an unknown id is reported even when the values are
  // missing as well.
  check({
      {"form_fill", R"({"doc":1,"values":5})",
       "values must be an object of field name → value"},
      {"form_fill", R"({"doc":1})",
       "values must be an object of field name → value"},
      {"form_fill", R"({"doc":9})",
       "no open document with id 9 (see doc_list)"},
      {"form_reset", R"({"doc":1,"fields":[5]})",
       "fields must be an array of strings"},
  });
}

// Form and comment data files.
TEST_F(Refusals, FormAndCommentDataFiles) {
  // The file's extension decides the format, so an empty path fails for having none of the known
  // ones. Without `what` the export includes comments, and a .csv file cannot hold them, so the
  // sentence says which setting makes it work. The .xdp row asks for fields alone and fails
  // because the form is of the other kind.
  check({
      {"doc_export_data", R"({"doc":1,"path":""})",
       "the path must end in .xfdf, .fdf, .xml, .xdp, .csv or .txt"},
      {"doc_export_data", R"({"doc":1,"path":"o.xml","what":1})",
       "what must be a string"},
      {"doc_export_data", R"({"doc":1,"path":"o.csv"})",
       "comments travel as .xfdf or .fdf; .xml, .csv and .txt hold form data (use what: fields)"},
      {"doc_export_data", R"({"doc":1,"path":"o.xdp","what":"fields"})",
       "XDP holds XFA form data; this document is not an XFA form (use .xml, .csv or .txt)"},
  });
}

// Field tables and field deletion.
TEST_F(Refusals, FieldTablesAndFieldDeletion) {
  // Cell names are the column name followed by the row number. "A.B" therefore shows up as "A.B1"
  // in the sentence about periods, and two columns both called "A" clash at "A1". The rectangle
  // [1,1,1,1] has no area, but the numbers of rows and columns are judged before it, so it serves
  // as filler until a row gets past them and is told its rows are too short.
  check({
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[1,1,1,1],"rows":1,"columns":0})",
       "a table has 1 to 50 columns"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[1,1,1,1],"rows":1,"first_row":-1})",
       "the first row number can be at most 99999"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[1,1,1,1],"rows":1,"names":[""]})",
       "the rows are too short: make the area taller, or use fewer rows or less row spacing"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[1,1,1],"rows":1})",
       "rect must be 4 numbers"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[1,1,1,1],"rows":0})",
       "a table has 1 to 100 rows"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[1,1,1,1],"rows":1,"widths":["x"]})",
       "widths must be an array of numbers"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,300,400,500],"columns":2,"rows":2,"widths":[1]})",
       "columns, names and widths must agree on the number of columns"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,300,400,500],"columns":2,"rows":2,"names":["A.B","C"]})",
       "field names can't contain a period: \"A.B1\""},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,300,400,500],"columns":2,"rows":2,"names":["A"]})",
       "columns, names and widths must agree on the number of columns"},
      {"form_delete_field", R"({"doc":1,"field":""})",
       "there is no field named \"\" (see form_fields)"},
      // The field is read before the document.
      {"form_delete_field", R"({"doc":1})", "missing argument field"},
      {"form_delete_field", R"({})", "missing argument field"},
      {"form_add_field_table", R"({"doc":1,"page":3,"rect":[100,100,400,300],"rows":2,"columns":2,"names":["A","A"]})",
       "two cells would both be named \"A1\""},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,100,400,300]})",
       "missing argument rows"},
      // The page, then rect, then the columns, and only then rows.
      {"form_add_field_table", R"({"doc":1,"page":9})",
       "page 9 is out of range: the document has 4 pages"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rows":2})",
       "rect must be 4 numbers"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,100,400,300],"columns":51})",
       "a table has 1 to 50 columns"},
  });
}

// Adding a form field.
TEST_F(Refusals, AddingAFormField) {
  // This document is for the one row in which a new field would have to go under a parent that
  // holds a value.
  write("parent.pdf", field_parent_with_value());
  ASSERT_EQ(open_doc("parent.pdf"), 3);
  // The first table is 20 points wide with 10 columns, so at most 2 points are left for each. The
  // long field name has 33 parts, the 26 single letters and seven more from a1 to g1, one over the
  // limit of 32. Options that belong to one type are tried with that type, since the others might
  // not read them.
  check({
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,100,120,200],"rows":2,"columns":10})",
       "a column is too narrow: make the area wider, give the column more of it, or use fewer columns or less column spacing"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,100,500,200],"rows":2,"row_gap":-1})",
       "the area, the spacing and the column widths must be numbers, the spacing 0 or more and each width more than 0"},
      {"form_add_field_table", R"({"doc":1,"page":1,"rect":[100,100,500,200],"rows":2,"widths":[1,0]})",
       "the area, the spacing and the column widths must be numbers, the spacing 0 or more and each width more than 0"},
      {"form_add_field", R"({"doc":1,"page":1,"rect":[1,1,1,1],"type":"text","caption":""})",
       "rect is empty"},
      {"form_add_field", R"({"doc":1,"page":1,"rect":[1,1,1,1],"type":"text","multiline":"yes"})",
       "multiline must be true or false"},
      {"form_add_field", R"({"doc":1,"page":0,"rect":[1,1,1,1],"type":"text"})",
       "page 0 is out of range: the document has 4 pages"},
      {"form_add_field", R"({"doc":1,"page":1,"rect":[1,1,1],"type":"text"})",
       "rect must be 4 numbers"},
      {"form_add_field", R"({"doc":1,"page":1,"rect":[1,1,1,1],"type":"nope"})",
       "unknown field type \"nope\""},
      {"form_add_field", R"({"doc":1,"page":1,"rect":[1,1,1,1],"type":5})",
       "type must be a string"},
      {"form_add_field", R"({"doc":1,"page":3,"type":"combo","rect":[10,10,100,40],"editable":"x"})",
       "editable must be true or false"},
      {"form_add_field", R"({"doc":1,"page":3,"type":"list","rect":[10,10,100,40],"multi_select":"x"})",
       "multi_select must be true or false"},
      {"form_add_field", R"({"doc":1,"page":3,"type":"radio","rect":[10,10,100,40],"group":5})",
       "group must be a string"},
      {"form_add_field", R"({"doc":1,"page":3,"type":"radio","rect":[10,10,100,40],"export":5})",
       "export must be a string"},
      {"form_add_field", R"({"doc":1,"page":3,"type":"button","rect":[10,10,100,40],"caption":5})",
       "caption must be a string"},
      {"form_add_field", R"({"doc":1,"page":3,"type":"text","rect":[10,10,100,40],"name":"a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t.u.v.w.x.y.z.a1.b1.c1.d1.e1.f1.g1"})",
       "field names can have at most 32 parts"},
      {"form_add_field", R"({"doc":3,"page":1,"type":"text","rect":[10,10,100,40],"name":"Parent.other"})",
       "\"Parent\" holds a value for the fields under it, so \"Parent.other\" can't be put there"},
      {"form_add_field", R"({"doc":1,"page":1,"rect":[1,1,1,1]})",
       "missing argument type"},
      // The type and its settings are judged before the rectangle.
      {"form_add_field", R"({"doc":1,"page":1,"type":"text"})",
       "rect must be 4 numbers"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"nope"})",
       "unknown field type \"nope\""},
      {"form_add_field", R"({"doc":1,"page":1,"type":"combo","options":5})",
       "options must be an array of strings"},
  });
}

// Field properties.
TEST_F(Refusals, FieldProperties) {
  // Naming no field and naming both are refused with the same sentence, so the call with only an
  // alignment is told to give one of them. An empty name counts as a name and is looked up. The
  // list is judged by its length and by the type of its entries, and a plain string in its place
  // has a separate sentence.
  check({
      {"form_set_props", R"({"doc":1,"align":"nope"})",
       "give either field or fields, not both"},
      {"form_set_props", R"({"doc":1,"field":""})",
       "there is no field named \"\" (see form_fields)"},
      {"form_set_props", R"({"doc":1,"field":5})",
       "field must be a string"},
      {"form_set_props", R"({"doc":1,"fields":[]})",
       "fields must contain between 1 and 1000 names"},
      {"form_set_props", R"({"doc":1,"fields":[5]})",
       "fields must be an array of strings"},
      {"form_set_props", R"({"doc":1,"fields":"x"})",
       "fields must be an array of field names"},
      {"form_set_props", R"({"doc":1,"widget":0})",
       "widget requires caption or export_value"},
  });
}

// Adding comments.
TEST_F(Refusals, AddingComments) {
  // The row for attachments needs a file that can really be found and read, so that the refusal is
  // about its name and not about a missing file.
  write(" ", "x");  // a file whose name is only white space
  // Line endings are judged in steps: a list, then names, then known names, then how many. This
  // happens before the note's missing position is noticed. The shapes fail for their geometry: the
  // line starts and ends at one point, the rectangle is half a point on each side, and the
  // connected line has a single point.
  check({
      {"comment_add", R"({"doc":1,"page":1,"type":"note","at":[1]})",
       "at must be an array of 2 numbers"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","endings":[]})",
       "endings takes one name for a callout, or two for a line or polyline"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","endings":["nope"]})",
       "unknown line ending \"nope\" (None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash)"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","endings":[5]})",
       "endings must be line-ending names"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","endings":"x"})",
       "endings must be an array of line-ending names"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","ortho":"yes"})",
       "ortho must be true or false"},
      {"comment_add", R"({"doc":1,"page":1,"type":"nope"})",
       "unknown comment type \"nope\""},
      {"comment_add", R"({"doc":1,"page":1,"type":5})",
       "type must be a string"},
      // The document and the page are found before the type is read.
      {"comment_add", R"({"doc":99,"page":1})",
       "no open document with id 99 (see doc_list)"},
      {"comment_add", R"({"doc":1,"page":1})",
       "missing argument type"},
      {"comment_add", R"({"doc":1,"page":1,"type":null})",
       "missing argument type"},
      {"comment_add", R"({"doc":1,"page":3,"type":"line","from":[100,100],"to":[100,100]})",
       "invalid line (too short)"},
      {"comment_add", R"({"doc":1,"page":3,"type":"ink","strokes":[]})",
       "invalid drawing (no points)"},
      {"comment_add", R"({"doc":1,"page":3,"type":"rectangle","rect":[100,100,100.5,100.5]})",
       "invalid rectangle (too small)"},
      {"comment_add", R"({"doc":1,"page":3,"type":"polyline","points":[[100,100]]})",
       "invalid connected lines (they need two points)"},
      {"comment_add", R"({"doc":1,"page":1,"type":"attachment","at":[100,100],"path":" "})",
       "the attached file needs a name"},
  });
}

// Text markup placement and text replacement.
TEST_F(Refusals, TextMarkupPlacementAndTextReplacement) {
  // The three kinds of markup share a sentence that begins with the kind asked for. The
  // replacement row searches for "Page", which is on the page, so the search succeeds and the
  // missing contents are what is left to refuse. An empty list of areas is well formed and fails
  // later than one whose entry has 3 numbers instead of 8.
  check({
      {"comment_add", R"({"doc":1,"page":1,"type":"highlight"})",
       "highlight needs `find` (text to mark) or `quads`"},
      {"comment_add", R"({"doc":1,"page":1,"type":"underline"})",
       "underline needs `find` (text to mark) or `quads`"},
      {"comment_add", R"({"doc":1,"page":1,"type":"strikeout"})",
       "strikeout needs `find` (text to mark) or `quads`"},
      {"comment_add", R"({"doc":1,"page":1,"type":"highlight","find":"zzz"})",
       "\"zzz\" was not found on page 1"},
      {"comment_add", R"({"doc":1,"page":1,"type":"highlight","quads":[[1,2,3]]})",
       "quads must be arrays of 8 numbers"},
      {"comment_add", R"({"doc":1,"page":1,"type":"replace","find":"Page"})",
       "replace needs `contents`: the replacement text"},
      {"comment_add", R"({"doc":1,"page":3,"type":"highlight","quads":[]})",
       "invalid text area (no quadrilaterals)"},
  });
}

// Editing comments.
TEST_F(Refusals, EditingComments) {
  // The id is judged by its type alone here; a string that fits no comment is covered with the
  // comment references.
  check({
      {"comment_edit", R"({"doc":1,"id":5})",
       "id must be a string"},
  });
}

// Custom stamps.
TEST_F(Refusals, CustomStamps) {
  // The stamp's file is in.pdf, a valid PDF, so nothing in these rows fails for the file itself.
  // The sentence about the missing place mentions the rectangle too, because either one may be
  // given, and an `author` that is merely empty does not stand in the way of it.
  check({
      {"stamp_custom", R"({"page":1,"path":"in.pdf"})",
       "stamp_custom: missing argument doc"},
      {"stamp_custom", R"({"doc":1,"page":1,"path":"in.pdf","at":[1]})",
       "at must be an array of 2 numbers"},
      {"stamp_custom", R"({"doc":1,"page":1,"path":"in.pdf","author":""})",
       "a stamp (its centre, or pass rect) needs `at`"},
      {"stamp_custom", R"({"doc":1,"page":1,"path":"in.pdf","rect":[1,1,1]})",
       "rect must be an array of 4 numbers"},
      {"stamp_custom", R"({"doc":1,"page":1,"path":"in.pdf","at":[100,100],"file_page":"x"})",
       "file_page must be an integer"},
      // The name is read before the file's page.
      {"stamp_custom", R"({"doc":1,"page":1,"path":"in.pdf","at":[100,100],"file_page":"x","name":5})",
       "name must be a string"},
      // The placement is read before the file.
      {"stamp_custom", R"({"doc":1,"page":1})",
       "a stamp (its centre, or pass rect) needs `at`"},
      {"stamp_custom", R"({"doc":1,"page":1,"at":[100,100]})",
       "missing argument path"},
  });
}

// Comment listing and comment references.
TEST_F(Refusals, CommentListingAndCommentReferences) {
  // Needed for the last row: the id is found twice, which the plain documents cannot show because
  // they have no comments.
  write("dup.pdf", shared_comment_id());
  ASSERT_EQ(open_doc("dup.pdf"), 3);
  // A comment is named by its id or by page and index together; an index or nothing at all is not
  // enough. An empty id still counts as an id and is looked up, with no result. The same trio of
  // sentences is tried on each tool that takes a reference, so a tool that read its reference
  // differently would stand out.
  check({
      {"comment_delete", R"({"doc":1,"id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_delete", R"({"doc":1,"id":5})",
       "id must be a string"},
      {"comment_delete", R"({"doc":1,"index":0})",
       "pass the comment's id, or page and index"},
      {"comment_delete", R"({"doc":1,"index":"x"})",
       "index must be an integer"},
      {"comment_delete", R"({"doc":1,"page":"x"})",
       "page must be an integer"},
      {"comment_edit", R"({"doc":1,"border_color":""})",
       "pass the comment's id, or page and index"},
      {"comment_edit", R"({"doc":1,"id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_edit", R"({"doc":1,"index":"x"})",
       "index must be an integer"},
      {"comment_edit", R"({"doc":1,"page":"x"})",
       "page must be an integer"},
      {"comment_image_preview", R"({"doc":1,"dpi":0.5})",
       "pass the comment's id, or page and index"},
      {"comment_image_preview", R"({"doc":1,"id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_image_preview", R"({"doc":1,"id":5})",
       "id must be a string"},
      {"comment_image_preview", R"({"doc":1,"index":"x"})",
       "index must be an integer"},
      {"comment_image_preview", R"({"doc":1,"page":"x"})",
       "page must be an integer"},
      {"comment_list", R"({"doc":1,"page":"x"})",
       "page must be an integer"},
      {"comment_lock", R"({"doc":1,"id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_lock", R"({"doc":1,"id":5})",
       "id must be a string"},
      {"comment_lock", R"({"doc":1,"index":0})",
       "pass the comment's id, or page and index"},
      {"comment_lock", R"({"doc":1,"index":"x"})",
       "index must be an integer"},
      {"comment_lock", R"({"doc":1,"page":"x"})",
       "page must be an integer"},
      {"comment_mark", R"({"doc":1,"author":""})",
       "pass the comment's id, or page and index"},
      {"comment_mark", R"({"doc":1,"id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_mark", R"({"doc":1,"id":5})",
       "id must be a string"},
      {"comment_mark", R"({"doc":1,"index":"x"})",
       "index must be an integer"},
      {"comment_mark", R"({"doc":1,"page":"x"})",
       "page must be an integer"},
      {"comment_reply", R"({"doc":1,"text":"x","author":""})",
       "pass the comment's id, or page and index"},
      {"comment_reply", R"({"doc":1,"text":"x","id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_reply", R"({"doc":1,"text":"x","id":5})",
       "id must be a string"},
      {"comment_reply", R"({"doc":1,"text":"x","index":"x"})",
       "index must be an integer"},
      {"comment_reply", R"({"doc":1,"text":"x","page":"x"})",
       "page must be an integer"},
      {"comment_set_status", R"({"doc":1,"status":"none","author":""})",
       "pass the comment's id, or page and index"},
      {"comment_set_status", R"({"doc":1,"status":"none","id":""})",
       "no comment with id \"\" (see comment_list)"},
      {"comment_set_status", R"({"doc":1,"status":"none","id":5})",
       "id must be a string"},
      {"comment_set_status", R"({"doc":1,"status":"none","index":"x"})",
       "index must be an integer"},
      {"comment_set_status", R"({"doc":1,"status":"none","page":"x"})",
       "page must be an integer"},
      {"comment_mark", R"({"doc":3,"id":"dup"})",
       "several comments have the id \"dup\": pass page and index instead (see comment_list)"},
  });
}

// Comment replies, review status, checkmarks, locks, deletion and visibility.
TEST_F(Refusals, CommentRepliesReviewStatusCheckmarksLocksDeletionAndVisibility) {
  // The only argument of its own that this call gives is judged by type; the document has no
  // comments, and that is not what is reported.
  check({
      {"comments_hide", R"({"doc":1,"hidden":"yes"})",
       "hidden must be true or false"},
  });
}

// Copying and pasting comments.
TEST_F(Refusals, CopyingAndPastingComments) {
  // Both a missing list and an entry with one number instead of two are answered with the form
  // expected, not with the detail that was wrong. The paste row has an unreadable `xfdf` and a
  // point with one coordinate, and the text is reported first.
  check({
      {"comments_copy", R"({"comments":[[1]],"doc":1})",
       "comments: [[page, index], …] (1-based, as comment_list reports)"},
      {"comments_copy", R"({"doc":1})",
       "comments: [[page, index], …] (1-based, as comment_list reports)"},
      {"comments_copy", R"({"doc":9})",
       "no open document with id 9 (see doc_list)"},
      {"comments_paste", R"({"doc":1,"page":1,"xfdf":"x","at":[1]})",
       "xfdf: the text comments_copy returned (XFDF with <annots>)"},
      {"comments_paste", R"({"doc":1,"page":1,"xfdf":5})",
       "xfdf must be a string"},
      {"comments_paste", R"({"doc":1,"page":1})",
       "missing argument xfdf"},
  });
}

// Comment summaries and image-signature previews.
TEST_F(Refusals, CommentSummariesAndImageSignaturePreviews) {
  // The document has no comments, so the preview fails on the reference and the wrong `layer` is
  // never judged. The sorting values are judged even though there is nothing to summarise.
  check({
      {"comment_image_preview", R"({"doc":1,"page":1,"index":1,"layer":5})",
       "there is no comment 1 on page 1 (see comment_list)"},
      {"comment_image_preview", R"({"doc":1,"page":1,"index":1,"layer":"nope"})",
       "there is no comment 1 on page 1 (see comment_list)"},
      {"comment_image_preview", R"({"doc":1,"page":1,"index":9})",
       "there is no comment 9 on page 1 (see comment_list)"},
      {"comments_summarize", R"({"doc":1,"sort":"nope"})",
       "unknown sort \"nope\""},
      {"comments_summarize", R"({"doc":1,"sort":5})",
       "sort must be a string"},
  });
}

// Editable objects: listing and moving.
TEST_F(Refusals, EditableObjectsListingAndMoving) {
  // Opened as document 3 for the one row that tries to move text of both directions together.
  write("upright.pdf", vertical_beside_horizontal());
  ASSERT_EQ(open_doc("upright.pdf"), 3);
  // Opened as document 4 for the listing, which must refuse a page that holds more objects than
  // can be selected together.
  write("crowded.pdf", crowded_with_pictures());
  ASSERT_EQ(open_doc("crowded.pdf"), 4);
  // References are objects with a kind and an index: the number 5 is no reference at all, while
  // the empty object is one whose kind is missing and gets the sentence about kinds. Generation -1
  // is refused although document 1 has no added item either. The group move on document 3 is well
  // formed and names two existing texts, so it fails for their directions.
  check({
      {"object_move", R"({"doc":1,"objects":[{"index":1,"kind":"added"}],"offset":[1,1],"page":1,"generation":-1})",
       "generation must be a non-negative integer from object_list"},
      {"object_move", R"({"doc":1,"objects":[],"offset":[1,1],"page":1})",
       "objects must contain 1–1000 references from object_list"},
      {"object_move", R"({"doc":1,"objects":[5],"offset":[1,1],"page":1})",
       "each object must contain kind and index"},
      {"object_move", R"({"doc":1,"objects":[{}],"offset":[1,1],"page":1})",
       "object kind must be added, text or image (see object_list)"},
      {"object_move", R"({"doc":1,"objects":[{"index":1,"kind":"added"}],"offset":[1],"page":1})",
       "offset must contain two finite numbers [dx, dy] in displayed points"},
      {"object_move", R"({"doc":3,"page":1,"objects":[{"kind":"text","index":1},{"kind":"text","index":2}],"offset":[10,5]})",
       "vertical text cannot be moved in a group"},
      {"object_list", R"({"doc":4,"page":1})",
       "this page has too many objects to select together"},
  });
}

// Added text and pictures: listing, adding, editing and deleting.
TEST_F(Refusals, AddedTextAndPicturesListingAddingEditingAndDeleting) {
  // A red picture added to page 3 of doc 1.
  std::vector<std::uint8_t> red;
  // Four pixels of three bytes each, 12 bytes in all, which is what an image of 2 by 2 with 3
  // channels needs.
  for (int i = 0; i < 4; ++i) red.insert(red.end(), {255, 0, 0});
  auto png = quarn_filters::codec::png::encode(2, 2, 3, red);
  // Checked before use, because the next line takes the bytes out of the result, and there are
  // none in a failed one.
  ASSERT_TRUE(png);
  write("red.png", *png);
  // The picture becomes added item 1 on page 3. The crop rows need an item that is an image, and
  // page 1 must stay without added items for the rows that expect none.
  ASSERT_TRUE(
      a.call("page_add_image", Json::parse(R"({"doc":1,"page":3,"path":"red.png","rect":[100,100,200,200]})")));
  // Two crops fail for different parts of the one rule: half from the left and half from the right
  // make 1, more than the 0.95 two sides may trim together, and in the other a single side takes
  // the whole, where it must stay under 1. Items are counted from 1, and a missing item is
  // reported before a wrong `at` or `align`.
  check({
      {"content_copy", R"({"doc":1,"index":1,"page":1,"at":[1]})",
       "page 1 has no added item 1 (see content_list)"},
      {"content_copy", R"({"doc":1,"index":0,"page":1})",
       "page 1 has no added item 0 (see content_list)"},
      {"content_delete", R"({"doc":1,"index":0,"page":1})",
       "page 1 has no added item 0 (see content_list)"},
      {"content_update", R"({"doc":1,"index":1,"page":1,"align":"nope"})",
       "page 1 has no added item 1 (see content_list)"},
      {"content_update", R"({"doc":1,"index":0,"page":1})",
       "page 1 has no added item 0 (see content_list)"},
      {"page_add_text", R"({"doc":1,"page":1,"text":"x","align":"nope"})",
       "pass at [x, y] (the text's top-left) or rect"},
      {"page_add_text", R"({"doc":1,"page":1,"text":"x","at":[1]})",
       "at must be [x, y]"},
      {"content_update", R"({"doc":1,"page":3,"index":1,"crop":[0.5,0,0.5,0]})",
       "crop takes fractions from 0 to under 1 (left, bottom, right, top); left and right together, and bottom and top together, trim at most 0.95"},
      {"content_update", R"({"doc":1,"page":3,"index":1,"crop":[0,0,1,0]})",
       "crop takes fractions from 0 to under 1 (left, bottom, right, top); left and right together, and bottom and top together, trim at most 0.95"},
      {"page_add_image", R"({"doc":1,"page":3,"path":"red.png","rect":[100,100,100.1,100.1]})",
       "the image is too small"},
      {"content_update", R"({"doc":1,"page":3,"index":1,"crop":"x"})",
       "crop must be 4 numbers"},
  });
}

// Copying added content.
TEST_F(Refusals, CopyingAddedContent) {
  // The page counts 5 and 3 are chosen so that a page of the first has no match in the second.
  quarn_testkit::PdfBuilder five, three;
  for (int i = 0; i < 5; ++i) five.add_page("");
  for (int i = 0; i < 3; ++i) three.add_page("");
  write("five.pdf", five.build());
  write("three.pdf", three.build());
  ASSERT_EQ(open_doc("five.pdf"), 3);
  ASSERT_EQ(open_doc("three.pdf"), 4);
  // Item 1 on the last page of document 3, beyond the end of document 4.
  ASSERT_TRUE(a.call("page_add_text", Json::parse(R"({"doc":3,"page":5,"text":"Added","at":[100,100]})")));
  // Without to_page a copy goes to the page with the same number. Page 5 has no counterpart in a
  // target of 3 pages, so the sentence gives the target's count and names the argument that solves
  // it. The first three rows look up document 0 and get no further.
  check({
      {"content_copy", R"({"doc":0,"index":1,"page":1})",
       "no open document with id 0 (see doc_list)"},
      {"content_list", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"page_add_text", R"({"doc":0,"page":1,"text":"x"})",
       "no open document with id 0 (see doc_list)"},
      {"content_copy", R"({"doc":3,"page":5,"index":1,"to_doc":4})",
       "page 5 is out of range in the target: it has 3 pages; pass to_page"},
  });
}

// Creating, editing and removing links.
TEST_F(Refusals, CreatingEditingAndRemovingLinks) {
  // A document of two pages lets the allowed range in the sentence, 1–2, be told apart from the
  // 1–4 of the plain documents.
  quarn_testkit::PdfBuilder two_pages;
  two_pages.add_page("");
  two_pages.add_page("");
  write("two_pages.pdf", two_pages.build());
  ASSERT_EQ(open_doc("two_pages.pdf"), 3);
  // The tiny rectangle [1,1,1,1] is accepted as four numbers and refused as an area only once a
  // target was given; before that, a missing or wrong target is reported. Even an empty url counts
  // as given. The far corner of 1e308 is a number like any other in the call, and the finite check
  // is on the link's area.
  check({
      {"link_add", R"({"doc":1,"page":1,"rect":[1,1,1,1],"color":""})",
       "pass url or to_page"},
      {"link_add", R"({"doc":1,"page":1,"rect":[1,1,1]})",
       "rect must be 4 numbers"},
      {"link_add", R"({"doc":1,"page":1,"url":"https://example.com/"})", "link_add needs rect"},
      // The page is read before the rectangle.
      {"link_add", R"({"doc":1,"page":9,"url":"https://example.com/"})",
       "page 9 is out of range: the document has 4 pages"},
      {"link_add", R"({"doc":1,"page":1,"rect":[1,1,1,1],"to_page":0})",
       "to_page must be 1–4"},
      {"link_add", R"({"doc":1,"page":1,"rect":[1,1,1,1],"to_page":"x"})",
       "to_page must be an integer"},
      {"link_add", R"({"doc":1,"page":1,"rect":[1,1,1,1],"url":""})",
       "the link area is too small or too large"},
      {"link_add", R"({"doc":1,"page":1,"rect":[1,1,1,1],"url":5})",
       "url must be a string"},
      {"link_delete", R"({"doc":1,"index":0,"page":1})",
       "page 1 has no link 0 (see link_list)"},
      {"link_delete", R"({"doc":1,"index":"x","page":1})",
       "index must be an integer"},
      {"link_edit", R"({"doc":1,"index":1,"page":1,"color":""})",
       "page 1 has no link 1 (see link_list)"},
      {"link_edit", R"({"doc":1,"index":0,"page":1})",
       "page 1 has no link 0 (see link_list)"},
      {"link_edit", R"({"doc":1,"index":"x","page":1})",
       "index must be an integer"},
      {"link_add", R"({"doc":3,"page":1,"rect":[100,100,200,200],"to_page":3})",
       "to_page must be 1–2"},
      {"link_add", R"({"doc":1,"page":1,"rect":[0,0,1e308,1e308],"url":"https://example.com/"})",
       "the link area must have finite coordinates"},
  });
}

// Opening linked documents.
TEST_F(Refusals, OpeningLinkedDocuments) {
  // Links 1 to 7 of links.pdf: an absolute path, a tab, a web address, a folder, another computer,
  // a (sparse) file just past 1 GiB and a path through a file.
  write("links.pdf", remote_links({"/elsewhere/x.pdf", "a\\011b.pdf", "http://example.com/x.pdf",
                                   "folder.pdf", "//server/share/x.pdf", "huge.pdf", "in.pdf/x.pdf"}));
  // A folder with the ending of a PDF, so that its name raises no doubt and only its kind can be
  // refused.
  std::filesystem::create_directory(dir / "folder.pdf");
  std::ofstream(dir / "huge.pdf").close();
  // 1 GiB is 1073741824 bytes, so the file is one byte over. It is grown without writing data, and
  // the tool is expected to refuse it for its size.
  std::filesystem::resize_file(dir / "huge.pdf", 1073741825);
  ASSERT_EQ(open_doc("links.pdf"), 3);
  // The rows on document 1 are about the reference: number 0 for page or index is refused before
  // the page is looked at, and page 99 before its links. The rows on document 3 follow the order
  // in which the links were made. The absolute path is the one refusal that can be lifted by an
  // argument, and that row leaves the argument out.
  check({
      {"link_open", R"({"doc":1,"index":1,"page":1,"allow_absolute":"yes"})",
       "page 1 has no link 1 (see link_list)"},
      {"link_open", R"({"doc":1,"index":0,"page":1})",
       "index must be 1 or more"},
      {"link_open", R"({"doc":1,"index":"x","page":1})",
       "index must be an integer"},
      {"link_open", R"({"doc":1,"index":1,"page":0})",
       "page must be 1 or more"},
      {"link_open", R"({"doc":1,"index":1,"page":"x"})",
       "page must be an integer"},
      {"link_open", R"({"doc":1,"index":1,"page":99})",
       "page 99 is out of range: the document has 4 pages"},
      {"link_open", R"({"doc":3,"page":1,"index":1})",
       "this GoToR link names an absolute local path; review the target with link_list and pass allow_absolute: true to open it"},
      {"link_open", R"({"doc":3,"page":1,"index":2})",
       "the file specification contains hidden or control characters"},
      {"link_open", R"({"doc":3,"page":1,"index":3})",
       "only local document paths are supported: the link is not a file path"},
      {"link_open", R"({"doc":3,"page":1,"index":4})",
       "{dir}/folder.pdf: the linked path is not a regular file"},
      {"link_open", R"({"doc":3,"page":1,"index":5})",
       "only local document paths are supported: the path is on another computer"},
      {"link_open", R"({"doc":3,"page":1,"index":6})",
       "{dir}/huge.pdf: the linked file is too large to open"},
  });
  // With no root folder to confine it, the linked file itself is looked at.
  a.root.reset();
  // The seventh link goes on below the file in.pdf. With the root cleared, the folder in the
  // sentence comes from the fixture itself, so {dir} still has a value.
  check({
      {"link_open", R"({"doc":3,"page":1,"index":7})",
       "{dir}/in.pdf/x.pdf: the linked file couldn't be read: Not a directory"},
  });
}

// Measurement tools.
TEST_F(Refusals, MeasurementTools) {
  // The three shapes differ in the points they need: exactly two for a distance, at least two for
  // a perimeter and three for an area. The one point in these calls is too few for all of them,
  // yet an author of the wrong type is reported first. An empty list has a sentence of its own,
  // and so has a point with one coordinate. Two equal points are enough in number but leave no
  // distance.
  check({
      {"measure_area", R"({"doc":1,"page":1,"points":[[1,1]],"author":""})",
       "area needs at least three points"},
      {"measure_area", R"({"doc":1,"page":1,"points":[[1,1]],"author":5})",
       "author must be a string"},
      {"measure_area", R"({"doc":1,"page":1,"points":[]})",
       "measurement needs points"},
      {"measure_area", R"({"doc":1,"page":1,"points":[[1]]})",
       "each measurement point needs two coordinates"},
      {"measure_area", R"({"doc":1,"page":1,"points":"x"})",
       "points must be arrays of [x,y]"},
      {"measure_area", R"({"doc":1,"page":1})", "points must be arrays of [x,y]"},
      {"measure_distance", R"({"doc":1,"page":1,"points":null})", "points must be arrays of [x,y]"},
      {"measure_perimeter", R"({"doc":1,"page":1})", "points must be arrays of [x,y]"},
      // The page is read before the points.
      {"measure_distance", R"({"doc":1,"page":9})", "page 9 is out of range: the document has 4 pages"},
      {"measure_distance", R"({"doc":1,"page":1,"points":[[1,1]],"author":""})",
       "distance needs exactly two points"},
      {"measure_distance", R"({"doc":1,"page":1,"points":[[1,1]],"author":5})",
       "author must be a string"},
      {"measure_distance", R"({"doc":1,"page":1,"points":[]})",
       "measurement needs points"},
      {"measure_distance", R"({"doc":1,"page":1,"points":[[1]]})",
       "each measurement point needs two coordinates"},
      {"measure_distance", R"({"doc":1,"page":1,"points":"x"})",
       "points must be arrays of [x,y]"},
      {"measure_export", R"({"doc":"x","out":"new/out"})",
       "doc must be an integer"},
      {"measure_info", R"({"doc":"x","page":1,"points":[[1,1]]})",
       "doc must be an integer"},
      {"measure_info", R"({"doc":1,"page":1,"points":[]})",
       "measurement needs points"},
      {"measure_info", R"({"doc":1,"page":1,"points":[[1]]})",
       "each measurement point needs two coordinates"},
      {"measure_info", R"({"doc":1,"page":1,"points":"x"})",
       "points must be arrays of [x,y]"},
      {"measure_info", R"({"doc":1,"page":1,"points":[[1,1]],"type":"nope"})",
       "type must be distance, perimeter or area"},
      {"measure_list", R"({"doc":"x"})",
       "doc must be an integer"},
      {"measure_perimeter", R"({"doc":1,"page":1,"points":[[1,1]],"author":""})",
       "perimeter needs at least two points"},
      {"measure_perimeter", R"({"doc":1,"page":1,"points":[[1,1]],"author":5})",
       "author must be a string"},
      {"measure_perimeter", R"({"doc":1,"page":1,"points":[]})",
       "measurement needs points"},
      {"measure_perimeter", R"({"doc":1,"page":1,"points":[[1]]})",
       "each measurement point needs two coordinates"},
      {"measure_perimeter", R"({"doc":1,"page":1,"points":"x"})",
       "points must be arrays of [x,y]"},
      {"measure_scale", R"({"doc":1,"page":1,"at":[1]})",
       "at must be an array of 2 numbers"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[[1]]})",
       "each measurement point needs two coordinates"},
      {"measure_scale", R"({"doc":1,"page":1,"points":"x"})",
       "points must be arrays of [x,y]"},
      {"measure_distance", R"({"doc":1,"page":3,"points":[[100,100],[100,100]]})",
       "adjacent measurement vertices must be distinct"},
  });
}

// Measurement scale and snapping.
TEST_F(Refusals, MeasurementScaleAndSnapping) {
  // Document 3 is full, so that the last row can give a perfectly good scale and still be refused.
  write("viewports.pdf", full_of_viewports());
  ASSERT_EQ(open_doc("viewports.pdf"), 3);
  // Page 5 is one past the end and is called "no such page", while page 0 is refused with the
  // usual sentence and the count. Two points at 1 and 50 are a valid pair 49 points apart, which
  // lets the rows on the distance, precision and units be reached; the pair of equal points is
  // refused. The factor 1e-20 is under the lower bound of 1e-12, and the 26 letter unit is over
  // 24.
  check({
      {"measure_scale", R"({"doc":1,"page":1,"page_distance":0})",
       "a scale ratio needs the real-world distance"},
      {"measure_scale", R"({"doc":1,"page":1,"page_unit":"nope"})",
       "page_unit is the unit of page_distance; pass page_distance too"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[]})",
       "scale calibration needs exactly two points"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[[1,1],[1,1]],"distance":10})",
       "calibration needs two distinct points"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[[1,1],[50,1]]})",
       "calibration needs a real-world distance"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[[1,1],[50,1]],"distance":-1})",
       "calibration distance must be finite and positive"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[[1,1],[50,1]],"distance":10,"precision":9})",
       "precision must be between 0 and 6 decimal places"},
      {"measure_scale", R"({"doc":1,"page":1,"points":[[1,1],[50,1]],"distance":10,"page_unit":"km"})",
       "page_unit is the unit of page_distance; pass page_distance too"},
      {"measure_snap", R"({"at":[1],"doc":1,"page":1})",
       "at must be an array of 2 numbers"},
      {"measure_snap", R"({"doc":1,"page":1})", "snapping needs at"},
      {"measure_snap", R"({"doc":1,"page":5})", "no such page"},
      {"measure_scale", R"({"doc":1,"page":5})",
       "no such page"},
      {"measure_scale", R"({"doc":1,"page":5,"precision":300,"units_per_point":1})",
       "no such page"},
      {"measure_scale", R"({"doc":1,"page":0})",
       "page 0 is out of range: the document has 4 pages"},
      {"measure_snap", R"({"at":[1],"doc":1,"page":5})",
       "no such page"},
      {"measure_snap", R"({"at":[1,1],"doc":1,"page":1,"tolerance":-0.5})",
       "snap tolerance must be between 0 and 10000 user units"},
      {"measure_scale", R"({"doc":1,"page":3,"units_per_point":1e-20,"unit":"mm"})",
       "scale factors must be finite and between 1e-12 and 1e12"},
      {"measure_scale", R"({"doc":1,"page":3,"units_per_point":1,"unit":""})",
       "unit labels must be 1 to 24 printable characters"},
      {"measure_scale", R"({"doc":1,"page":3,"units_per_point":1,"unit":"abcdefghijklmnopqrstuvwxyz"})",
       "unit labels must be 1 to 24 printable characters"},
      {"measure_scale", R"({"doc":3,"page":1,"units_per_point":1,"unit":"mm"})",
       "page has too many measurement viewports"},
  });
}

// Form tab order.
TEST_F(Refusals, FormTabOrder) {
  // The empty field name is looked up like any other and is not found. The sentence for an unknown
  // order lists all four that exist.
  check({
      {"form_tab_order", R"({"doc":"x"})",
       "doc must be an integer"},
      {"form_tab_order", R"({"doc":1,"field":""})",
       "there is no field named \"\""},
      {"form_tab_order", R"({"doc":1,"order":"nope"})",
       "unknown order \"nope\" (row, column, structure, annotations)"},
  });
}

// Form calculation order.
TEST_F(Refusals, FormCalculationOrder) {
  // One empty name gets two answers: as the field to place it is not a calculated field, and as an
  // entry of the new order it is no field at all.
  check({
      {"form_calculation_order", R"({"doc":"x"})",
       "doc must be an integer"},
      {"form_calculation_order", R"({"doc":1,"field":""})",
       "\"\" is not a calculated field"},
      {"form_calculation_order", R"({"doc":1,"order":[""]})",
       "there is no field named \"\""},
      {"form_fields", R"({"doc":"x"})",
       "doc must be an integer"},
  });
}

// Marking, applying and clearing redactions.
TEST_F(Refusals, MarkingApplyingAndClearingRedactions) {
  // A mark needs exactly one way of saying where, and the sentence lists them. The author's type
  // and the codes are judged before that, so those rows need no place. An empty search text is
  // allowed but finds nothing, and a mark that marks nothing is refused. The rectangle of three
  // numbers is not reported, because the page it needs is missing and is read first.
  check({
      {"redact_apply", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"redact_apply", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"redact_clear", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"redact_mark", R"({"doc":1,"author":""})",
       "pass exactly one of rect (with page), find, words, pattern or whole_pages: true"},
      {"redact_mark", R"({"doc":1,"author":5})",
       "author must be a string"},
      {"redact_mark", R"({"doc":1,"code_set":"nope"})",
       "unknown code_set \"nope\"; allowed: foia, privacy-act"},
      {"redact_mark", R"({"doc":1,"codes":[]})",
       "codes needs code_set"},
      {"redact_mark", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"redact_mark", R"({"doc":1,"find":""})",
       "nothing matched, so nothing was marked"},
      {"redact_mark", R"({"doc":1,"overlay":5})",
       "overlay must be a string"},
      {"redact_mark", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"redact_mark", R"({"doc":1,"pattern":"nope"})",
       "unknown pattern \"nope\""},
      {"redact_mark", R"({"doc":1,"rect":[1,1,1]})",
       "missing argument page"},
      {"redact_mark", R"({"doc":1,"whole_pages":"yes"})",
       "whole_pages must be true or false"},
      {"redact_mark", R"({"doc":1,"words":[]})",
       "words must hold at least one non-empty word or phrase"},
      {"redact_mark", R"({"doc":1,"words":[5]})",
       "words must be an array of strings"},
      {"redact_mark", R"({"doc":1,"code_set":"foia","codes":[5]})",
       "codes must be an array of strings"},
  });
}

// Hidden information and the redaction audit.
TEST_F(Refusals, HiddenInformationAndTheRedactionAudit) {
  // Past each bound the audit keeps while walking a page.
  write("nested.pdf", nested_forms(33));
  // One draw more than 50,000, and all at one level, so the limit on depth is not met before the
  // limit on entries.
  write("draws.pdf", many_form_draws(50001));
  write("operators.pdf", many_operators(2000002));
  // These ids, and those of the two files further down, are written into the last five rows, so
  // the order of opening must match the order of the bounds there.
  ASSERT_EQ(open_doc("nested.pdf"), 3);
  ASSERT_EQ(open_doc("draws.pdf"), 4);
  ASSERT_EQ(open_doc("operators.pdf"), 5);
  // A line of 50001 one-letter words with 1001 boxes that lie well below it. Nothing is covered,
  // so there is nothing to report, and the refusal comes from the amount to be compared.
  write("compared.pdf", line_and_boxes(50001, 1, 0.01, 1001, false));
  // The opposite case: a single word of 1,000,000 letters with 68 boxes painted over it. There is
  // one line and few boxes to compare, but its text counted once for each box makes 68,000,000
  // letters, and the report is what grows too large.
  write("reported.pdf", line_and_boxes(1, 1000000, 0.001, 68, true));
  ASSERT_EQ(open_doc("compared.pdf"), 6);
  ASSERT_EQ(open_doc("reported.pdf"), 7);
  // The first rows are about arguments and use the plain document. In the others the call itself
  // is correct and the document is the reason: the audit must say that it could not finish a page,
  // because a short list of findings would read as if the rest had been checked.
  check({
      {"doc_audit_redactions", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"doc_hidden_info", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"doc_remove_hidden", R"({"doc":1,"categories":[]})",
       "categories is empty"},
      {"doc_remove_hidden", R"({"doc":1,"categories":["nope"]})",
       "unknown category \"nope\" (see doc_hidden_info)"},
      {"doc_remove_hidden", R"({"doc":1,"categories":[5]})",
       "categories must be an array of strings"},
      {"doc_remove_hidden", R"({"doc":0})",
       "no open document with id 0 (see doc_list)"},
      {"doc_audit_redactions", R"({"doc":3})",
       "form XObjects nest deeper than the audit follows"},
      {"doc_audit_redactions", R"({"doc":4})",
       "content walk entered more form XObjects than the audit follows"},
      {"doc_audit_redactions", R"({"doc":5})",
       "content walk exceeded the operator bound"},
      {"doc_audit_redactions", R"({"doc":6})",
       "page has more covers and text lines than the audit compares"},
      {"doc_audit_redactions", R"({"doc":7})",
       "covered text exceeds the audit's report budget"},
  });
}

// Fill & Sign.
TEST_F(Refusals, FillAndSign) {
  // Not a picture the decoder can read: a PNG signature and nothing after it.
  write("sig.png", std::string_view("\x89PNG\r\n\x1a\nxxxxxxxx", 16));
  // A folder where an image file is expected. It exists, so looking it up succeeds and reading it
  // fails, with the system's own words at the end of the sentence.
  std::filesystem::create_directory(dir / "folder");
  // An option that does not fit the type is refused and not ignored: a border on a check mark, a
  // border colour without a border, a path for plain text. Where a row lacks the text, the values
  // read before it are still judged. The two image failures are worded by purpose, "signature
  // image" or, with `scan`, "photo", followed by the same cause.
  check({
      {"fill_sign_add", R"({"at":[1],"doc":1,"page":1,"type":"text"})",
       "at must be an array of 2 numbers"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","author":""})",
       "missing argument text"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","author":5})",
       "author must be a string"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","border":-0.5})",
       "border must be 0–12 pt"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","border":"x"})",
       "border must be a number"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","font_size":3.5})",
       "font_size must be 4–300 pt"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","path":""})",
       "path is only for an image signature or initials; pass either path or text"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","scan":"yes"})",
       "scan must be true or false"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","sensitivity":-1})",
       "scan and sensitivity need path, a photo of a signature on paper"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"text","sensitivity":"x"})",
       "sensitivity must be an integer"},
      {"fill_sign_add", R"({"at":[1,1],"doc":1,"page":1,"type":"nope"})",
       "unknown type \"nope\""},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"date","at":[100,500],"language":"xx"})",
       "unknown date language \"xx\" (see fill_sign_date_format)"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"text","at":[1,"x"],"text":"Hi"})",
       "at must be an array of 2 numbers"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"check","at":[100,500],"text":"Hi","border":1})",
       "border is only for type text or date"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"cross","at":[100,500],"text":"Hi","border":1})",
       "border is only for type text or date"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"text","at":[100,500],"text":"Hi","border_color":"red"})",
       "border_color needs a border"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"text","at":[100,500],"text":"Hi","border_shape":"oval"})",
       "border_shape needs a border"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"check","at":[100,500],"text":"Hi","color":"red"})",
       "color is only for type text or date"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"check","at":[100,500],"text":"Hi","font_size":10})",
       "font_size is only for type text or date"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"text","at":[100,500],"text":"Hi","sensitivity":10})",
       "scan and sensitivity need path, a photo of a signature on paper"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"signature","at":[100,500],"text":"Hi","scan":true,"path":"in.pdf","sensitivity":101})",
       "path is only for an image signature or initials; pass either path or text"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"text","at":[100,500],"text":5})",
       "text must be a string"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"text","at":[100,500],"text":"Hi","font_size":"x"})",
       "font_size must be a number"},
      {"fill_sign_date_format", R"({"format":5})",
       "format must be a string"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"signature","at":[100,100],"path":"sig.png"})",
       "Couldn't decode the signature image: the PNG file is truncated"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"signature","at":[100,100],"path":"sig.png","scan":true})",
       "Couldn't decode the photo: the PNG file is truncated"},
      {"fill_sign_add", R"({"doc":1,"page":1,"at":[100,100]})",
       "missing argument type"},
      // The page, then the point, then the type.
      {"fill_sign_add", R"({"doc":1,"page":1})",
       "Fill & Sign needs `at`"},
      {"fill_sign_add", R"({"doc":1,"page":9})",
       "page 9 is out of range: the document has 4 pages"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"signature","at":[100,100],"path":"folder"})",
       "Couldn't read the signature image: Is a directory"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"signature","at":[100,100],"path":"folder","scan":true})",
       "Couldn't read the photo: Is a directory"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"signature","at":[100,500],"text":" "})",
       "text has nothing to draw"},
      {"fill_sign_add", R"({"doc":1,"page":1,"type":"initials","at":[100,500],"text":""})",
       "text has nothing to draw"},
  });
}

// Fill & Sign date format.
TEST_F(Refusals, FillAndSignDateFormat) {
  // The long format is six dates of 10 characters, six spaces and one letter, 67 characters
  // against a limit of 64. "nope" has no y, m or d in it and so shows no part of a date. Five
  // equal letters are one more than any code has, and the sentence lists the ones that exist. The
  // letter H would be a time, which is refused with the way to show it literally.
  check({
      {"fill_sign_date_format", R"({"format":""})",
       "the date format is empty"},
      {"fill_sign_date_format", R"({"format":"nope"})",
       "the date format shows no year (y), month (m) or day (d)"},
      {"fill_sign_date_format", R"({"language":"xx"})",
       "unknown date language \"xx\" (use one of en, ru)"},
      {"fill_sign_date_format", R"({"format":"dd.mm.yyyy dd.mm.yyyy dd.mm.yyyy dd.mm.yyyy dd.mm.yyyy dd.mm.yyyy x"})",
       "the date format is longer than 64 characters"},
      {"fill_sign_date_format", R"({"format":"mmmmm"})",
       "`mmmmm` is not a date code; use m, mm, mmm or mmmm"},
      {"fill_sign_date_format", R"({"format":"ddddd"})",
       "`ddddd` is not a date code; use d, dd, ddd or dddd"},
      {"fill_sign_date_format", R"({"format":"H"})",
       "`H` is a time letter (H h M s t); put \\ before it to show it as is"},
  });
  // Today's date with its month named in Russian holds Cyrillic letters the
  // standard fonts can't write: placing it quotes the whole date and those letters.
  const Json shown = value("fill_sign_date_format", Json::parse(R"({"format":"d mmmm yyyy","language":"ru"})"));
  // The next line reads two members by name, which would throw on anything but an object, so a
  // failed call is reported here first.
  ASSERT_TRUE(shown.is_object());
  // Both parts are taken from the tool's answer, because the date and the letters in it change
  // with the day the test runs and cannot be written into a table.
  const std::string today = shown.at("today"), letters = shown.at("unwritable");
  // A date whose letters could all be written would be placed without complaint, so the refusal
  // below depends on this list having something in it.
  ASSERT_FALSE(letters.empty()) << today;
  // Names neither a format nor a language. That the refusal quotes the Russian date shows that the
  // setting made by the call above was kept and is used here.
  auto placed = a.call("fill_sign_add", Json::parse(R"({"doc":1,"page":1,"type":"date","at":[100,500]})"));
  ASSERT_FALSE(placed);
  // Put together by hand since the date changes daily. It must match to the last character, with
  // the whole date first and the letters that cannot be written in the parentheses.
  EXPECT_EQ(placed.error().message(), "\"" + today + "\" can't be written into the PDF yet: Fill & Sign text is Western European only (" + letters + "); pick a numeric format such as dd.mm.yyyy");
}

// OCR recognition tool.
TEST_F(Refusals, OCRRecognitionTool) {
  // All of these are refused before any recognition starts, so they hold with or without models.
  // `out` belongs to the editable output: it is required there, must not exist yet, and is refused
  // elsewhere even when empty. A region without a page is refused for the missing page, and its
  // three numbers are judged only when the page is named.
  check({
      {"ocr_recognize", R"({"doc":1,"output_mode":"editable"})",
       "missing argument out"},
      {"ocr_recognize", R"({"doc":1,"output_mode":"editable","out":"two.pdf"})",
       "out already exists ({dir}/two.pdf); the editable output is a new file, so choose a path that does not exist yet"},
      {"ocr_recognize", R"({"doc":1,"pages":[1],"region":[1,1,1]})",
       "region must be [x0, y0, x1, y1] in points"},
      {"ocr_recognize", R"({"doc":1,"out":""})",
       "out is only used with output_mode editable; remove it, or choose editable"},
      {"ocr_recognize", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"ocr_recognize", R"({"doc":1,"region":[1,1,1]})",
       "region reads one page: name it in pages"},
      {"ocr_recognize", R"({"doc":1,"ppocr_det":"yes"})",
       "ppocr_det must be true or false"},
  });
}

// Recognition without the models installed says how to get them.
TEST_F(Refusals, OCRRecognitionToolWithoutModels) {
  // The pointer from getenv may stop being valid when the variable is set again, so the text is
  // copied out at once. Afterwards the pointer is used only to tell whether the variable was set
  // at all, since an empty value and no value have to be restored differently.
  const char* was = std::getenv("QUARN_MODELS");
  const std::string kept = was ? was : "";
  ::setenv("QUARN_MODELS", (dir / "nothing-here").c_str(), 1);
  // A recogniser loaded earlier in this program is kept; it answers too.
  if (quarn_ocr::lumo::Models::find() || quarn_engine::ocr::lumo_recognizer()) {
    // Skipping leaves the test here, so the variable is put back first. Otherwise later tests in
    // the same program would look for models in a folder that does not exist.
    was ? ::setenv("QUARN_MODELS", kept.c_str(), 1) : ::unsetenv("QUARN_MODELS");
    GTEST_SKIP() << "models are installed for this program";
  }
  // The call is complete and valid, so the models are the only thing it can fail on.
  check({
      {"ocr_recognize", R"({"doc":1})",
       "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder that holds them)"},
  });
  // Reached even when the table fails, because an assertion inside `check` returns from that
  // method and not from the test.
  was ? ::setenv("QUARN_MODELS", kept.c_str(), 1) : ::unsetenv("QUARN_MODELS");
}

// OCR words for review.
TEST_F(Refusals, OCRWordsForReview) {
  // The output mode is trimmed and put in lower case before it is compared, as " Other " comes
  // back as "other". The number 0 is not taken for false. An empty page list is refused although
  // leaving the list out is allowed.
  check({
      {"ocr_words", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"ocr_words", R"({"doc":1,"region":[1,1,1]})",
       "region reads one page: name it in pages"},
      {"ocr_words", R"({"doc":1,"retain_review":"yes"})",
       "retain_review must be true or false"},
      {"ocr_words", R"({"doc":1,"output_mode":" Other "})",
       "unsupported output mode \"other\" (searchable or editable)"},
      {"ocr_words", R"({"doc":1,"ppocr_det":"yes"})",
       "ppocr_det must be true or false"},
      {"ocr_words", R"({"doc":1,"skip_text_files":0})",
       "skip_text_files must be true or false"},
  });
}

// Applying reviewed OCR words.
TEST_F(Refusals, ApplyingReviewedOCRWords) {
  // No review was made in this test, so number 1 is unknown, and the empty list of corrections is
  // not what is reported.
  check({
      {"ocr_review_apply", R"({"doc":1,"review":1,"corrections":[]})",
       "unknown OCR review for this document; call ocr_words with retain_review"},
  });
}

// Reviews kept of page 1's words, refused where the review cannot take
// the call: corrections that are no list, too many or too long, editable output over
// the document's own file, and a ninth review while eight are kept.
TEST_F(Refusals, ApplyingReviewedOCRWordsOfAKeptReview) {
  // The words have to be read for a review to exist, so the test is skipped where the models are
  // missing and does not fail.
  if (!quarn_ocr::lumo::Models::in_dir(quarn_testkit::paths::models_dir())) GTEST_SKIP() << "needs the models";
  // The same care as in the test without models: the earlier value is copied before the variable
  // is changed, and the pointer then only says whether there was one.
  const char* was = std::getenv("QUARN_MODELS");
  const std::string kept = was ? was : "";
  ::setenv("QUARN_MODELS", quarn_testkit::paths::models_dir(), 1);
  // One review is kept per document, so eight documents hold the eight.
  for (int doc = 3; doc <= 9; ++doc) ASSERT_EQ(open_doc("in.pdf"), doc);
  // The pages hold real text, so recognition is forced in case they would be passed over for
  // having it. A low resolution keeps the eight readings short, and retain_review is what makes
  // the tool keep the result for later.
  Json review = Json::parse(R"({"pages":[1],"language":"en","dpi":72,"force_ocr":true,"retain_review":true})");
  // Reviews are numbered from 1 in the order they are made, so document and review numbers run
  // together. The rows below count on that when they pair document 2 with review 2.
  for (int doc = 1; doc <= 8; ++doc) {
    review["doc"] = doc;
    ASSERT_EQ(value("ocr_words", review)["review"], doc);
  }
  // Document 9 has no review yet. Asking for one is a correct call in itself and must be refused
  // because eight are kept.
  review["doc"] = 9;
  const std::string ninth = review.dump();
  // The loop runs from 0 to 65536 inclusive and so writes 65537 entries, one over the limit. They
  // all correct the same word, so it is the number of entries that is counted and not the words
  // touched.
  std::string too_many = R"({"doc":1,"review":1,"corrections":[)";
  for (int i = 0; i <= 65536; ++i) too_many += std::string(i ? "," : "") + R"({"page":1,"word":1,"text":"x"})";
  too_many += "]}";
  // One letter more than 4 MiB, 4194305 bytes, in a single correction.
  const std::string too_long =
      R"({"doc":1,"review":1,"corrections":[{"page":1,"word":1,"text":")" + std::string(4 * 1024 * 1024 + 1, 'x') + R"("}]})";
  // A correction as long as corrections may be, beside the page's other word: the text layer is then too large.
  const std::string too_large_layer =
      R"({"doc":2,"review":2,"corrections":[{"page":1,"word":1,"text":")" + std::string(4 * 1024 * 1024, 'x') + R"("}]})";
  // An empty page gives the recognition nothing to find. The plain documents would yield words and
  // could not show this refusal.
  quarn_testkit::PdfBuilder blank;
  blank.add_page("");
  write("blank.pdf", blank.build());
  ASSERT_EQ(open_doc("blank.pdf"), 10);
  // The strings built above are named variables, so the pointers in these rows stay valid through
  // the table. The two limits on corrections are worded by number and by size. The editable output
  // is refused for being the source document here, which is more exact than saying that the file
  // already exists.
  check({
      {"ocr_review_apply", R"({"doc":1,"review":1,"corrections":"x"})",
       "corrections must be an array"},
      {"ocr_review_apply", too_many.c_str(),
       "at most 65536 OCR corrections are allowed"},
      {"ocr_review_apply", too_long.c_str(),
       "OCR corrections exceed 4 MiB"},
      {"ocr_review_apply", too_large_layer.c_str(),
       "OCR text layer is too large"},
      {"ocr_review_apply", R"({"doc":1,"review":1,"output_mode":"editable","out":"in.pdf"})",
       "out is the source document; choose a new file"},
      {"ocr_words", ninth.c_str(),
       "at most 8 OCR reviews may be retained; discard one first"},
      {"ocr_recognize", R"({"doc":10,"dpi":72,"language":"en","output_mode":"editable","out":"editable.pdf"})",
       "the recognition found no words, so there is no editable text to write"},
      // No word reader ships for Russian: pages that could not be read say
      // why, rather than that they hold no words.
      {"ocr_recognize", R"({"doc":10,"dpi":72,"language":"ru","output_mode":"editable","out":"editable.pdf"})",
       "the text recognition models are not installed (reinstall QUARN, or set QUARN_MODELS to the folder that "
       "holds them)"},
  });
  // A region past the page is no refusal: the page is skipped, and says why.
  const Json outside = value("ocr_recognize", Json::parse(R"({"doc":10,"pages":[1],"dpi":72,"region":[5000,5000,6000,6000]})"));
  // A success with a reason in it: the call is answered, and the page's entry says why it was left
  // out. A caller has to look at the pages and not only at whether the call was refused.
  EXPECT_EQ(outside["pages"][0]["skipped"], "the selected region is outside the page") << outside.dump();
  // Puts the models folder back as it was, so that tests after this one see the same setting as
  // before.
  was ? ::setenv("QUARN_MODELS", kept.c_str(), 1) : ::unsetenv("QUARN_MODELS");
}

// OCR dictionaries and word corrections.
TEST_F(Refusals, OCRDictionariesAndWordCorrections) {
  // Begins with one word already in the list, so that each round of the loop can put its comma
  // first. One word and 65536 more make 65537. They are all the same word, which shows that the
  // entries are counted as given, before repeats are dropped.
  std::string too_many_words = R"({"path":"ocr-dictionary-en.txt","add":["w")";
  for (int i = 0; i < 65536; ++i) too_many_words += R"(,"w")";
  too_many_words += "]}";
  // A file one byte past the size limit, lists one entry past the count
  // limit, and a word whose lower case (each Ⱥ becomes the longer ⱥ) is
  // past the length limit.
  const std::string oversized(4 * 1024 * 1024 + 1, 'a');
  // Both files are over the size limit by one byte, and both are a single long line. The limit is
  // on the whole file, so their content does not matter.
  write("ocr-dictionary-es.txt", oversized);
  write("ocr-fixes-es.txt", oversized);
  // Fills two files at once, a word list and a list of corrections, with the same 65537 distinct
  // entries. They must differ from each other, or repeats could be merged and bring the number
  // back under the limit.
  std::string words, fixes;
  for (int i = 0; i <= 65536; ++i) {
    std::string word;
    // Writes the counter in base 26 with the lowest digit first and always four letters long: 0
    // gives "aaaa" and 27 gives "bbaa". Four letters allow 456976 words, far more than are needed,
    // so none comes twice.
    for (int n = i; word.size() < 4; n /= 26) word += static_cast<char>('a' + n % 26);
    words += word + "\n";
    // A correction is written as wrong->right. The extra x and y keep the two sides different, so
    // the first line reads "aaaax->aaaay".
    fixes += word + "x->" + word + "y\n";
  }
  // Stored under other languages than the oversized files, so that each limit has a file of its
  // own and is met alone.
  write("ocr-dictionary-ru.txt", words);
  write("ocr-fixes-ru.txt", fixes);
  // 512 letters of two bytes each are exactly 1024 bytes and would just pass. In lower case each
  // takes three bytes, 1536 in all. The refusal therefore shows that the length is measured after
  // the change of case.
  std::string swelling_word = R"({"path":"ocr-dictionary-en.txt","add":[")";
  for (int i = 0; i < 512; ++i) swelling_word += "Ⱥ";
  swelling_word += R"("]})";
  // The name of the file decides what it is, and a name that fits none of the three patterns is
  // refused with all of them. For in.pdf that happens only when the list is well formed, since an
  // entry of the wrong type is reported first. Adding one good correction to a file already over a
  // limit is refused for what the file holds. Removing from a file that does not exist fails with
  // the system's message.
  check({
      {"ocr_dictionary", R"({"path":"ocr-dictionary-es.txt"})",
       "OCR dictionary exceeds 4 MiB"},
      {"ocr_dictionary", R"({"path":"ocr-dictionary-ru.txt"})",
       "OCR dictionary exceeds 65536 words"},
      {"ocr_dictionary", swelling_word.c_str(),
       "normalized dictionary words must be at most 1024 bytes"},
      {"ocr_dictionary", R"({"path":"ocr-fixes-es.txt","add":["alpha->beta"]})",
       "the corrections file is over 4 MiB"},
      {"ocr_dictionary", R"({"path":"ocr-fixes-ru.txt","add":["alpha->beta"]})",
       "at most 65536 corrections are allowed"},
      {"ocr_dictionary", too_many_words.c_str(),
       "at most 65536 dictionary words are allowed"},
      {"ocr_dictionary", R"({"path":"in.pdf","add":[]})",
       "path must name a dictionary file: ocr-dictionary-<language>.txt, ocr-ignored-<language>.txt or ocr-fixes-<language>.txt (letters, digits, '-', '_' and '.' only)"},
      {"ocr_dictionary", R"({"path":"in.pdf","add":[5]})",
       "add must be an array of strings"},
      {"ocr_dictionary", R"({"path":"in.pdf","remove":[5]})",
       "remove must be an array of strings"},
      {"ocr_dictionary", R"({"path":"ocr-fixes-en.txt","remove":["abc"]})",
       "OCR dictionary: No such file or directory (os error 2)"},
  });
}

// OCR over many files.
TEST_F(Refusals, OCROverManyFiles) {
  // The same file name in another folder. The two inputs are different files, but their outputs
  // would meet in the one output folder.
  write("sub/in.pdf", four_pages());
  // The empty folder stands for the root, which holds both inputs, so outputs of the same names
  // would replace them; the sentence lists every name in the way. The last two rows have an empty
  // list of paths and are refused for their settings first. "editabletext" shows that the
  // beginning of a valid mode is not enough.
  check({
      {"ocr_recognize_files", R"({"folder":"out","paths":["in.pdf","sub/in.pdf"]})",
       "several paths share a file name, so their outputs in folder would overwrite each other (rename or run them separately): in.pdf"},
      {"ocr_recognize_files", R"({"folder":"","paths":["in.pdf","two.pdf"]})",
       "the output folder already holds files of those names (delete or move them, or choose another folder): in.pdf, two.pdf"},
      {"ocr_recognize_files", R"({"folder":"x","paths":[],"output_mode":"editabletext"})",
       "unsupported output mode \"editabletext\" (searchable or editable)"},
      {"ocr_recognize_files", R"({"folder":"x","paths":[],"ppocr_det":1})",
       "ppocr_det must be true or false"},
  });
}

// Action Wizard tools.
TEST_F(Refusals, ActionWizardTools) {
  // An empty action name is looked up and not treated as missing, while leaving out both action
  // and steps has a sentence of its own. The step 5 is no object and so has no name, which is why
  // the quotation marks are empty.
  check({
      {"action_run", R"({"folder":"x","paths":["in.pdf","two.pdf"],"action":""})",
       "no built-in action \"\""},
      {"action_run", R"({"folder":"x","paths":["in.pdf","two.pdf"],"action":5})",
       "action must be a string"},
      {"action_run", R"({"folder":"","paths":["in.pdf","two.pdf"]})",
       "give action or steps"},
      {"action_run", R"({"folder":"x","paths":["in.pdf","two.pdf"],"steps":[5]})",
       "unknown step \"\""},
  });
}

// Scanned-table export tool.
TEST_F(Refusals, ScannedTableExportTool) {
  // Page 1 is a plain text page without a table, and none of the rows gets far enough for that to
  // matter. A stamp zone needs four numbers and a positive width and height, so the one with three
  // is refused with the whole rule. The switches take true or false only: neither "yes" nor the
  // number 1 will do.
  check({
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"careful_ocr":"yes"})",
       "careful_ocr must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"format":"nope"})",
       "format must be xlsx, ods or both, not \"nope\""},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"format":5})",
       "format must be a string"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"highlight_below":"x"})",
       "highlight_below must be a number"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"ignore_stamp":"yes"})",
       "ignore_stamp must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":5,"pages":[1]})",
       "out must be a string"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"stamp_zones":[[1,1,1]]})",
       "every stamp_zones entry needs x0,y0,x1,y1 with x1 > x0 and y1 > y0"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"stamp_zones":"x"})",
       "stamp_zones must be a list of [x0, y0, x1, y1]"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"user_dictionary_dir":5})",
       "user_dictionary_dir must be a string"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"join_tables":"yes"})",
       "join_tables must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"output_mode":""})",
       "unsupported output mode \"\" (searchable or editable)"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"auto_rotate":1})",
       "auto_rotate must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"deskew":1})",
       "deskew must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"denoise":1})",
       "denoise must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"binarize":1})",
       "binarize must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"skip_text_pages":1})",
       "skip_text_pages must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"skip_text_files":1})",
       "skip_text_files must be true or false"},
      {"ocr_export_tables", R"({"doc":1,"out":"new/out","pages":[1],"force_ocr":1})",
       "force_ocr must be true or false"},
  });
}

// Accessibility check tool, options and result JSON.
TEST_F(Refusals, AccessibilityCheckToolOptionsAndResultJSON) {
  // The list is judged entry by entry, so "nope" is reported although "tables" before it is known.
  // An empty name is as unknown as a wrong one. An empty page list is refused and does not mean
  // all pages, which is what leaving it out would mean.
  check({
      {"accessibility_check", R"({"doc":1,"all":"yes"})",
       "all must be true or false"},
      {"accessibility_check", R"({"doc":1,"categories":["nope"]})",
       "unknown category \"nope\""},
      {"accessibility_check", R"({"doc":1,"rules":[""]})",
       "unknown rule \"\""},
      {"accessibility_check", R"({"doc":1,"categories":["tables","nope"]})",
       "unknown category \"nope\""},
      {"accessibility_check", R"({"doc":1,"rules":["nope"]})",
       "unknown rule \"nope\""},
      {"accessibility_check", R"({"doc":1,"pages":[0]})",
       "page numbers start at 1 (got 0)"},
      {"accessibility_check", R"({"doc":1,"pages":[]})",
       "pages must list at least one page"},
      {"accessibility_check", R"({"doc":1,"pages":[9]})",
       "page 9 is out of range: the document has 4 pages"},
  });
}

// Accessibility report, untagged content and fixes.
TEST_F(Refusals, AccessibilityReportUntaggedContentAndFixes) {
  // A rule is given by its short name, and the refusal to fix it quotes its title, so "bookmarks"
  // comes back as "Bookmarks". An empty language is refused as missing, with an example, while a
  // number is refused for its type. The unknown rule in the report comes before both the existing
  // target file and a missing path.
  check({
      {"accessibility_fix", R"({"doc":1,"rule":"bookmarks"})",
       "\"Bookmarks\" has no automatic fix"},
      {"accessibility_fix", R"({"doc":1,"rule":"nope"})",
       "unknown rule \"nope\""},
      {"accessibility_fix", R"({"doc":1,"rule":"primary-language","value":""})",
       "give the document language (for example en-US)"},
      {"accessibility_fix", R"({"doc":1,"rule":"primary-language","value":5})",
       "value must be a string"},
      {"accessibility_report", R"({"doc":1,"path":"in.pdf","rules":[""]})",
       "unknown rule \"\""},
      {"accessibility_report", R"({"doc":1,"path":"r.html","rules":["bogus"]})",
       "unknown rule \"bogus\""},
      // The path is read once the check has run.
      {"accessibility_report", R"({"doc":1,"rules":["bogus"]})",
       "unknown rule \"bogus\""},
      {"accessibility_report", R"({"doc":1})",
       "missing argument path"},
  });
}

// Automatic tagging tools.
TEST_F(Refusals, AutomaticTaggingTools) {
  // A page with no text at all, as document 3, so that tagging has nothing to work on.
  quarn_testkit::PdfBuilder blank;
  blank.add_page("");
  write("blank.pdf", blank.build());
  ASSERT_EQ(open_doc("blank.pdf"), 3);
  // 2116 words far apart on one large page: a text block each, past the 2048 a preview reads.
  quarn_testkit::PdfBuilder scattered;
  // The text uses the font by this name, and the page has to be much larger than usual to keep
  // 2116 words apart.
  scattered.add_font("F1");
  std::string words;
  // A grid of 46 by 46 words, 300 points apart in both directions. The last one stands at 36 + 45
  // × 300 = 13536, still inside the page of 14400 points. With 12 point text the gaps are so wide
  // that no two words are joined into one block.
  for (int row = 0; row < 46; ++row)
    for (int column = 0; column < 46; ++column)
      words += "BT /F1 12 Tf " + std::to_string(36 + column * 300) + " " + std::to_string(36 + row * 300) +
               " Td (w) Tj ET ";
  scattered.add_page(words, 14400, 14400);
  write("scattered.pdf", scattered.build());
  ASSERT_EQ(open_doc("scattered.pdf"), 4);
  // The form row uses a plain document, which has pages and text but no form. The preview of the
  // crowded page is refused as a whole and not cut off at the maximum, and the sentence gives that
  // number.
  check({
      {"accessibility_autotag_apply", R"({"doc":3})",
       "the document has no text objects to tag"},
      {"accessibility_autotag_form_fields", R"({"doc":1})",
       "the PDF has no AcroForm fields"},
      {"accessibility_autotag_preview", R"({"doc":1,"page":0})",
       "page 0 is out of range: the document has 4 pages"},
      {"accessibility_autotag_preview", R"({"doc":4,"page":1})",
       "page 1 has too many text blocks to preview (maximum 2048)"},
  });
}

// PDF/A verification and conversion tools.
TEST_F(Refusals, PDFAVerificationAndConversionTools) {
  // Converting and verifying share the levels and the sentences, so the rows come in pairs. A
  // change to the list of levels has to be made for both.
  check({
      {"pdfa_convert", R"({"doc":1,"level":"nope"})",
       "unknown PDF/A level \"nope\" (2b or 3b)"},
      {"pdfa_convert", R"({"doc":1,"level":5})",
       "level must be a string"},
      {"pdfa_verify", R"({"doc":1,"level":"nope"})",
       "unknown PDF/A level \"nope\" (2b or 3b)"},
      {"pdfa_verify", R"({"doc":1,"level":5})",
       "level must be a string"},
  });
}

// Accessibility review evidence and record.
TEST_F(Refusals, AccessibilityReviewEvidenceAndRecord) {
  // Both documents must be positive ids, different from each other and open, in that order, and
  // the path comes last. The unknown id 9 is answered here without the hint to doc_list that other
  // tools add, so the shorter sentence is intended.
  check({
      {"accessibility_review_html", R"({"after":0,"before":1,"path":"in.pdf"})",
       "after must be positive"},
      {"accessibility_review_html", R"({"after":1,"before":1,"path":"in.pdf","all":"yes"})",
       "before and after must be separate open documents"},
      {"accessibility_review_html", R"({"after":1,"before":0,"path":"in.pdf"})",
       "before must be positive"},
      {"accessibility_review_record", R"({"after":0,"before":1,"path":"in.pdf"})",
       "after must be positive"},
      {"accessibility_review_record", R"({"after":1,"before":1,"path":"in.pdf","all":"yes"})",
       "before and after must be separate open documents"},
      {"accessibility_review_record", R"({"after":1,"before":0,"path":"in.pdf"})",
       "before must be positive"},
      // The path is looked at only once both documents were found and checked.
      {"accessibility_review_html", R"({"after":2,"before":1})",
       "missing argument path"},
      {"accessibility_review_html", R"({"after":9,"before":1})",
       "no open document with id 9"},
      {"accessibility_review_record", R"({"after":2,"before":1})",
       "missing argument path"},
      {"accessibility_review_record", R"({"after":9,"before":1})",
       "no open document with id 9"},
  });
}

// Accessibility review decisions sidecar.
TEST_F(Refusals, AccessibilityReviewDecisionsSidecar) {
  // Both sidecars have the right number of pages, 4, and an empty list, so that only the hash is
  // at fault: missing in the first, far too short in the second. The two cases have different
  // sentences.
  write("no-hash.json", std::string_view(R"({"schema":1,"pages":4,"decisions":[]})"));
  write("short-hash.json", std::string_view(R"({"schema":1,"pages":4,"decisions":[],"sha256":"ab"})"));
  // A decision is judged member by member: unknown properties first, so "extra" is reported
  // although the rule "x" is unknown too, then the rule, the status and the note. The existing
  // file in.pdf is used as a target to show that a file of another kind is not overwritten. Where
  // the decisions are faulty as well, they are reported ahead of it.
  check({
      {"accessibility_review_load", R"({"doc":1,"path":"no-hash.json"})",
       "review sidecar has no document hash"},
      {"accessibility_review_load", R"({"doc":1,"path":"short-hash.json"})",
       "unsupported or invalid accessibility review sidecar"},
      {"accessibility_review_save", R"({"decisions":[{"rule":"x","extra":1}],"doc":1,"path":"new.json"})",
       "unknown decision property"},
      {"accessibility_review_save", R"({"decisions":[],"doc":1,"path":"in.pdf"})",
       "file is not an accessibility review sidecar"},
      {"accessibility_review_save", R"({"decisions":[5],"doc":1,"path":"in.pdf"})",
       "each decision must be an object"},
      {"accessibility_review_save", R"({"decisions":"x","doc":1,"path":"in.pdf"})",
       "decisions must be an array"},
      {"accessibility_review_save", R"({"decisions":[{}],"doc":1,"path":"in.pdf"})",
       "decision has an unknown rule"},
      {"accessibility_review_save", R"({"doc":1,"path":"new.json"})",
       "missing argument decisions"},
      // The decisions are judged before the path is read.
      {"accessibility_review_save", R"({"doc":1})",
       "missing argument decisions"},
      {"accessibility_review_save", R"({"decisions":"x","doc":1})",
       "decisions must be an array"},
      {"accessibility_review_save", R"({"decisions":[],"doc":1})",
       "missing argument path"},
      {"accessibility_review_save", R"({"decisions":[{"rule":"tagged-form-fields"}],"doc":1,"path":"new.json"})",
       "decision status is required"},
      {"accessibility_review_save", R"({"decisions":[{"rule":"tagged-form-fields","decision":"nope"}],"doc":1,"path":"new.json"})",
       "decision must be accepted, needs_work or skipped"},
      {"accessibility_review_save", R"({"decisions":[{"rule":"tagged-form-fields","decision":"accepted","note":5}],"doc":1,"path":"new.json"})",
       "decision note must be text"},
  });
  // A note one byte longer than a decision may hold.
  const std::string long_note = R"({"decisions":[{"rule":"tagged-form-fields","decision":"accepted","note":")" +
                                std::string(4097, 'x') + R"("}],"doc":1,"path":"new.json"})";
  // 4097 letters are 4097 bytes, one over the limit. This row stands apart from the table because
  // its text is put together at run time and needs a named string to point to.
  check({{"accessibility_review_save", long_note.c_str(), "decision note exceeds 4096 bytes"}});
}

// Structure tag listing tools.
TEST_F(Refusals, StructureTagListingTools) {
  // Tags are named by object number and generation, as PDF itself names objects. These rows are
  // refused before the document's lack of tags is noticed. The row on setting a type gets past the
  // numbers and finds no such tag, so its empty value is not judged. The listing has bounds of its
  // own: a limit from 1 to 1000, and an offset and a depth that may be 0.
  check({
      {"accessibility_mark_tag_artifact", R"({"doc":1,"generation":1,"object":0})",
       "object must be a positive tag object number"},
      {"accessibility_mark_tag_artifact", R"({"doc":1,"generation":1,"object":"x"})",
       "object must be an integer"},
      {"accessibility_move_tag", R"({"anchor":1,"anchor_generation":1,"doc":1,"generation":1,"object":0,"placement":"before"})",
       "object must be a positive tag object number"},
      {"accessibility_move_tag", R"({"anchor":1,"anchor_generation":1,"doc":1,"generation":1,"object":"x","placement":"before"})",
       "object must be an integer"},
      {"accessibility_set_tag_property", R"({"doc":1,"generation":1,"object":0,"property":"type"})",
       "object must be a positive tag object number"},
      {"accessibility_set_tag_property", R"({"doc":1,"generation":1,"object":"x","property":"type"})",
       "object must be an integer"},
      {"accessibility_set_tag_property", R"({"doc":1,"generation":1,"object":1,"property":"type","value":""})",
       "object 1 1 R is not a reachable indirect structure tag"},
      {"accessibility_tag_content", R"({"doc":1,"generation":-1,"object":1})",
       "generation must be a PDF object generation"},
      {"accessibility_tag_content", R"({"doc":1,"generation":1,"object":0})",
       "object must be a positive tag object number"},
      {"accessibility_tag_content", R"({"doc":1,"generation":1,"object":"x"})",
       "object must be an integer"},
      {"accessibility_tags", R"({"doc":1,"limit":0})",
       "limit must be from 1 to 1000"},
      {"accessibility_tags", R"({"doc":1,"limit":"x"})",
       "limit must be an integer"},
      {"accessibility_tags", R"({"doc":1,"max_depth":-1})",
       "max_depth must be 0 or more"},
      {"accessibility_tags", R"({"doc":1,"max_depth":"x"})",
       "max_depth must be an integer"},
      {"accessibility_tags", R"({"doc":1,"offset":-1})",
       "offset must be 0 or more"},
      {"accessibility_tags", R"({"doc":1,"offset":"x"})",
       "offset must be an integer"},
      {"accessibility_tags", R"({"doc":1,"pages":[0]})",
       "pages must be 1-based page numbers"},
      {"accessibility_tags", R"({"doc":1,"pages":["x"]})",
       "pages must be an array of integers"},
      {"accessibility_tags", R"({"doc":1,"types":[5]})",
       "types must be an array of strings"},
  });
}

// Structure tag edit tools.
TEST_F(Refusals, StructureTagEditTools) {
  // A move names two tags, and the sentences say which of the two numbers is at fault, the object
  // or the anchor. Generation -1 is refused here with a hint to the listing tool, which the
  // content tool leaves out. The property name and the type of its value are judged even though
  // object 1 is no tag of this document.
  check({
      {"accessibility_mark_tag_artifact", R"({"doc":"x","generation":1,"object":1})",
       "doc must be an integer"},
      {"accessibility_mark_tag_artifact", R"({"doc":1,"generation":-1,"object":1})",
       "generation must be a PDF object generation from accessibility_tags"},
      {"accessibility_move_tag", R"({"anchor":0,"anchor_generation":1,"doc":1,"generation":1,"object":1,"placement":"before"})",
       "anchor must be a positive tag object number"},
      {"accessibility_move_tag", R"({"anchor":"x","anchor_generation":1,"doc":1,"generation":1,"object":1,"placement":"before"})",
       "anchor must be an integer"},
      {"accessibility_move_tag", R"({"anchor":1,"anchor_generation":-1,"doc":1,"generation":1,"object":1,"placement":"before"})",
       "anchor_generation must be a PDF object generation from accessibility_tags"},
      {"accessibility_move_tag", R"({"anchor":1,"anchor_generation":1,"doc":1,"generation":-1,"object":1,"placement":"before"})",
       "generation must be a PDF object generation from accessibility_tags"},
      {"accessibility_move_tag", R"({"anchor":1,"anchor_generation":1,"doc":1,"generation":1,"object":1,"placement":"nope"})",
       "placement must be before or after, not \"nope\""},
      {"accessibility_set_tag_property", R"({"doc":"x","generation":1,"object":1,"property":"type"})",
       "doc must be an integer"},
      {"accessibility_set_tag_property", R"({"doc":1,"generation":-1,"object":1,"property":"type"})",
       "generation must be a PDF object generation from accessibility_tags"},
      {"accessibility_set_tag_property", R"({"doc":1,"generation":1,"object":1,"property":"nope"})",
       "unknown tag property \"nope\""},
      {"accessibility_set_tag_property", R"({"doc":1,"generation":1,"object":1,"property":"type","value":5})",
       "value must be a string"},
      {"accessibility_tags", R"({"doc":"x"})",
       "doc must be an integer"},
  });
}

// Structure tag edits on a tagged page, refused for what each tag is.
TEST_F(Refusals, StructureTagEditToolsOnATaggedPage) {
  // Kept for the whole test, since the calls are built from the tag numbers it carries.
  const auto tagged = tagged_page();
  write("tagged.pdf", tagged.bytes);
  ASSERT_EQ(open_doc("tagged.pdf"), 3);
  // Returns the members common to all the calls without braces, so that each helper can add its
  // own and close the object.
  const auto tag = [](std::uint32_t n) { return R"("doc":3,"generation":0,"object":)" + std::to_string(n); };
  // Asks for the first tag to be placed directly after the second. Generation 0 is right for both,
  // as the file is newly built.
  const auto move = [&](std::uint32_t n, std::uint32_t anchor) {
    return "{" + tag(n) + R"(,"anchor":)" + std::to_string(anchor) + R"(,"anchor_generation":0,"placement":"after"})";
  };
  // Puts the value into the JSON unescaped, which is enough for the plain words used here; a
  // quotation mark in a value would break the call.
  const auto set = [&](std::uint32_t n, const std::string& property, const std::string& value) {
    return "{" + tag(n) + R"(,"property":")" + property + R"(","value":")" + value + "\"}";
  };
  const auto artifact = [&](std::uint32_t n) { return "{" + tag(n) + "}"; };
  // Each call is kept with its tool's name as a string, because the rows only point to them. The
  // first move fails on different parents, P being under Document and the child under the section;
  // the second on a tag beside itself; the third on a parent that lists the tag twice. The title
  // has 65537 letters, one over the limit.
  const std::vector<std::pair<std::string, std::string>> calls{
      {"accessibility_move_tag", move(tagged.p, tagged.child)},
      {"accessibility_move_tag", move(tagged.p, tagged.p)},
      {"accessibility_move_tag", move(tagged.twice, tagged.th)},
      {"accessibility_set_tag_property", set(tagged.p, "title", std::string(65537, 'a'))},
      {"accessibility_set_tag_property", set(tagged.p, "type", "")},
      {"accessibility_set_tag_property", set(tagged.p, "type", "Two words")},
      {"accessibility_set_tag_property", set(tagged.p, "summary", "Totals")},
      {"accessibility_set_tag_property", set(tagged.th, "scope", "Sideways")},
      {"accessibility_mark_tag_artifact", artifact(tagged.sect)},
      {"accessibility_mark_tag_artifact", artifact(tagged.empty)},
      {"accessibility_mark_tag_artifact", artifact(tagged.pageless)},
      {"accessibility_mark_tag_artifact", artifact(tagged.missing)},
      {"accessibility_mark_tag_artifact", artifact(tagged.top)},
      {"accessibility_mark_tag_artifact", artifact(tagged.twice)},
  };
  // In the order of the calls above. The same rule appears in two wordings: a move says "each tag
  // exactly once", as two tags are involved, and marking an artifact says "the tag exactly once".
  const char* sentences[] = {
      "both tags must be distinct, reachable, direct children of the same structure parent",
      "both tags must be distinct, reachable, direct children of the same structure parent",
      "the parent must list each tag exactly once in its /K array",
      "tag property text is too long (maximum 65536 bytes)",
      "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen",
      "a tag type must be a nonempty PDF name using letters, digits, colon, period, underscore or hyphen",
      "summary applies only to Table tags",
      "a scope must be Row, Column or Both",
      "the tag has child structure elements; mark a leaf tag instead",
      "the tag has no direct marked content",
      "the tag has no page",
      "the tag's marked content was not found on its page",
      "the tag has no removable structure-tree parent",
      "the parent must list the tag exactly once",
  };
  // `calls` is constant and lives to the end of the test, so its strings neither move nor vanish
  // while the rows point into them.
  std::vector<Row> rows;
  for (std::size_t i = 0; i < calls.size(); ++i)
    rows.push_back({calls[i].first.c_str(), calls[i].second.c_str(), sentences[i]});
  check(rows);
}

// Figure and alternate-text tools, and marking a tag as an artifact.
TEST_F(Refusals, FigureAndAlternateTextTools) {
  // One document serves two tools that both have to edit the page's content to turn a figure into
  // an artifact, and so meet the same bound.
  const auto overfull = figure_on_an_overfull_page();
  write("overfull.pdf", overfull.bytes);
  ASSERT_EQ(open_doc("overfull.pdf"), 3);
  // The figure's object number is known only once the file was built, so the two calls that name
  // it are put together here and kept for the table.
  const std::string decorative = R"({"doc":3,"decorative":true,"figure":)" + std::to_string(overfull.figure) + "}";
  const std::string artifact =
      R"({"doc":3,"generation":0,"object":)" + std::to_string(overfull.figure) + "}";
  // An empty alternate text is allowed as a value, so that call goes on and fails for the document
  // without tags. Wrong types are reported before that. In the last rows the tag and its page are
  // in order, and the refusal must come before anything of the page is changed.
  check({
      {"accessibility_set_alt", R"({"doc":1,"figure":1,"alt":""})",
       "the document has no tags"},
      {"accessibility_set_alt", R"({"doc":1,"figure":1,"alt":5})",
       "alt must be a string"},
      {"accessibility_set_alt", R"({"doc":1,"figure":1,"decorative":"yes"})",
       "decorative must be true or false"},
      {"accessibility_set_alt", R"({"doc":1,"figure":"x"})",
       "figure must be an integer"},
      {"accessibility_mark_tag_artifact", artifact.c_str(),
       "the page has more content than can be edited"},
      {"accessibility_set_alt", decorative.c_str(),
       "the page has more content than can be edited"},
  });
}

// Document comparison tools.
TEST_F(Refusals, DocumentComparisonTools) {
  // The second document is not answered like the first: `doc` with an unknown id gets the hint to
  // doc_list, whereas `other` gets the short "no open document -1", even for a negative number.
  // The report is written to in.pdf in some rows, but all of them are refused before the file
  // could be touched.
  check({
      {"doc_compare", R"({"doc":0,"other":2})",
       "no open document with id 0 (see doc_list)"},
      {"doc_compare", R"({"doc":1,"other":2,"limit":"x"})",
       "limit must be an integer"},
      {"doc_compare", R"({"doc":1,"other":"x"})",
       "other must be an integer"},
      {"doc_compare", R"({"doc":1,"other":-1})",
       "no open document -1"},
      {"doc_compare", R"({"doc":1,"other":2,"visual":"yes"})",
       "visual must be true or false"},
      {"doc_compare_mark", R"({"doc":0,"other":2})",
       "no open document with id 0 (see doc_list)"},
      {"doc_compare_mark", R"({"doc":1,"other":"x"})",
       "other must be an integer"},
      {"doc_compare_mark", R"({"doc":1,"other":-1})",
       "no open document -1"},
      {"doc_compare_report", R"({"doc":0,"other":2,"path":"in.pdf"})",
       "no open document with id 0 (see doc_list)"},
      {"doc_compare_report", R"({"doc":1,"other":"x","path":"in.pdf"})",
       "other must be an integer"},
      {"doc_compare_report", R"({"doc":1,"other":-1,"path":"in.pdf"})",
       "no open document -1"},
      {"doc_compare_report", R"({"doc":1,"other":2,"path":5})",
       "path must be a string"},
      // The report is built before the path is read.
      {"doc_compare_report", R"({"doc":1,"other":2})",
       "missing argument path"},
      {"doc_compare_report", R"({"doc":1,"other":9})",
       "no open document 9"},
      // The older document is looked for after the newer one.
      {"doc_compare", R"({"doc":1})",
       "missing argument other"},
      {"doc_compare_mark", R"({"doc":9})",
       "no open document with id 9 (see doc_list)"},
  });
}

// Office export tool.
TEST_F(Refusals, OfficeExportTool) {
  // The target's extension picks the format and is judged before the options, so the wrong
  // `annotations` value is not mentioned. This row's sentence is a raw string because it has both
  // quotation marks and parentheses in it.
  check({
      {"doc_export_office", R"({"doc":1,"path":"in.pdf","annotations":"yes"})",
       R"(unsupported extension "pdf" (docx, odt, pptx, html, rtf or md))"},
      {"doc_export_office", R"({"doc":1,"path":5})",
       "path must be a string"},
  });
}

// JavaScript tools.
TEST_F(Refusals, JavaScriptTools) {
  // The name tree of this document is passed down to a kid, a form the tool reads as too complex
  // to change.
  write("script-kids.pdf", script_tree_with_kids());
  ASSERT_EQ(open_doc("script-kids.pdf"), 3);
  // The script "a" exists in the tree, yet even replacing it is refused because of the kids. The
  // other rows are about types, and one of them, the switch for running scripts at all, concerns
  // no document.
  check({
      {"js_set_document_script", R"({"doc":3,"name":"a","script":"1"})",
       "the document's JavaScript name tree has kids; edit it with a full editor"},
      {"js_enabled", R"({"enabled":"yes"})",
       "enabled must be true or false"},
      {"js_run", R"({"doc":1,"script":"x","field":5})",
       "field must be a string"},
      {"js_run", R"({"doc":1,"script":5})",
       "script must be a string"},
      {"js_set_document_script", R"({"doc":1,"name":5})",
       "name must be a string"},
      {"js_set_document_script", R"({"doc":1,"name":"x","script":5})",
       "script must be a string"},
  });
}

// Field script and action tools.
TEST_F(Refusals, FieldScriptAndActionTools) {
  // An action that is no object, the number 5, has no trigger, so the quotation marks in its
  // sentence are empty. The field "x" exists in no document here; it is used where the refusal
  // should come earlier than the lookup, and in one row to show the lookup itself.
  check({
      {"form_actions", R"({"doc":1,"field":5})",
       "field must be a string"},
      {"form_set_actions", R"({"actions":[],"doc":1,"field":"x"})",
       "there is no field named \"x\""},
      {"form_set_actions", R"({"actions":[5],"doc":1,"field":"x"})",
       "unknown trigger \"\""},
      {"form_set_actions", R"({"actions":"x","doc":1,"field":"x"})",
       "actions must be an array"},
      {"form_set_actions", R"({"doc":1,"field":"x"})",
       "actions must be an array"},
      // Without a field or a document, the items are still judged first.
      {"form_set_actions", R"({"actions":[{"trigger":"x"}]})",
       "unknown trigger \"x\""},
      {"form_set_actions", R"({"actions":[]})",
       "missing argument field"},
      {"form_set_actions", R"({"actions":[],"field":"x"})",
       "missing argument doc"},
      // The items are parsed before field is read, and the document is looked up last.
      {"form_set_actions", R"({"actions":[{"trigger":"x"}],"doc":99,"field":5})",
       "unknown trigger \"x\""},
      {"form_set_actions", R"({"actions":[],"doc":99,"field":5})",
       "field must be a string"},
      {"form_set_script", R"({"doc":1,"event":5,"field":"x"})",
       "event must be a string"},
      // The field and its event are read before the document is looked up.
      {"form_set_script", R"({"doc":1,"event":"format"})",
       "missing argument field"},
      {"form_set_script", R"({"field":"x"})",
       "missing argument event"},
      {"form_set_script", R"({"event":"format","field":"x"})",
       "missing argument doc"},
      {"form_actions", R"({"doc":9})",
       "no open document with id 9 (see doc_list)"},
      {"form_actions", R"({"doc":1})",
       "missing argument field"},
      {"form_set_script", R"({"doc":1,"event":"keystroke","field":""})",
       "there is no field named \"\""},
      {"form_set_script", R"({"doc":1,"event":"keystroke","field":5})",
       "field must be a string"},
      {"form_set_script", R"({"doc":1,"event":"keystroke","field":"x","script":5})",
       "script must be a string"},
      {"form_set_script", R"({"doc":1,"field":"Name"})",
       "missing argument event"},
  });
}

// Form data merge tool.
TEST_F(Refusals, FormDataMergeTool) {
  // An empty list of inputs is not refused for being empty: nothing is merged, and the missing
  // output path is the first thing to fail.
  check({
      {"form_merge_data", R"({"path":5,"paths":["in.pdf","two.pdf"]})",
       "path must be a string"},
      // The output path is read once every input was read and merged.
      {"form_merge_data", R"({"paths":[]})",
       "missing argument path"},
      {"form_merge_data", R"({"paths":[5]})",
       "paths must be an array of strings"},
  });
}

// Form field detection tool.
TEST_F(Refusals, FormFieldDetectionTool) {
  // Searching alone would change nothing; `add` is what turns the results into fields, so a value
  // that is not a real boolean is refused and not guessed.
  check({
      {"form_detect_fields", R"({"doc":1,"add":"yes"})",
       "add must be true or false"},
  });
}

// Revisions, new documents and reduced copies.
TEST_F(Refusals, RevisionsNewDocumentsAndReducedCopies) {
  // Revisions are counted from 1, and a newly built file has one, so 0 is answered with the number
  // there is.
  check({
      {"doc_open_revision", R"({"doc":1,"revision":0})",
       "the document has 1 revision(s)"},
      {"doc_open_revision", R"({"doc":1})", "revision is required"},
  });
}
// Layer visibility tool, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, LayerVisibilityTool) {
  // The form document has fields, comments and links but no layers, so the lookup by name ends in
  // the same sentence as for a plain document.
  check({
      {"layer_set", R"({"doc":1,"layer":"nope","visible":true})",
       "the document has no layers"},
  });
}

// Bookmark tree as JSON, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, BookmarkTreeAsJSON) {
  // The one bookmark "One" is in document 1, so copying from document 2 still finds none. A view
  // is judged in order: it needs a type, the type must be known, and the values must be numbers or
  // null and fit the type. FitR given 2 of its 4 values and XYZ given 5 fail in different words,
  // since no view takes more than 4 at all.
  check({
      {"bookmark_copy", R"({"doc":1,"from":2})",
       "there are no bookmarks to add"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"page":1}]})",
       "bookmark [1]: needs a title"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[5]})",
       "bookmark [1]: must be an object"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":0}]})",
       "bookmark [1]: page must be 1 or more"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"nope":1}]})",
       "bookmark [1]: unknown key \"nope\" (a bookmark has title, page, view, color, bold, italic, open, children)"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"view":{}}]})",
       "bookmark [1]: view needs a type such as XYZ or Fit"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"view":{"type":"Nope"}}]})",
       "bookmark [1]: view type must be XYZ (3 values: left, top, zoom), Fit, FitB (none), FitH, FitV, FitBH, FitBV (1) or FitR (4)"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"view":{"type":"FitR","values":[1,2]}}]})",
       "bookmark [1]: a FitR view takes 4 values (numbers, or null to keep the reader's)"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"view":{"type":"XYZ","values":["x"]}}]})",
       "bookmark [1]: view values must be numbers or null"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"view":{"type":"XYZ","values":[1,2,3,4,5]}}]})",
       "bookmark [1]: view values must be a list of at most 4 numbers or nulls"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"color":[2,0,0]}]})",
       "bookmark [1]: color must be [r, g, b], each from 0 to 1"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"bold":"yes"}]})",
       "bookmark [1]: bold must be true or false"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"children":5}]})",
       "bookmark [1]: children must be a list of bookmarks"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1,"children":[{"page":1}]}]})",
       "bookmark [1, 1]: needs a title"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[],"replace":"yes"})",
       "replace must be true or false"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[],"position":"x"})",
       "position must be an integer"},
      {"bookmark_import", R"({"doc":1,"bookmarks":"x"})",
       "bookmarks: children must be a list of bookmarks"},
      {"bookmark_import", R"({"doc":1,"bookmarks":[{"title":"A","page":1}],"parent":[5]})",
       "there is no bookmark at [5]"},
  });
}

// Print tool, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, PrintTool) {
  // A destination is given in these rows, which lets the options that are read after it be
  // reached. Several options depend on another: a custom layout needs a scale, and cut-and-stack
  // needs both the multiple layout and single-sided sheets. The range in the page sentence, 1–4,
  // is the document's own. The resolution of 10 is judged because the pages are to be printed as
  // images.
  check({
      {"doc_print", R"({"doc":1,"path":"print.pdf","pages":5})",
       "pages must be a string"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","pages":"9"})",
       "page 9 is out of range (1–4)"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","pages":"zz"})",
       "\"zz\" is not a page number or label"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","layout":"custom"})",
       "custom needs scale (percent)"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","reverse":"yes"})",
       "reverse must be true or false"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","scale":"x","layout":"custom"})",
       "scale must be a number"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","subset":5})",
       "subset must be a string"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","order":"cut-stack"})",
       "cut-stack order needs layout multiple"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","layout":"multiple","order":"cut-stack","duplex":"long-edge"})",
       "cut-and-stack printing needs duplex off (single-sided sheets)"},
      {"doc_print", R"({"doc":1,"options":5,"printer":"default"})",
       "options must be an object of option keys and choices from printer_options"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","dpi":10,"as_image":true})",
       "dpi must be between 72 and 600"},
      // The overlap goes to the sheet layout as given, which judges it.
      {"doc_print", R"({"doc":1,"path":"print.pdf","layout":"poster","overlap":-1})",
       "invalid tile scale or overlap"},
      {"doc_print", R"({"doc":1,"path":"print.pdf","layout":"nope"})",
       "unknown layout \"nope\""},
      {"doc_print", R"({"doc":1,"path":"print.pdf","orientation":"nope"})",
       "unknown orientation \"nope\""},
      {"doc_print", R"({"doc":1,"path":"print.pdf","comments_forms":"nope"})",
       "unknown comments_forms \"nope\""},
      {"doc_print", R"({"doc":1,"path":"print.pdf","layout":"booklet","booklet_subset":"nope"})",
       "unknown booklet_subset \"nope\""},
      {"doc_print", R"({"doc":1,"path":"print.pdf","layout":"multiple","order":"nope"})",
       "unknown order \"nope\""},
  });
}

// Adding a form field, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, AddingAFormField) {
  // The rectangle from 300 to 400 keeps clear of the field already on the page and is large
  // enough, so it is never the cause. "Off" is reserved in PDF for a button that is not selected,
  // so no button may use it as its own value. The name "a..b" has an empty part in the middle,
  // which would leave a field without a name.
  check({
      {"form_add_field", R"({"doc":1,"page":1,"type":"nope","rect":[300,300,400,330]})",
       "unknown field type \"nope\""},
      {"form_add_field", R"({"doc":1,"page":1,"type":5,"rect":[300,300,400,330]})",
       "type must be a string"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"text","rect":[1,1,1,1]})",
       "rect is empty"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"text","rect":[1,2]})",
       "rect must be 4 numbers"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"text","rect":[300,300,400,330],"name":"a..b"})",
       "field names can't be empty, or have an empty part between periods"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"text","rect":[300,300,400,330],"name":5})",
       "name must be a string"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"text","rect":[300,300,400,330],"multiline":"yes"})",
       "multiline must be true or false"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"radio","rect":[300,300,400,330],"export":"Off"})",
       "a radio button needs an export value other than Off"},
      // White space around Off does not make it a value of its own.
      {"form_add_field", R"({"doc":1,"page":1,"type":"radio","rect":[300,300,400,330],"export":" Off "})",
       "a radio button needs an export value other than Off"},
      // The field's name is judged before its export value.
      {"form_add_field", R"({"doc":1,"page":1,"type":"radio","rect":[300,300,400,330],"export":" Off ","name":"a..b"})",
       "field names can't be empty, or have an empty part between periods"},
      {"form_add_field", R"({"doc":1,"page":1,"type":"combo","rect":[300,300,400,330],"options":5})",
       "options must be an array of strings"},
      {"form_add_field", R"({"doc":1,"page":9,"type":"text","rect":[300,300,400,330]})",
       "page 9 is out of range: the document has 4 pages"},
  });
}

// Field properties, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, FieldProperties) {
  // A check box, a list and a button on page 3.
  for (const char* step : {
           R"({"doc":1,"page":3,"type":"checkbox","name":"Box","rect":[100,100,120,120]})",
           R"({"doc":1,"page":3,"type":"list","name":"L","options":["a","b"],"rect":[200,100,300,160]})",
           R"({"doc":1,"page":3,"type":"button","name":"B","rect":[300,300,360,330]})",
       })
    ASSERT_TRUE(a.call("form_add_field", Json::parse(step))) << step;
  // Each property is tried on a field of a kind that cannot have it: an export value or a caption
  // on the text field, a format on the check box. "Name" was made without a character limit, so
  // asking for a comb fails, as the comb needs a number of cells. The button has one widget and so
  // no widget 5. The last rectangle is 150 points wide but just 1 high.
  check({
      {"form_set_props", R"({"doc":1,"field":"Name","fields":["Name"]})",
       "give either field or fields, not both"},
      {"form_set_props", R"({"doc":1,"field":"Nope","tooltip":"x"})",
       "there is no field named \"Nope\" (see form_fields)"},
      {"form_set_props", R"({"doc":1,"field":"Name","export_value":"x"})",
       "only check boxes and radio buttons have an export value"},
      {"form_set_props", R"({"doc":1,"field":"Name","caption":"x"})",
       "only push buttons have a caption"},
      {"form_set_props", R"({"doc":1,"field":"Name","check_style":"star"})",
       "only check boxes and radio buttons have a check style"},
      {"form_set_props", R"({"doc":1,"field":"Name","align":"nope"})",
       "unknown alignment \"nope\" (left, center, right)"},
      {"form_set_props", R"({"doc":1,"field":"Name","rotation":45})",
       "rotation must be 0, 90, 180 or 270, not 45"},
      {"form_set_props", R"({"doc":1,"field":"Name","max_length":-1})",
       "max_length must be 0 (no limit) or more"},
      {"form_set_props", R"({"doc":1,"field":"Name","flags":5})",
       "flags must be an object of booleans"},
      {"form_set_props", R"({"doc":1,"field":"Name","flags":{"nope":true}})",
       "unknown flag \"nope\""},
      {"form_set_props", R"({"doc":1,"field":"Name","widget":0,"caption":"x"})",
       "widget must be a positive 1-based index"},
      {"form_set_props", R"({"doc":1,"field":"Name","tooltip":5})",
       "tooltip must be a string"},
      {"form_set_props", R"({"doc":1,"field":"Name","name":5})",
       "name must be a string"},
      {"form_set_props", R"({"doc":1,"field":"Name","flags":{"comb":true}})",
       "a comb of characters needs a character limit"},
      {"form_set_props", R"({"doc":1,"field":"Box","export_value":"x","options":["a"]})",
       "give export_value or options, not both"},
      {"form_set_props", R"({"doc":1,"field":"Box","export_value":"Off"})",
       "export value must be non-empty, at most 4096 bytes, and not Off"},
      {"form_set_props", R"({"doc":1,"field":"L","options":[]})",
       "a list needs at least one option"},
      {"form_set_props", R"({"doc":1,"field":"Box","format":{"type":"number","decimals":2}})",
       "only text fields and drop-down lists have format, validate and calculate scripts"},
      {"form_set_props", R"({"doc":1,"field":"B","widget":5,"caption":"x"})",
       "B has no widget 5"},
      {"form_set_props", R"({"doc":1,"field":"Name","rect":[100,100,250,101]})",
       "the field is too small"},
  });
}

// Format, validation, calculation and appearance arguments, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, FormatValidationCalculationAndAppearanceArguments) {
  check({
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":5})",
       "appearance must be an object"},
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":{"width":13}})",
       "appearance.width must be between 0 and 12 points"},
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":{"font":"nope"}})",
       "unknown font \"nope\" (helvetica, times, courier)"},
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":{"colour":"red"}})",
       "unknown appearance property \"colour\""},
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":{"font":5}})",
       "appearance.font must be a string"},
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":{"style":5}})",
       "appearance.style must be a string"},
      {"form_set_props", R"({"doc":1,"field":"Name","appearance":{"style":"nope"}})",
       "unknown style \"nope\""},
      {"form_set_props", R"({"doc":1,"field":"Name","format":5})",
       "format must be an object such as {\"type\": \"number\", \"decimals\": 2}, or \"none\""},
      {"form_set_props", R"({"doc":1,"field":"Name","format":{"type":"nope"}})",
       "unknown format type \"nope\" (none, number, percent, date, time, zip, zip4, phone, ssn, mask)"},
      {"form_set_props", R"({"doc":1,"field":"Name","validate":{}})",
       "validate needs min, max or both"},
      {"form_set_props", R"({"doc":1,"field":"Name","validate":{"min":"x"}})",
       "validate min must be a number"},
      {"form_set_props", R"({"doc":1,"field":"Name","validate":{"max":"x"}})",
       "validate max must be a number"},
      {"form_set_props", R"({"doc":1,"field":"Name","validate":{"nope":1}})",
       "unknown key \"nope\" in validate (min, max)"},
      {"form_set_props", R"({"doc":1,"field":"Name","validate":5})",
       "validate must be {\"min\": …, \"max\": …} or \"none\""},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{}})",
       "calculate needs op and fields, or a notation"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"op":"nope","fields":["Name"]}})",
       "unknown op \"nope\" (sum, product, average, min, max)"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"op":"sum"}})",
       "calculate fields must be a list of field names"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"op":"sum","fields":"x"}})",
       "calculate fields must be a list of field names"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"op":"sum","fields":[1]}})",
       "calculate fields must be field names (strings)"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"notation":5}})",
       "notation must be a string such as \"Price * Qty\""},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"op":"sum","fields":["Name"],"notation":"A"}})",
       "calculate takes a notation, or op and fields, not both"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"nope":1}})",
       "unknown key \"nope\" in calculate (op and fields, or notation)"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":5})",
       "calculate must be {\"op\": …, \"fields\": […]}, {\"notation\": …} or \"none\""},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"notation":""}})",
       "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\"},
      {"form_set_props", R"({"doc":1,"field":"Name","format":{"type":"mask"}})",
       "mask needs \"mask\""},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"op":"sum","fields":[]}})",
       "calculate needs fields"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"notation":""}})",
       "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"notation":""}})",
       "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\"},
      {"form_set_props", R"({"doc":1,"field":"Name","calculate":{"notation":"Price */ Qty"}})",
       "the notation can't be stored as written: it is empty, or holds EVCALC or */, or ends in a lone \\"},
  });
}

// Adding comments, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, AddingComments) {
  // The kinds need different numbers of things: a line takes two endings and a callout one, a
  // polygon at least three points. In the ink row [[1,2]] is one list too shallow, because strokes
  // are lists of points and a point is itself a list. The unknown icon is answered with a list of
  // names for an attachment but not for a note.
  check({
      {"comment_add", R"({"doc":1,"page":1,"type":"ink"})",
       "ink needs `strokes`"},
      {"comment_add", R"({"doc":1,"page":1,"type":"ink","strokes":5})",
       "strokes must be an array of arrays of [x, y] points"},
      {"comment_add", R"({"doc":1,"page":1,"type":"polygon"})",
       "polygon needs `points`: an array of [x, y] points"},
      {"comment_add", R"({"doc":1,"page":1,"type":"polyline"})",
       "polyline needs `points`: an array of [x, y] points"},
      {"comment_add", R"({"doc":1,"page":1,"type":"stamp","stamp":"nope"})",
       "unknown stamp \"nope\" (see the tool description)"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","at":[1,1],"icon":"nope"})",
       "unknown icon \"nope\""},
      {"comment_add", R"({"doc":1,"page":1,"type":"attachment","at":[1,1],"path":"in.pdf","icon":"nope"})",
       "unknown icon \"nope\" (PushPin, Paperclip, Graph, Tag)"},
      {"comment_add", R"({"doc":1,"page":1,"type":"line","from":[1,1],"to":[50,50],"endings":5})",
       "endings must be an array of line-ending names"},
      {"comment_add", R"({"doc":1,"page":1,"type":"line","from":[1,1],"to":[50,50],"endings":["nope","None"]})",
       "unknown line ending \"nope\" (None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash)"},
      {"comment_add", R"({"doc":1,"page":1,"type":"line","from":[1,1],"to":[50,50],"endings":["None"]})",
       "a line or polyline needs two endings, the start and the end"},
      {"comment_add", R"({"doc":1,"page":1,"type":"callout","rect":[1,1,50,50],"to":[90,90],"endings":["None","None"]})",
       "a callout needs one ending"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","at":[1]})",
       "at must be an array of 2 numbers"},
      {"comment_add", R"({"doc":1,"page":1,"type":"rectangle","rect":[1,2]})",
       "rect must be an array of 4 numbers"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","at":[1,1],"contents":5})",
       "contents must be a string"},
      {"comment_add", R"({"doc":1,"page":1,"type":"note","at":[1,1],"opacity":"x"})",
       "opacity must be a number"},
      {"comment_add", R"({"doc":1,"page":1,"type":"textbox","rect":[1,1,50,50],"border_shape":"hex"})",
       "unknown border_shape \"hex\": rectangle, oval or circle"},
      {"comment_add", R"({"doc":1,"page":1,"type":"ink","strokes":[[1,2]]})",
       "strokes must be an array of arrays of [x, y] points"},
      {"comment_add", R"({"doc":1,"page":1,"type":"polygon","points":[[1,1],[2,2]]})",
       "invalid polygon (it needs three points)"},
  });
}

// Editing comments, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, EditingComments) {
  // Index 2 is the note made in the set-up. The comment is therefore found, and the values
  // themselves are judged. A call that names a comment and gives no change is refused with the
  // list of what can be changed, and not accepted as an edit that does nothing.
  check({
      {"comment_edit", R"({"doc":1,"page":1,"index":2,"font_size":500})",
       "font_size must be 1–400 pt"},
      {"comment_edit", R"({"doc":1,"page":1,"index":2,"move":[1]})",
       "move must be an array of 2 numbers"},
      {"comment_edit", R"({"doc":1,"page":1,"index":2,"points":5})",
       "points must be an array of [x, y] points (a line's two ends, or every corner)"},
      {"comment_edit", R"({"doc":1,"page":1,"index":2,"width":"x"})",
       "width must be a number"},
      {"comment_edit", R"({"doc":1,"page":1,"index":2})",
       "nothing to change: pass contents, color, opacity, fill_opacity, text_opacity, width, fill, border_color, border_shape, font_size, rect, move or points"},
  });
}

// Comment replies, review status, checkmarks, locks, deletion and visibility, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, CommentRepliesReviewStatusCheckmarksLocksDeletionAndVisibility) {
  // These use the note as well, so the reference is good and only the new state is wrong. A
  // missing status is reported with the tool's name in front, a wrong one without it.
  check({
      {"comment_lock", R"({"doc":1,"page":1,"index":2,"locked":"yes"})",
       "locked must be true or false"},
      {"comment_mark", R"({"doc":1,"page":1,"index":2,"marked":"yes"})",
       "marked must be true or false"},
      {"comment_set_status", R"({"doc":1,"page":1,"index":2,"status":5})",
       "status must be a string"},
      {"comment_set_status", R"({"doc":1,"page":1,"index":2,"status":"nope"})",
       "unknown status \"nope\""},
      {"comment_set_status", R"({"doc":1,"page":1,"index":2})",
       "comment_set_status: missing argument status"},
  });
}

// Copying and pasting comments, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, CopyingAndPastingComments) {
  // The entry is an object with page and index, which a reader might expect to work, but the tool
  // takes pairs in brackets. The form is refused before the index 9, which is no comment of the
  // page, is looked for.
  check({
      {"comments_copy", R"({"doc":1,"comments":[{"page":1,"index":9}]})",
       "comments: [[page, index], …] (1-based, as comment_list reports)"},
  });
}

// Added text and pictures: listing, adding, editing and deleting, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, AddedTextAndPicturesListingAddingEditingAndDeleting) {
  // Item 1 on page 2 is the added text. What applies to pictures is refused because of the item's
  // kind, whatever the value: 45 and 90 degrees get the same sentence, and the crop that is too
  // large is not judged. A size of 600 is over the bound of 500, and a text made empty is refused,
  // since it would leave an item that shows nothing.
  check({
      {"content_update", R"({"doc":1,"page":2,"index":1,"rotate":45})",
       "rotate, flip, crop and image apply to images"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"crop":[0.5,0,0.5,0]})",
       "rotate, flip, crop and image apply to images"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"rotate":90})",
       "rotate, flip, crop and image apply to images"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"size":600})",
       "the font size must be between 1 and 500 points"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"image":"in.pdf"})",
       "rotate, flip, crop and image apply to images"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"text":""})",
       "type some text first"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"align":5})",
       "align must be a string"},
      {"content_update", R"({"doc":1,"page":2,"index":1,"char_spacing":"x"})",
       "char_spacing must be a number"},
  });
}

// Copying added content, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, CopyingAddedContent) {
  // A third document of one page, so that page 2 of the first has no match in it.
  ASSERT_TRUE(a.call("doc_create", Json::parse(R"({"from":"blank"})")));
  // The item does exist, so the target is what is judged. The page given in to_page is checked
  // against the target document, and when it is left out, the item's own page number is. The two
  // cases are told apart by the sentence: one names to_page as wrong, the other asks for it.
  check({
      {"content_copy", R"({"doc":1,"page":2,"index":1,"to_doc":"x"})",
       "to_doc must be an integer"},
      {"content_copy", R"({"doc":1,"page":2,"index":1,"to_doc":-1})",
       "to_doc must be positive"},
      {"content_copy", R"({"doc":1,"page":2,"index":1,"to_page":0})",
       "to_page 0 is out of range: the document has 4 pages"},
      {"content_copy", R"({"doc":1,"page":2,"index":1,"to_doc":2,"to_page":9})",
       "to_page 9 is out of range: the document has 4 pages"},
      {"content_copy", R"({"doc":1,"page":2,"index":1,"to_page":9})",
       "to_page 9 is out of range: the document has 4 pages"},
      {"content_copy", R"({"doc":1,"page":2,"index":1,"to_doc":3})",
       "page 2 is out of range in the target: it has 1 pages; pass to_page"},
  });
}

// Creating, editing and removing links, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, CreatingEditingAndRemovingLinks) {
  // The link is counted among all annotations of the page, so number 1 is the text field and is
  // refused as no link. That lookup comes before the new target, which is why giving both targets,
  // or page 9, is not reported in the editing rows but is when adding. Document 2 was left plain
  // in the set-up and so has no links to remove.
  check({
      {"link_add", R"({"doc":1,"page":1,"rect":[1,2,3]})",
       "rect must be 4 numbers"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320]})",
       "pass url or to_page"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"url":"https://a/","to_page":1})",
       "pass url or to_page, not both"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"to_page":9})",
       "to_page must be 1–4"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"to_page":"x"})",
       "to_page must be an integer"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"url":5})",
       "url must be a string"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"url":"https://a/","highlight":"nope"})",
       "unknown highlight \"nope\""},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"url":"https://a/","color":5})",
       "color must be a string"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"url":"https://a/","visible":"yes"})",
       "visible must be true or false"},
      {"link_add", R"({"doc":1,"page":1,"rect":[100,300,200,320],"url":"https://a/","width":"x"})",
       "width must be a number"},
      {"link_delete", R"({"doc":1,"page":2,"index":1})",
       "page 2 has no link 1 (see link_list)"},
      {"link_edit", R"({"doc":1,"page":1,"index":9})",
       "page 1 has no link 9 (see link_list)"},
      {"link_edit", R"({"doc":1,"page":1,"index":"x"})",
       "index must be an integer"},
      {"link_edit", R"({"doc":1,"page":1,"index":1,"url":"https://a/","to_page":1})",
       "page 1 has no link 1 (see link_list)"},
      {"link_edit", R"({"doc":1,"page":1,"index":1,"to_page":9})",
       "page 1 has no link 1 (see link_list)"},
      {"links_from_urls", R"({"doc":1})",
       "no unlinked web addresses were found in the text"},
      {"links_remove", R"({"doc":2})",
       "there are no links to remove"},
      {"link_edit", R"({"doc":1,"page":1})",
       "link_edit: missing argument index"},
  });
}

// Opening linked documents, on a document with a text field, a note, a link, a bookmark and an added text.
TEST_F(RefusalsOnAForm, OpeningLinkedDocuments) {
  // Number 4 is a real link, but it leads to a web address. This tool opens links to other
  // documents only, and says so before it looks at `allow_absolute`, whose wrong type is therefore
  // not reported.
  check({
      {"link_open", R"({"doc":1,"page":1,"index":4,"allow_absolute":"yes"})",
       "the selected link is not a supported local PDF GoToR link"},
      {"link_open", R"({"doc":1,"page":1,"index":4})",
       "the selected link is not a supported local PDF GoToR link"},
      {"link_open", R"({"doc":1,"page":1})",
       "link_open: missing argument index"},
  });
}
}  // namespace QUARN_TEST_FILE
