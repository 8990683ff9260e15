// The text reader's shown strings over every page of the shared collection
// and a set of built pages, written as text and compared by digest with the
// expectation in data/text_interp_parity.txt. Any change in what the reader
// reports (a moved glyph, a lost form, another state) shows up here.
//
// QUARN_WRITE_PARITY=1 rewrites the expectation; QUARN_PARITY_DUMP=<folder>
// writes the full text of each entry there, to see what changed
// (quarn_testkit/parity.hpp).

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/parity.hpp"
#include "quarn_testkit/paths.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace interp = quarn_edit::text::interp;
namespace lines = quarn_edit::text::lines;
using quarn_content::Matrix;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

// Fixes how a number looks in the digested text: three decimals, with nan and the infinities
// spelled by hand so that the sign bit of a nan does not show.
std::string num(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Without this, -0.0002 would be written "-0.000" and differ from a plain zero, so rounding
  // noise could change the digest.
  if (std::fabs(v) < 0.0005) return "0.000";
  return fmt::format("{:.3f}", v);
}

std::string mat(const Matrix& m) {
  return fmt::format("[{} {} {} {} {} {}]", num(m.a), num(m.b), num(m.c), num(m.d), num(m.e), num(m.f));
}

std::string box(const interp::Box& b) { return fmt::format("({} {} {} {})", num(b[0]), num(b[1]), num(b[2]), num(b[3])); }

// Writes operators as content-stream text on a single line: write_op ends an operator with a
// newline, which becomes a semicolon here, so a red fill reads "1 0 0 rg;" and the state around it
// is not broken up.
std::string ops_text(const std::vector<quarn_content::Op>& ops) {
  quarn_cos::Buffer out;
  for (const auto& op : ops) quarn_content::write_op(op, out);
  std::string s(out.begin(), out.end());
  for (char& c : s)
    if (c == '\n') c = ';';
  return s;
}

// Flattens a state into one line, for shown strings, carries and form calls alike. Optional fields
// that are not set are written "-", so an unset line width stays distinct from a width of zero,
// written "0.000".
std::string state(const interp::Ts& s) {
  std::string out = fmt::format(
      "ctm={} font={} size={} tc={} tw={} tz={} tl={} rise={} tr={} lw={} cap={} dash=", mat(s.ctm),
      s.font ? s.font->name + "/" + (s.font->metrics ? s.font->metrics->font_name : std::string("-")) : "-",
      num(s.size), num(s.char_spacing), num(s.word_spacing), num(s.horizontal_scaling), num(s.leading), num(s.rise),
      s.render_mode, s.line_width ? num(*s.line_width) : "-", s.line_cap);
  for (double d : s.dash) out += num(d) + ",";
  out += " phase=" + num(s.dash_phase);
  out += " fill=" + ops_text(s.fill) + " stroke=" + ops_text(s.stroke) + " gs=";
  for (const auto& g : s.selections) out += g.name + (g.soft_mask_ctm ? mat(*g.soft_mask_ctm) : "") + ",";
  out += fmt::format(" blend={} smask={} ca={} CA={} vertical={} fallback={} encerr={}", s.gs.blend,
                     s.gs.soft_mask ? "yes" : "no", num(s.fill_alpha), num(s.stroke_alpha),
                     s.vertical ? num(*s.vertical) : "-", s.fallback_font.value_or("-"),
                     s.encoding_error ? *s.encoding_error : "-");
  return out;
}

// Writes a string as one line of fields, then the state it was drawn in and the one its text
// object started in. Brackets around the text make outer spaces visible. Flags are digits with
// nothing between them: three soft breaks with soft_break set and hard_break clear give
// "soft=310". A field added to Shown goes unnoticed by the digest until it is written here.
void shown_text(std::ostream& out, const interp::Shown& s) {
  out << "shown op=" << s.op << " object_op=" << s.object_op << " object=" << s.object << " text=[" << s.text
      << "] glyphs=" << s.glyphs << " advance=" << num(s.advance) << " tracking=" << num(s.tracking)
      << " tm=" << mat(s.text_matrix) << " tlm=" << mat(s.line_matrix) << " bounds=" << box(s.bounds)
      << " baseline=" << box(s.baseline_bounds) << " start=" << num(s.start.x) << "," << num(s.start.y)
      << " end=" << num(s.end.x) << "," << num(s.end.y) << " size=" << num(s.font_size)
      << " res=" << s.font_resource << " base=" << s.base_font
      << " block=" << (s.block ? std::to_string(*s.block) : "-") << " merged=";
  for (auto m : s.merged_ops) out << m << ",";
  out << " words=";
  for (const auto& b : s.word_boxes) out << box(b);
  out << " layers=";
  for (const auto& l : s.paint.layers) out << l << ",";
  out << " paint=" << s.paint.gs.blend << "/" << (s.paint.gs.soft_mask ? "mask" : "-") << "/"
      << num(s.paint.fill_alpha) << "/" << num(s.paint.stroke_alpha) << " fallback=" << s.fallback_font.value_or("-")
      << " soft=" << s.soft_breaks << s.soft_break << s.hard_break << " flags=" << s.bold << s.italic
      << s.legacy_indic << s.mapped << s.rtl << s.actual_text << "\n";
  out << "  state " << state(*s.state) << "\n";
  out << "  object " << state(*s.object_state) << "\n";
}

