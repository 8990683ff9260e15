// Writes one fuzz target's seed files, made from the test kit's documents
// and the small files of the real-world collection: nothing is downloaded.
//   fuzz_seeds KIND DIR [CORPUS_DIR]
// KIND is the shape the target reads: pdf (whole files), annot (annotation
// dictionaries as text), fonts (a mode byte, then a ToUnicode CMap or a font
// program), filters (a mode byte, the chain's parameters, then the data),
// content (a flags byte, then page content), vertical (mode and variant
// bytes, then a CMap), xml, forms (form data and comment files), xfa,
// scripts (a format, NUL, a text), images (picture files), mcp (protocol
// lines) or control (an authenticate flag byte, then request lines).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/hostile.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/xfa.hpp"

namespace {

namespace fs = std::filesystem;
using quarn_testkit::Bytes;

// Corpus files larger than this stay out: seeds are run once in every test
// run, and a mutation of a large file mostly re-reads what did not change.
constexpr std::uintmax_t kLargestFile = 200u << 10;
// Bounds one piece taken out of a document, 65536 bytes, both for data used as stored and for
// streams that are decoded first.
constexpr std::size_t kLargestPiece = 64u << 10;
// Cap on the pieces the annot, fonts, filters, content, xml and xfa kinds take from the documents;
// the hand-written seeds come on top of it. Images have a smaller cap of their own.
constexpr std::size_t kPerKind = 40;

// Numbers every seed it writes, so many pieces can share one name without overwriting each other:
// "annot" becomes 0-annot, 1-annot and so on. One Writer goes by reference through the whole run,
// and main reads its count at the end to tell whether the kind produced anything.
struct Writer {
  fs::path dir;
  std::size_t written = 0;
  // A bare literal becomes a view that stops at its first NUL. Seeds with a NUL inside are
  // therefore built as a std::string with an explicit length, a count of characters or a brace
  // list.
  void operator()(std::string_view name, std::string_view bytes) {
    std::ofstream(dir / (std::to_string(written++) + "-" + std::string(name)), std::ios::binary) << bytes;
  }
  void operator()(std::string_view name, const Bytes& bytes) {
    (*this)(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
};

// An empty path or one that is no directory gives an empty list, so the corpus argument can be
// left out.
std::vector<fs::path> corpus_pdfs(const fs::path& corpus) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (corpus.empty() || !fs::is_directory(corpus, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(corpus, ec))
    if (e.is_regular_file() && e.path().extension() == ".pdf" && e.file_size() <= kLargestFile)
      out.push_back(e.path());
  // Directory order is unspecified. Sorting keeps the numbers in the seed names stable, and also
  // which streams get in before a cap is reached.
  std::sort(out.begin(), out.end());
  return out;
}

// The stream-buffer iterators copy raw bytes with no whitespace skipped. A file that can't be
// opened comes back empty.
Bytes read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The test kit's documents: the cross-reference forms, an update, damage,
// annotations, fields, an XFA form and the small hostile instances.
std::vector<std::pair<std::string, Bytes>> kit_documents() {
  namespace kit = quarn_testkit;
  std::vector<std::pair<std::string, Bytes>> out;
  {
    // One plain page is the base of this whole group. The stream form is built again from the same
    // builder, while the damaged files are edits of the finished bytes.
    kit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 12 Tf 72 700 Td (Hello) Tj ET 0 0 1 rg 10 10 50 50 re f");
    const Bytes base = b.build();
    out.emplace_back("table.pdf", base);
    out.emplace_back("objstm.pdf", b.build({.xref = kit::XrefKind::Stream, .object_streams = true}));
    kit::Update u;
    // The update gives object 1 a new body, a Courier font dictionary, so the number is defined
    // both in the base and in the appended part.
    u.objects[1] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    const Bytes updated = kit::append_update(base, u);
    out.emplace_back("update.pdf", updated);
    out.emplace_back("bad-startxref.pdf", kit::damage::garbage_startxref(base));
    out.emplace_back("shifted.pdf", kit::damage::shift_offsets(base, 3));
    out.emplace_back("cut-xref.pdf", kit::damage::truncate_xref(base));
    // Starts from the updated file, unlike the other damaged files, which start from the base.
    out.emplace_back("loop-prev.pdf", kit::damage::loop_prev(updated));
  }
  {
    kit::PdfBuilder b;
    b.add_font("F1");
    // The annotations are added before the page because the page's /Annots array needs their
    // references, which exist only once add has returned.
    const auto link =
        b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 100 30] /A << /S /URI /URI (https://a.b/) >> >>");
    const auto note =
        b.add("<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (note) /T (me) /C [1 1 0] >>");
    const auto line = b.add(
        "<< /Type /Annot /Subtype /Line /Rect [0 0 200 200] /L [10 10 190 190] /LE [/OpenArrow /Circle] "
        "/Cap true /Contents (5 in) /IC [1 0 0] >>");
    const auto text = b.add(
        "<< /Type /Annot /Subtype /FreeText /Rect [200 200 400 260] /DA (/Helv 10 Tf 0 g) "
        "/Contents (free text) /RC (<body><p>rich</p></body>) >>");
    b.add_page("BT /F1 12 Tf 72 700 Td (Links) Tj ET", 612, 792,
               "/Annots [" + kit::r(link) + " " + kit::r(note) + " " + kit::r(line) + " " + kit::r(text) + "]");
    b.add_catalog_entry("/Outlines << /Type /Outlines /Count 0 >> /PageLabels << /Nums [0 << /S /r >>] >>");
    out.emplace_back("annots.pdf", b.build());
  }
  {
    kit::FormBuilder f;
    f.text("name", "Ada");
    f.check("agree", "Yes", "Yes");
    f.field("total", "event.value = 1 + 2;");
    out.emplace_back("form.pdf", f.bytes("/DA (/Helv 0 Tf 0 g)"));
  }
  {
    namespace xfa = kit::xfa;
    xfa::Form form;
    form.packets.push_back(
        {"template", xfa::template_packet(
                         "<subform name=\"form1\"><field name=\"a\"><ui><textEdit/></ui></field></subform>")});
    form.packets.push_back({"datasets", xfa::datasets_packet("<form1><a>1</a></form1>")});
    out.emplace_back("xfa.pdf", xfa::build(form));
    // The same form is built a second time with its packets unchanged: only the storage as one
    // stream and the UTF-16 encoding differ from xfa.pdf.
    form.one_stream = true;
    form.encoding = xfa::Encoding::Utf16LeBom;
    out.emplace_back("xfa-stream.pdf", xfa::build(form));
  }
  out.emplace_back("saves.pdf", kit::hostile::unmatched_saves(64));
  out.emplace_back("fan-out.pdf", kit::hostile::form_fan_out(4));
  out.emplace_back("long-string.pdf", kit::hostile::long_string(512));
  out.emplace_back("pattern.pdf", kit::hostile::self_painting_pattern());
  out.emplace_back("type3.pdf", kit::hostile::recursive_type3_glyph());
  out.emplace_back("inline-image.pdf", kit::hostile::huge_inline_image(100000, 100000));
  out.emplace_back("bad-image.pdf", kit::hostile::bad_image("/Filter /DCTDecode"));
  out.emplace_back("jbig2-content.pdf", kit::hostile::picture_filtered_content());
  return out;
}

// Every object of each document, for the kinds that take one part of a file.
void each_object(const std::vector<Bytes>& files,
                 const std::function<void(const quarn_cos::object::Object&)>& f) {
  // A file that doesn't open is passed over and the rest still count, which matters because some
  // of the kit's files are damaged on purpose. The callback has no way to stop the walk, so each
  // caller keeps its own cap and returns early once it is full.
  for (const auto& bytes : files) {
    auto doc = quarn_cos::document::Document::open(
        std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!doc) continue;
    auto scan = doc->scan_objects();
    // The budget is per file. The test comes before the call, so f sees at most 19999 objects of
    // one document.
    std::size_t budget = 20000;
    while (auto next = scan.next()) {
      if (--budget == 0) break;
      f(*next->second);
    }
  }
}

std::string serialized(const quarn_cos::object::Object& o) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(o, out);
  return std::string(out.begin(), out.end());
}

// A stream that fails to decode within the limit gives the same empty string as a stream with no
// data. Callers take empty as nothing to write.
std::string decoded(const quarn_cos::object::Stream& s) {
  auto d = s.decoded_within(kLargestPiece);
  return d ? std::string(d->begin(), d->end()) : std::string();
}

// Compares against a filled optional, so a missing key is simply unequal and needs no test of its
// own.
bool is_name(const quarn_cos::object::Dict& d, std::string_view key, std::string_view value) {
  return d.name(key) == std::optional<std::string_view>(value);
}

// Writes the seeds that are cut out of documents, then hand-written ones for paths the documents
// may not reach. Kinds it doesn't know write nothing here and are left to own_seeds; images get
// seeds from both.
void pdf_parts(const std::string& kind, Writer& write, const std::vector<Bytes>& files) {
  using quarn_cos::object::Object;
  if (kind == "annot") {
    std::size_t n = 0;
    each_object(files, [&](const Object& o) {
      const auto* d = o.as_dict();
      // Only dictionaries that state /Type /Annot are taken; one that leaves the key out is passed
      // over.
      if (n < kPerKind && d && is_name(*d, "Type", "Annot")) {
        write("annot", serialized(o));
        ++n;
      }
    });
  } else if (kind == "fonts") {
    // Two counters, so that a collection full of CMaps can't use up the places of the font
    // programs.
    std::size_t cmaps = 0, programs = 0;
    each_object(files, [&](const Object& o) {
      const auto* s = o.as_stream();
      if (!s) return;
      const std::string bytes = decoded(*s);
      // A stream counts as a font program by its dictionary alone: a Length1 entry or one of the
      // three font file subtypes. Whatever is left is a CMap only if its decoded text contains
      // begincmap.
      const bool program = s->dict.get("Length1") || is_name(s->dict, "Subtype", "OpenType") ||
                           is_name(s->dict, "Subtype", "Type1C") || is_name(s->dict, "Subtype", "CIDFontType0C");
      if (!program && bytes.find("begincmap") != std::string::npos && cmaps < kPerKind) {
        // The mode byte is made with a count because the literal "\0" would convert to an empty
        // string and the byte would be lost.
        write("to-unicode", std::string(1, '\0') + bytes);
        ++cmaps;
      } else if (program && !bytes.empty() && bytes.size() < kLargestPiece && programs < kPerKind) {
        write("program", std::string(1, '\1') + bytes);
        ++programs;
      }
    });
    // Covers the shapes a ToUnicode map can take. Code 41 is mapped twice, by the range 20 to 7E
    // and again by the bfchar entry. The array gives 80 to 82 one target each: a single unit, the
    // surrogate pair D83D DE00 (U+1F600), and two characters written with a space inside the hex
    // string.
    write("to-unicode-ranges", std::string(1, '\0') +
                                   "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                   "2 beginbfrange <20> <7E> <0020> <80> <82> [<00C0> <D83DDE00> <0041 0042>] "
                                   "endbfrange\n1 beginbfchar <41> <FB01> endbfchar\n");
  } else if (kind == "filters") {
    // Mode 0 (a chain of one general filter) over each general filter of the
    // collection's streams, with the data as stored.
    static constexpr std::string_view kGeneral[] = {"FlateDecode", "LZWDecode", "ASCIIHexDecode", "ASCII85Decode",
                                                    "RunLengthDecode"};
    std::size_t n = 0;
    each_object(files, [&](const Object& o) {
      const auto* s = o.as_stream();
      // The size test is on the data as stored, since this kind hands the filter its undecoded
      // input.
      if (!s || n >= kPerKind || s->data.size() > kLargestPiece) return;
      const auto name = s->dict.name("Filter");
      if (!name) return;
      const auto at = std::find(std::begin(kGeneral), std::end(kGeneral), *name);
      if (at == std::end(kGeneral)) return;
      // The position in kGeneral goes into the seed as its third byte, LZWDecode as 1 for example.
      // Changing the order of the array changes which filter each chain seed names.
      const char f = static_cast<char>(at - std::begin(kGeneral));
      write("chain", std::string{'\0', '\0', f, '\0', '\3', '\0'} + std::string(s->data.view()));
      ++n;
    });
    // The same six-byte head as the chain seeds, with filter index 0 for FlateDecode.
    write("flate", std::string{'\0', '\0', '\0', '\0', '\3', '\0'} +
                       quarn_testkit::flate("a line of text that repeats, a line of text that repeats\n"));
    // Predictor 12 (PNG up) over 3 colours of 8 bits, 4 columns.
    write("png-up", std::string{'\0', '\0', static_cast<char>(3 << 3), '\2', '\3', '\3'} +
                        quarn_testkit::flate(std::string("\2\1\1\1\1\1\1\1\1\1\1\1\1\2\0\0\0\0\0\0\0\0\0\0\0\0", 26)));
    // The payload is ASCII85 text, closed by its ~> mark, inside Flate data, so two filters have
    // to run, Flate first.
    write("two", std::string{'\1', '\1', '\3', '\0', '\3', '\0', '\0', '\3', '\0', '\3', '\0'} +
                     quarn_testkit::flate("87cURD]i,\"Ebo80~>"));
    write("ccitt", std::string{'\2', '\0', '\0', '\0', '\x40', '\4', '\1'} + std::string(32, '\0'));
    write("jbig2", std::string{'\3', '\x10', '\x10', '\0'} +
                       std::string("\0\0\0\0\x30\0\1\0\0\0\x13\0\0\0\x10\0\0\0\x10", 19));
  } else if (kind == "content") {
    // A flags byte, then the page's content, for the targets that place or
    // scan over it.
    std::size_t n = 0;
    each_object(files, [&](const Object& o) {
      const auto* s = o.as_stream();
      // Streams with a Type, Subtype or Length1 are ruled out, which drops object streams, form
      // and image XObjects and font programs. The search for " Tf" below then keeps what sets a
      // font, as page content with text does.
      if (!s || n >= kPerKind || s->dict.get("Type") || s->dict.get("Length1") || s->dict.get("Subtype")) return;
      const std::string bytes = decoded(*s);
      if (bytes.empty() || bytes.size() > kLargestPiece || bytes.find(" Tf") == std::string::npos) return;
      // n counts only the seeds written, so the flags alternate strictly: 0x12 for the first, 0x00
      // for the second.
      write("content", std::string(1, static_cast<char>(n % 2 ? 0x00 : 0x12)) + bytes);
      ++n;
    });
    write("balanced", std::string(1, '\0') + "q 1 0 0 1 0 0 cm 1 g 0 0 612 792 re f Q");
    // Two saves and a text object are left open at the end of the content, the counterpart of the
    // balanced seed.
    write("open-save", std::string(1, '\1') + "q q BT /F1 12 Tf (x) Tj");
    write("marked", std::string(1, '\0') + "/OC /L BDC 0 0 m 10 10 l S EMC /Span <</ActualText (a)>> BDC");
    // The explicit 45 keeps the two NUL bytes, and what follows them, in the seed.
    write("pieces", std::string(1, '\x0e') + std::string("q %QUARN\n\0q 1 g 0 0 612 792 re f Q\0\nQ %QUARN\n", 45));
    // One grey pixel of 8 bits needs one byte of data, the 0x80 between ID and EI.
    write("inline-image", std::string(1, '\0') + "q BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI Q");
    // Content that ends inside a string, with a header placed inside the
    // wrapper: nothing may go on top of it.
    write("ends-in-string", "\x80" "0(");
  } else if (kind == "xml" || kind == "xfa") {
    // The XML packets of the kit's XFA forms and of the collection, then
    // small texts for the reader's own paths.
    each_object(files, [&](const Object& o) {
      const auto* s = o.as_stream();
      // The cap reads the writer's total instead of a local counter. That works because the
      // packets are the first seeds this kind writes.
      if (!s || write.written >= kPerKind) return;
      const std::string text = decoded(*s);
      if (text.find("<?xpacket") != std::string::npos || text.find("<xdp:") != std::string::npos ||
          text.find("<template") != std::string::npos || text.find("<xfa:datasets") != std::string::npos)
        write("packet", text);
    });
    namespace xfa = quarn_testkit::xfa;
    xfa::Form form;
    form.packets.push_back({"template", xfa::template_packet(
                                            "<subform name=\"form1\" layout=\"tb\"><pageSet><pageArea/></pageSet>"
                                            "<field name=\"a\" w=\"2in\" h=\"10mm\"><ui><textEdit/></ui><value>"
                                            "<text>x</text></value></field><draw><value><exData "
                                            "contentType=\"text/html\"><body><p>rich</p></body></exData></value>"
                                            "</draw></subform>")});
    form.packets.push_back({"datasets", xfa::datasets_packet("<form1><a>1</a><b>two</b></form1>")});
    write("xdp", xfa::xdp_text(form));
    // The same text as the seed before, in UTF-16 with a byte-order mark, so both ways of finding
    // the encoding have a start.
    write("xdp-utf16", xfa::encoded(xfa::xdp_text(form), xfa::Encoding::Utf16BeBom));
    // Puts an attribute, a named reference, a numeric one (&#x41; is A) and a CDATA section into
    // one small document.
    write("data", "<?xml version=\"1.0\"?><form1><a>1</a><b href=\"x\">t&amp;u&#x41;</b><![CDATA[c]]></form1>");
    // A default namespace beside a prefixed one, with the prefix used on an element and on an
    // attribute.
    write("ns", "<a xmlns=\"urn:a\" xmlns:b=\"urn:b\"><b:c b:d=\"1\"/><!-- c --><?pi x?></a>");
    // The byte E9 is a letter in ISO-8859-1 but not valid UTF-8 in front of a '<', so the result
    // depends on whether the declared encoding is followed.
    write("latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>");
    write("doctype", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
  } else if (kind == "images") {
    // The collection's JPEG and JPEG 2000 streams as files.
    std::size_t n = 0;
    each_object(files, [&](const Object& o) {
      const auto* s = o.as_stream();
      // Whole pictures are bulky, so eight are enough here. Their data is written as stored,
      // because the stored bytes of these two filters are already a picture file.
      if (!s || n >= 8 || s->data.size() > kLargestPiece) return;
      if (is_name(s->dict, "Filter", "DCTDecode") || is_name(s->dict, "Filter", "JPXDecode")) {
        write(is_name(s->dict, "Filter", "DCTDecode") ? "stream.jpg" : "stream.jp2", std::string(s->data.view()));
        ++n;
      }
    });
  }
}

// The kinds that take no part of a file.
void own_seeds(const std::string& kind, Writer& write) {
  if (kind == "vertical") {
    // One range sends every two-byte code to the CID of the same number, 0041 to 65 for instance,
    // and WMode 1 makes the CMap vertical.
    const std::string cmap =
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X-V def /WMode 1 def "
        "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange "
        "endcmap CMapName currentdict /CMap defineresource pop end end";
    // One seed for each mode from 0 to 7, odd modes with variant byte 0x81 and even ones with
    // 0x04. Mode 5 gets the name of a predefined CMap where the others get the CMap's text.
    for (int mode = 0; mode < 8; ++mode)
      write("cmap", std::string{static_cast<char>(mode), static_cast<char>(mode % 2 ? 0x81 : 0x04)} +
                        (mode == 5 ? std::string("UniJIS-UCS2-V") : cmap));
  } else if (kind == "forms") {
    // Field b nested in field a addresses the dotted name a.b. The square replies to the text note
    // through its name n1, so the importer has a link between two annotations to resolve.
    write("xfdf",
          "<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields><field name=\"name\">"
          "<value>Bo</value></field><field name=\"a\"><field name=\"b\"><value>2</value></field></field>"
          "</fields><annots><text page=\"0\" rect=\"10,10,30,30\" name=\"n1\" color=\"#FF0000\">"
          "<contents>hi</contents></text><square page=\"0\" rect=\"50,50,90,90\" inreplyto=\"n1\"/>"
          "<ink page=\"0\" rect=\"0,0,100,100\"><inklist><gesture>1,1;5,5;9,2</gesture></inklist></ink>"
          "</annots></xfdf>");
    write("fdf",
          "%FDF-1.2\n1 0 obj\n<< /FDF << /Fields [<< /T (name) /V (Cy) >> << /T (agree) /V /Yes >>] "
          "/Annots [2 0 R] >> >>\nendobj\n2 0 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] /Page 0 "
          "/Contents (c) >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n");
    // The quotes keep 3,5 together as one value, so the row has three values under three headings.
    write("csv", "name,agree,a.b\nDee,Yes,\"3,5\"\n");
    write("tab", "name\tagree\nEve\tOff\n");
    write("xml", "<?xml version=\"1.0\"?><fields><name>Fay</name><agree>Yes</agree></fields>");
  } else if (kind == "scripts") {
    write("af-number", "AFNumber_Format(2, 0, 0, 0, \"\\u20ac\", true);");
    write("af-date", "AFDate_FormatEx(\"dd/mm/yyyy HH:MM\");");
    write("af-range", "AFRange_Validate(true, 0, true, 100);");
    write("af-simple", "AFSimple_Calculate(\"SUM\", new Array (\"a\", \"b.c\"));");
    write("formcalc",
          "var x = 0\nfor i = 1 upto 10 step 2 do x = x + i endfor\nif (x > 5) then Sum(x, 1) else \"a\" & x endif\n"
          "func f(a) do return a * 2 endfunc\nwhile (x > 0) do x = x - 1 endwhile");
    // The format is 24 characters, the NUL one and the text 22, which makes 47. Without the length
    // the seed would end at the NUL and lose the text.
    write("printf", std::string("%,0+10.3f|%d|%x|%s|%5.2e\0text for the arguments", 47));
    write("dates", std::string("mmmm d, yyyy\0January 5, 2026", 28));
    // The literal is split after the NUL because an octal escape takes up to three digits and
    // would swallow the 2 and 0 of the year. The text names a 29 February in a common year, a date
    // that fits the picture but doesn't exist.
    write("picture", std::string("YYYY-MM-DD\0" "2026-02-29", 21));
    // Two hundred nested parentheses around a single digit, to start the parsers off near deep
    // recursion.
    write("deep", std::string(200, '(') + "1" + std::string(200, ')'));
  } else if (kind == "images") {
    namespace codec = quarn_filters::codec;
    std::vector<std::uint8_t> rgb(8 * 6 * 3), rgba(8 * 6 * 4), grey(8 * 6);
    // The products wrap at 256, so neighbouring bytes differ: index 6 gives 222 and index 7 gives
    // 3.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 37);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 11);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 5);
    // An encoder that returns nothing costs only its own seed; the others are still written.
    auto put = [&](std::string_view name, const auto& made) {
      if (made) write(name, std::string(made->begin(), made->end()));
    };
    put("rgb.png", codec::png::encode(8, 6, 3, rgb));
    put("rgba.png", codec::png::encode(8, 6, 4, rgba));
    put("grey.png", codec::png::encode(8, 6, 1, grey));
    put("rgb.jpg", codec::jpeg::encode(8, 6, 3, rgb, {}));
    put("grey.jpg", codec::jpeg::encode(8, 6, 1, grey, {}));
    put("rgba.tif", codec::tiff::encode_rgba(8, 6, rgba, 150));
    put("rgb.tif", codec::tiff::encode_rgb(8, 6, rgb, 72));
    // A 2 x 2 GIF, a 2 x 2 24-bit BMP and a 2 x 2 PCX, byte by byte.
    write("tiny.gif",
          std::string("GIF89a\2\0\2\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\2\0\2\0\0\2\3\x84\x1d\x05\0;", 36));
    // The header is 54 bytes. A row of two 24-bit pixels is 6 bytes padded to 8, so two rows add
    // 16, and the size field 0x46 is their sum, 70.
    std::string bmp = std::string(
        "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\2\0\0\0\2\0\0\0\1\0\x18\0\0\0\0\0\x10\0\0\0"
        "\x13\x0b\0\0\x13\x0b\0\0\0\0\0\0\0\0\0\0",
        54);
    bmp += std::string("\0\0\xff\xff\xff\xff\0\0\xff\0\xff\0\0\0\0\0", 16);
    write("tiny.bmp", bmp);
    // A run-length BMP of a few bytes that claims 2 x 15728640 pixels.
    std::string rle = bmp.substr(0, 54);
    // Writes a 32-bit header field low byte first, whatever the byte order of the machine. It
    // overwrites in place, so the field must lie within the 54 copied bytes.
    auto le32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) rle[at + i] = static_cast<char>(v >> (8 * i));
    };
    // Read as a signed number this is -15728640; the minus sign marks rows stored from the top
    // down. The width stays 2 from the copied header.
    le32(22, 0xFF100000u);                 // height: top-down
    rle[28] = 8;                           // 8 bits a pixel
    le32(30, 1);                           // RLE8
    rle += std::string("\0\1", 2);         // end of the bitmap
    write("rle-claim.bmp", rle);
    // The pieces 16, 48, 6 and 58 add up to the 128-byte PCX header. In the data a byte with both
    // top bits set is a run length: C2 means two pixels of the value after it, so the four bytes
    // make two rows of two.
    write("tiny.pcx", std::string("\x0a\x05\x01\x08\0\0\0\0\1\0\1\0\x48\0\x48\0", 16) + std::string(48, '\0') +
                          std::string("\0\1\2\0\1\0", 6) + std::string(58, '\0') +
                          std::string("\xc2\x10\xc2\x20", 4));
  } else if (kind == "mcp") {
    write("initialize",
          R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    // The id is a string here and a number in the other requests; JSON-RPC allows both.
    write("ping", R"({"jsonrpc":"2.0","id":"a","method":"ping"})");
    write("list", R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    write("resources", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})");
    write("templates", R"({"jsonrpc":"2.0","id":3,"method":"resources/templates/list"})");
    write("read",
          R"({"jsonrpc":"2.0","id":4,"method":"resources/read","params":{"uri":"quarn://doc/1/page/2/image?dpi=72"}})");
    write("call",
          R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"page_text","arguments":{"doc":1,"page":1}}})");
    // A tool call carried in the arguments of another, so the arguments have to be unpacked twice.
    write("wrapped",
          R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"call_tool","arguments":{"name":"rotate_pages","arguments":{"doc":1,"pages":[1,2],"angle":90}}}})");
    write("search",
          R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"search_tools","arguments":{"query":"text"}}})");
    // Without an id this is a notification, which under JSON-RPC gets no reply.
    write("notification", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5}})");
    write("bad", R"({"jsonrpc":"2.0","id":8,"method":"initialize","params":{"a":1e99999,"b":"\ud800"}})");
  } else if (kind == "control") {
    // The flag byte 1 can sit in the literal itself; the seeds that start with 0 need the counted
    // form to keep it. Each request ends in a newline, so this seed holds two.
    write("state", "\1{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"state\"}\n{\"id\":2,\"method\":\"open\",\"params\":"
                   "{\"path\":\"x\"}}\n");
    write("unauthenticated", std::string(1, '\0') + "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"state\"}\n");
    write("wrong-token", std::string(1, '\0') + "{\"id\":1,\"method\":\"auth\",\"params\":{\"token\":\"00\"}}\n");
    // Each line is a different kind of bad request: a cut-off object, an empty line, one of
    // blanks, an array, and a bare string with a lone surrogate.
    write("garbage", "\1{\"id\":1,\n\n   \n[1,2]\n\"\\ud800\"\n");
    write("long", std::string(1, '\0') + std::string(5000, 'x') + "\n");
    // What fuzzing found: a number past a double's range, which the JSON
    // reader throws apart from syntax errors, after authenticating and
    // before; and a run of parse errors after authenticating.
    write("number-overflow", "\1{\"id\":4e44444444,\"method\":\"state\"}\n");
    write("number-overflow-unauthenticated", std::string(1, '\0') + "[1e99999]\n");
    // The explicit length of 149 is needed because the text has NUL bytes among its broken lines.
    write("parse-errors", std::string(
                        "\001.\"T1,\012\012   \000[1\000{\"\"id\":T1,\012\012   \012[1\000[ \000[1\000{\"\"id\":T"
                        "1,\012\012   \012:.1\012 \012 11,,\012\012   id\":T1,\012\012   \000[1\000{\"\"id\":T1,"
                        "\012\012   \012[1\000[ \000[1\000{\"\"id\":T1,\012\012   \012:.1\012 \012 11,,\012\012  "
                        " \012[\"\016",
                        149));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 means wrong usage, while status 1 below means that the kind gave no seeds.
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_seeds KIND DIR [CORPUS_DIR] (see seeds.cpp for the kinds)\n");
    return 2;
  }
  const std::string kind = argv[1];
  Writer write{argv[2]};
  // Everything under DIR is deleted first, so seeds of an earlier run don't stay behind under
  // other numbers. DIR must hold nothing else worth keeping, and CORPUS_DIR must not lie inside
  // it, since the corpus is read only afterwards. The wipe comes before the kind is looked at, so
  // a mistyped kind also empties the directory.
  fs::remove_all(write.dir);
  fs::create_directories(write.dir);
  // files and names run in parallel, one entry each per document, and are joined by index for the
  // pdf kind.
  std::vector<Bytes> files;
  std::vector<std::string> names;
  // The kit's documents go in first, so their parts are taken before the corpus can fill a cap.
  for (auto& [name, bytes] : kit_documents()) {
    names.push_back(name);
    files.push_back(std::move(bytes));
  }
  for (const auto& p : corpus_pdfs(argc > 3 ? fs::path(argv[3]) : fs::path())) {
    // Only the last part of the path is kept. Two corpus files of the same name in different
    // folders are still told apart by the writer's number.
    names.push_back(p.filename().string());
    files.push_back(read_file(p));
  }
  if (kind == "pdf") {
    for (std::size_t i = 0; i < files.size(); ++i) write(names[i], files[i]);
  } else {
    // The order matters for xml and xfa, whose packet cap counts everything written so far.
    pdf_parts(kind, write, files);
    own_seeds(kind, write);
  }
  // An unknown kind matches no branch in either function and ends up here, since no separate list
  // of valid kinds is kept.
  if (write.written == 0) {
    std::fprintf(stderr, "fuzz_seeds: no seeds of the kind %s\n", kind.c_str());
    return 1;
  }
  std::fprintf(stderr, "fuzz_seeds: %zu %s seeds in %s\n", write.written, kind.c_str(), write.dir.c_str());
  return 0;
}