// What the recursion through one page's forms shares. doc and out are references and must outlive
// the walk; budget is passed to the form calls of the whole page, and stack holds the references
// of the forms now open, outermost first.
struct Walk {
  const quarn_cos::document::Document& doc;
  std::ostream& out;
  lines::FormBudget budget;
  std::vector<quarn_cos::object::ObjRef> stack;
};

// Gives an empty dictionary when /Properties is missing or does not resolve to one, so unit can
// pass a non-null property list in every case; with a null one, interpret ignores ActualText.
Dict properties_of(const quarn_cos::document::Document& doc, const Dict& resources) {
  if (const Object* pr = resources.get("Properties"))
    if (auto d = doc.dict(*pr)) return std::move(*d);
  return {};
}

// One content unit read with the carry, then the forms it calls, each read
// from the state of its call as the line reader does.
void unit(Walk& w, const std::vector<quarn_content::Op>& ops, const Dict& resources, interp::Carry& carry) {
  const Dict properties = properties_of(w.doc, resources);
  interp::FontCache fonts;
  std::vector<interp::CallRecord> calls;
  auto shown = interp::interpret(w.doc, ops, resources, fonts, carry, &calls, &properties);
  // A failed read becomes part of the text, so a page that starts or stops failing changes the
  // digest too. The carry line follows either way, but after a failure no forms are read.
  if (!shown) {
    w.out << "error " << shown.error().message() << "\n";
  } else {
    for (const auto& s : *shown) shown_text(w.out, s);
  }
  w.out << "carry " << state(carry.state()) << " saved=" << carry.core.saved.size() << " budget=" << carry.budget
        << " records=" << carry.records << "\n";
  if (!shown) return;
  for (const auto& call : calls) {
    w.out << "call op=" << call.op << " name=" << call.name << " " << state(call.state) << "\n";
    // With eight forms open, the call is written but not entered, which bounds the recursion
    // however deep the file nests.
    if (w.stack.size() >= 8) continue;
    auto form = lines::form_call(w.doc, resources, call.name, call.state.ctm, w.stack, w.budget);
    if (!form) continue;
    w.out << "form " << call.name << " matrix=" << mat(form->matrix) << "\n";
    // Resources are chosen in order: those form_call returns, then a /Resources dictionary held
    // directly in the form, then the caller's.
    Dict form_resources = resources;
    if (form->resources && form->resources->dict_or_stream_dict())
      form_resources = *form->resources->dict_or_stream_dict();
    else if (const auto* fd = form->form->dict_or_stream_dict(); fd && fd->get("Resources") &&
                                                                 fd->get("Resources")->is_dict())
      form_resources = *fd->get("Resources")->as_dict();
    // form_call was given the CTM of the call, and its matrix replaces that CTM; the rest of the
    // call's state, such as font and colours, stays. A carry of its own keeps the form's saves and
    // marked sections apart from the caller's.
    interp::Ts start = call.state;
    start.ctm = form->matrix;
    auto inner = interp::Carry::from(start);
    // Push and pop must enclose the recursive call: a reference left behind would count towards
    // the limit of eight for later forms.
    w.stack.push_back(*form->reference);
    unit(w, quarn_content::parse(form->data).ops, form_resources, inner);
    w.stack.pop_back();
    w.out << "end form " << call.name << "\n";
  }
}

// Counterpart of shown_text for finished lines. The flag digits stand in another order than those
// of a shown string, so the two cannot be compared by position.
void line_text(std::ostream& out, const quarn_edit::text::TextLine& l) {
  out << "line [" << l.text << "] rect=" << box(l.rect) << " size=" << num(l.size) << " font=" << l.font
      << " unit=" << l.unit << " ops=";
  for (auto o : l.ops) out << o << ",";
  out << " start=" << num(l.start.x) << "," << num(l.start.y) << " ctm=" << mat(l.ctm) << " flags=" << l.bold
      << l.italic << l.mapped << l.rtl << l.actual_text << l.soft_break << l.hard_break << "\n";
}

// Reads each page three ways: unit by unit through interpret, then with text_lines, then with
// reading_lines. Errors are written in place and the reading goes on, so one broken page does not
// hide the pages after it.
std::string read_document(const quarn_cos::document::Document& doc) {
  std::ostringstream out;
  const std::size_t pages = quarn_model::pages(doc).size();
  for (std::size_t p = 0; p < pages; ++p) {
    out << "page " << p << "\n";
    auto page = lines::page_dict(doc, p);
    if (!page) {
      out << "error " << page.error().message() << "\n";
      continue;
    }
    Dict resources;
    if (const Object* r = page->dict.get("Resources"))
      if (auto d = doc.dict(*r)) resources = std::move(*d);
    auto streams = lines::content_streams(doc, page->dict);
    if (!streams) {
      out << "error " << streams.error().message() << "\n";
      continue;
    }
    // A new walk and carry for each page give it a fresh form budget and an initial state, while
    // sharing the carry among the page's streams lets a Q close a q from an earlier stream.
    Walk w{doc, out, {}, {}};
    auto carry = interp::Carry::new_();
    for (std::size_t u = 0; u < streams->size(); ++u) {
      out << "unit " << u << "\n";
      unit(w, quarn_content::parse((*streams)[u].second).ops, resources, carry);
    }
    auto text = lines::text_lines(doc, p);
    if (!text) out << "text_lines error " << text.error().message() << "\n";
    else
      for (const auto& l : *text) line_text(out, l);
    auto reading = lines::reading_lines(doc, p);
    if (!reading) {
      out << "reading_lines error " << reading.error().message() << "\n";
    } else {
      out << "reading limited=" << reading->second << "\n";
      for (const auto& l : reading->first) line_text(out, l);
    }
  }
  return out.str();
}

// Pages built to reach what the collection may not: units sharing a carry,
// forms, vertical and fallback fonts, graphics-state resources, marked
// content with ActualText, odd operands and deep nesting.
std::vector<std::pair<std::string, std::string>> built_pages() {
  std::vector<std::pair<std::string, std::string>> out;
  auto doc_of = [](const std::vector<std::string>& streams) {
    text_fixture::PageBuilder pb;
    auto& b = pb.b;
    // /DW2 sets a vertical displacement of -900 where the PDF default is -1000, so at size 10 a
    // glyph moves the pen 9 points down and a reader using the default would move it 10.
    const auto cid = b.add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Vert /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /DW 1000 /DW2 [880 -900] >>");
    const auto vert = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /Vert /Encoding /Identity-V /DescendantFonts [" +
                            pb.ref(cid) + "] >>");
    const auto t3 = b.add(
        "<< /Type /Font /Subtype /Type3 /Name /TQLatin /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << >> /Encoding << /Differences [65 /A] >> /FirstChar 65 /LastChar 65 /Widths [500] >>");
    const auto mask_group = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
    // /A sets many entries and /B names just ca and SMask, so selecting /A and then /B replaces
    // the alpha and the mask while blend mode and line settings stay.
    const auto gs = b.add("<< /Type /ExtGState /ca 0.4 /CA 0.6 /BM /Multiply /LW 2.5 /LC 1 /D [[3 1] 0] /SMask << "
                          "/S /Luminosity /G " +
                          pb.ref(mask_group) + " >> >>");
    // The first string comes before any Tf, so it can be shown only with the font in the state of
    // its call. The form has no /Resources either, which leaves /F2 to be found through its
    // caller.
    const auto inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Matrix [1 0 0 1 5 5]",
                                    "BT (inner) Tj ET /F2 9 Tf BT (bold) Tj ET");
    const auto outer = b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Matrix [2 0 0 2 0 0] /Resources << /Font << /F2 " +
            std::to_string(pb.f2) + " 0 R >> /XObject << /In " + pb.ref(inner) + " >> >>",
        "q 1 0 0 RG BT 10 20 Td (outer) Tj ET /In Do Q BT (after) Tj ET");
    const auto props = b.add("<< /ActualText (named) >>");
    // /Missing refers to an object that is not built, whereas the /Nope used in a case below is
    // absent from the dictionary altogether.
    std::string resources = "/XObject << /Fo " + pb.ref(outer) + " >> /ExtGState << /A " + pb.ref(gs) +
                            " /B << /ca 0.2 /SMask /None >> >> /Properties << /MC0 " + pb.ref(props) +
                            " /OCa << /Type /OCG /Name (a) >> >> /Font << /F1 " + std::to_string(pb.f1) +
                            " 0 R /F2 " + std::to_string(pb.f2) + " 0 R /V " + pb.ref(vert) + " /T " + pb.ref(t3) +
                            " /Missing 999 0 R >>";
    std::string contents = "[";
    // Each string becomes a stream of its own, so a case of two strings is read as two units.
    for (const auto& st : streams) contents += pb.ref(b.add_stream("", st)) + " ";
    contents += "]";
    // The page and the page tree refer to each other, so the tree's number is reserved first and
    // its content set once the page exists.
    const auto pages = b.reserve();
    const auto page = b.add("<< /Type /Page /Parent " + pb.ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                            contents + " /Resources << " + resources + " >> >>");
    b.set(pages, "<< /Type /Pages /Kids [" + pb.ref(page) + "] /Count 1 >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + pb.ref(pages) + " >>"));
    return quarn_testkit::open_document(b);
  };
  // Entries are named by position, from built/0 on, so a case inserted in the middle renames those
  // after it; one added at the end leaves the existing entries alone.
  const std::vector<std::vector<std::string>> cases = {
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj ( world) Tj T* [(A) -250 (B) 30 (C)] TJ ET"},
      {"q 1 0 0 1 10 10 cm /P BMC BT /F1 10 Tf", "(split) Tj ET EMC Q BT /F1 10 Tf (out) Tj ET"},
      {"BT /F1 10 Tf 14 TL 2 Tc 3 Tw 80 Tz 1 Ts 1 Tr 100 500 Td (a b) Tj (c d) ' 5 6 (e f) \" -20 TD (g) Tj ET"},
      {"BT /V 10 Tf 300 600 Td <000100020003> Tj [<0004> -500 <0005>] TJ ET"},
      {"BT /T 10 Tf (AA) Tj ET BT /Missing 10 Tf (zz) Tj ET BT /Nope 10 Tf (q) Tj ET"},
      {"/A gs 0.5 0 0 0.5 0 0 cm /B gs BT /F1 10 Tf (gs) Tj ET /A gs BT /F1 10 Tf (again) Tj ET"},
      {"/DeviceRGB cs 1 0 0 sc /DeviceRGB CS 0 1 0 SC 0.2 g 0 0 1 RG 0 0 0 1 k BT /F1 10 Tf (col) Tj ET 3 w 2 J [2 1] 0 "
       "d BT /F1 10 Tf (line) Tj ET"},
      {"/Span << /ActualText (fi) >> BDC BT /F1 10 Tf (f) Tj (i) Tj ET EMC /Span /MC0 BDC BT /F1 10 Tf (x) Tj ET EMC "
       "/OC /OCa BDC BT /F1 10 Tf (layer) Tj ET EMC /OC << >> BDC BT /F1 10 Tf (anon) Tj ET EMC"},
      {"/TQSoft << /N 4 >> BDC EMC BT /F1 10 Tf (soft) Tj ET /TQHard BMC EMC BT /F1 10 Tf (hard) Tj ET "
       "/H1 BMC /Span BMC BT /F1 10 Tf (head) Tj ET EMC EMC"},
      {"/F1 11 Tf BT (before) Tj ET /Fo Do BT 1 0 0 1 50 50 Tm (x) Tj ET q 0 1 -1 0 200 200 cm /Fo Do Q"},
      {"BT /F1 10 Tf 1 0 0 1 0 0 Tm (a) Tj 1 0 0 1 6.16 0 Tm (b) Tj 1 0 0 1 12.32 0 Tm (c) Tj 1 0 0 1 18.48 0 Tm (d) "
       "Tj ET"},
      {"1 2 1 0 0 1 30 40 cm BT /F1 10 Tf 9 1 0 0 1 50 60 Tm (seven) Tj 1 2 Td (two) Tj ET Q Q EMC BT /F1 10 Tf (x) "
       "Tj ET"},
      {"q q q BT /F1 10 Tf 1 0 0 1 100 100 Tm ET Q (noBT) Tj BT (kept) Tj ET Q 2 0 0 2 0 0 cm Q BT /F1 8 Tf (z) Tj "
       "ET"},
      {"BT /F1 10 Tf 0 Tr (a) Tj 7 Tr (b) Tj ET /F1 5 Tf BT 1 0 0 -1 0 700 Tm (flip) Tj ET"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto doc = doc_of(cases[i]);
    out.emplace_back(fmt::format("built/{}", i), read_document(doc));
  }
  return out;
}

TEST(TextInterpParity, ShownStringsMatchTheExpectation) {
  quarn_testkit::ParityAnswers found;
  for (auto& [name, text] : built_pages()) found[name] = std::move(text);
  for (const auto& file : quarn_testkit::corpus_files()) {
    // Encrypted files are passed over, as open_document is given no password here.
    if (file.encrypted) continue;
    found[file.name] = read_document(quarn_testkit::open_document(quarn_testkit::read_file(file.path)));
  }
  quarn_testkit::check_parity("text_interp",
                              std::filesystem::path(quarn_testkit::paths::test_data_dir()) / "data" / "text_interp_parity.txt", found);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
