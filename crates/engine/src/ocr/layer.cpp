// The invisible text layer of recognised words, and the removal of an
// earlier one.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_fonts/plan.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_ocr/text_layer.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_engine::ocr::layer {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_edit::EditError;

namespace {

// Both limits are inclusive: 65536 words and 4 MiB of text still pass, and anything beyond is
// refused. add_text counts for one page, validate_ocr_words over all the pages it is given.
constexpr std::size_t kMaxWords = 65536;
constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kMaxStreamBytes = 1ull << 30;

// Tells whether the Helvetica layer can carry the character. The code points 0x80 to 0x9F are
// controls in Unicode, so printable characters that WinAnsi keeps at those bytes are listed by
// their Unicode values, such as 0x20AC for the euro sign. One character that fails here, a tab
// included, sends every word of the page through type3_layer.
bool win_ansi_safe(char32_t c) {
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return true;
  for (char32_t s : {0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2022, 0x2026, 0x2122, 0x20AC})
    if (c == s) return true;
  return false;
}

// Checks the sums as well as the inputs: two finite doubles can add up to infinity, as 1e308 +
// 1e308 does, and such a value would end up in a text matrix.
bool finite_sums(const quarn_ocr::PlacedWord& w) {
  const double x = w.origin.x, y = w.origin.y, ax = w.along.x, ay = w.along.y, ux = w.up.x, uy = w.up.y;
  for (double v : {x, y, ax, ay, ux, uy, std::hypot(ax, ay), std::hypot(ux, uy), x + 0.2 * ux, (x + ax) + 0.2 * ux,
                   y + 0.2 * uy, (y + ay) + 0.2 * uy})
    if (!std::isfinite(v)) return false;
  return true;
}

std::string hex2(unsigned v) { return fmt::format("{:02X}", v); }

// A page's resources or font dictionary as a direct copy: a reference is
// followed, a stream's dictionary counts, anything else is empty.
Dict direct_dict(const Document& document, const Object* value) {
  if (!value) return {};
  auto resolved = document.resolve(*value);
  if (!resolved) return {};
  if (const Dict* d = resolved->dict_or_stream_dict()) return *d;
  return {};
}

// Maps the one-byte codes back to Unicode so that the text can be searched and copied. Code i + 1
// stands for chars[i], so code 0 stays unused and chars must hold at most 255 entries.
std::string cmap_text(const std::vector<char32_t>& chars) {
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (QUARN) /Ordering (Unicode) /Supplement 0 >> def\n"
      "/CMapName /QUARNOCR def\n/CMapType 2 def\n1 begincodespacerange\n<01> <FF>\nendcodespacerange\n";
  // A bfchar block may hold at most 100 entries, so 255 characters become blocks of 100, 100 and
  // 55.
  for (std::size_t first = 0; first < chars.size(); first += 100) {
    const std::size_t n = std::min<std::size_t>(100, chars.size() - first);
    out += std::to_string(n) + " beginbfchar\n";
    for (std::size_t i = first; i < first + n; ++i) {
      out += "<" + hex2(static_cast<unsigned>(i + 1)) + "> <";
      // The target is UTF-16: U+0416 is written as 0416, while a character above U+FFFF takes two
      // units, U+1F600 giving D83DDE00.
      for (char16_t unit : quarn_platform::utf16::encode(chars[i])) out += fmt::format("{:04X}", unsigned(unit));
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Writes the words with Type 3 fonts made for this page, with one code for each distinct
// character. The fonts go into the page's resources before the content that names them is stamped.
std::expected<void, EditError> type3_layer(Document& document, std::size_t page,
                                           std::span<const quarn_ocr::PlacedWord> words) {
  const auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::unexpected(EditError("OCR page does not exist"));
  const auto& p = pages[page];
  // Both dictionaries are copies that are later stored in the page itself, so a resource object
  // shared with other pages does not gain these fonts.
  Dict resources = direct_dict(document, p.dict.get("Resources"));
  Dict fonts = direct_dict(document, resources.get("Font"));

  std::vector<char32_t> chars;
  for (const auto& w : words)
    for (char32_t c : quarn_platform::utf8::decode_lossy(w.text)) chars.push_back(c);
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());

  // The glyph has a width and a box but paints nothing, so one procedure serves every character.
  // The box runs from -200 to 800 units, a height of 1000.
  const std::string glyph = "1000 0 0 -200 1000 800 d1\n";
  const ObjRef proc = document.add(Object(Stream::from_raw(Dict{}, {glyph.begin(), glyph.end()})));
  std::map<char32_t, std::pair<std::size_t, unsigned>> code_of;
  std::vector<std::string> names;
  // Codes 1 to 255 give each font up to 255 characters: 300 distinct ones make two fonts, and the
  // character at index 260 gets font 1 and code 6.
  for (std::size_t k = 0; k * 255 < chars.size(); ++k) {
    // The page may already have a font of this name; an x is appended until the name is free, so
    // that font is not replaced.
    std::string name = "TQOcr" + std::to_string(k);
    while (fonts.contains(name)) name += 'x';
    const std::vector<char32_t> mine(chars.begin() + static_cast<std::ptrdiff_t>(k * 255),
                                     chars.begin() + static_cast<std::ptrdiff_t>(std::min(chars.size(), k * 255 + 255)));
    const std::string cmap = cmap_text(mine);
    const ObjRef to_unicode = document.add(Object(Stream::flate(Dict{}, as_bytes(cmap))));
    // Differences opens with the number 1, so the names after it belong to codes 1, 2, 3 and so
    // on, in step with FirstChar, Widths and the ToUnicode map.
    Array widths, differences{Object(1)};
    Dict procs;
    for (std::size_t j = 0; j < mine.size(); ++j) {
      const std::string g = "g" + hex2(static_cast<unsigned>(j + 1));
      widths.emplace_back(1000);
      differences.push_back(Object::name(g));
      procs.set(g, Object(proc));
      code_of[mine[j]] = {k, static_cast<unsigned>(j + 1)};
    }
    Dict encoding;
    encoding.set("Type", Object::name("Encoding"));
    encoding.set("Differences", Object(std::move(differences)));
    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type3"));
    font.set("FontBBox", Object(Array{Object(0), Object(-200), Object(1000), Object(800)}));
    font.set("FontMatrix",
             Object(Array{Object::real(0.001), Object(0), Object(0), Object::real(0.001), Object(0), Object(0)}));
    font.set("FirstChar", Object(1));
    font.set("LastChar", Object(static_cast<std::int64_t>(mine.size())));
    font.set("Widths", Object(std::move(widths)));
    font.set("Encoding", Object(std::move(encoding)));
    font.set("CharProcs", Object(std::move(procs)));
    font.set("Resources", Object(Dict{}));
    font.set("ToUnicode", Object(to_unicode));
    const ObjRef font_ref = document.add(Object(std::move(font)));
    fonts.set(name, Object(font_ref));
    names.push_back(std::move(name));
  }
  resources.set("Font", Object(std::move(fonts)));
  // Only Resources changes, in a fresh copy of the stored page dictionary. Storing this copy after
  // the stamp would overwrite any change the stamp made to the page.
  auto page_obj = document.get(p.id);
  Dict page_dict;
  if (const Dict* d = page_obj ? page_obj->dict_or_stream_dict() : nullptr) page_dict = *d;
  else return std::unexpected(EditError("object " + p.id.display() + " is not a dictionary"));
  page_dict.set("Resources", Object(std::move(resources)));
  if (auto stored = document.set_existing(p.id.num, p.id.generation, Object(std::move(page_dict))); !stored)
    return std::unexpected(EditError::cos(stored.error()));

  using quarn_platform::numbers::format_plain;
  // The /OCR marked content is what InvisibleText looks for when a layer is removed. q and Q keep
  // rendering mode 3 from reaching content that follows.
  std::string content = "/OCR BMC\nq\nBT\n3 Tr\n";
  for (const auto& w : words) {
    const auto text = quarn_platform::utf8::decode_lossy(w.text);
    const double n = double(text.size());
    // A word without characters would divide by zero below, and one without length or height would
    // give a matrix that cannot be inverted.
    if (text.empty() || !(std::hypot(w.up.x, w.up.y) > 0) || !(std::hypot(w.along.x, w.along.y) > 0)) continue;
    // A Tj draws with one font, so a word is split where the font changes, and each run gets its
    // own matrix.
    for (std::size_t s = 0; s < text.size();) {
      const std::size_t font = code_of[text[s]].first;
      std::size_t e = s;
      std::string codes;
      while (e < text.size() && code_of[text[e]].first == font) codes += hex2(code_of[text[e++]].second);
      // A glyph is one text unit wide, so dividing by n makes the characters fill the word's
      // length. Four characters with along (40, 0), up (0, 10) and origin (100, 200) give 10 0 0
      // 10 100 202; a run starting at the third has t = 0.5 and x = 120. The rise of 0.2 cancels
      // the 200 units the box reaches below the baseline, so it covers y 200 to 210.
      const double t = double(s) / n;
      const double a = w.along.x / n, b = w.along.y / n, c = w.up.x, d = w.up.y;
      const double ex = (t * w.along.x + w.origin.x) + 0.2 * w.up.x, fy = (t * w.along.y + w.origin.y) + 0.2 * w.up.y;
      content += "/" + names[font] + " 1 Tf\n";
      content += format_plain(a) + " " + format_plain(b) + " " + format_plain(c) + " " + format_plain(d) + " " +
                 format_plain(ex) + " " + format_plain(fy) + " Tm <" + codes + "> Tj\n";
      s = e;
    }
  }
  content += "ET\nQ\nEMC\n";
  auto stamped = quarn_edit::place::stamp(document, page, "OCR", content);
  if (!stamped) return std::unexpected(stamped.error());
  return {};
}

}  // namespace

// Checks all words before the document is touched, so input refused here leaves an earlier layer
// in place. With replace that layer is removed first; otherwise the new one is added beside it.
std::expected<void, EditError> add_text(Document& document, std::size_t page,
                                        std::span<const quarn_ocr::PlacedWord> words, bool replace) {
  std::size_t text_bytes = 0;
  bool helvetica = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i >= kMaxWords) return std::unexpected(EditError("OCR text layer is too large"));
    text_bytes += words[i].text.size();
    if (text_bytes > kMaxTextBytes) return std::unexpected(EditError("OCR text layer is too large"));
    if (!finite_sums(words[i])) return std::unexpected(EditError("OCR text coordinates must be finite"));
  }
  for (const auto& w : words)
    for (char32_t c : quarn_platform::utf8::decode_lossy(w.text))
      if (!win_ansi_safe(c)) helvetica = false;
  if (replace) {
    if (auto removed = remove(document, page); !removed) return removed;
  }
  if (!helvetica && !words.empty()) return type3_layer(document, page, words);
  // Every word is written with /TQHelv: nothing is planned.
  const auto bytes = quarn_ocr::text_layer(words, quarn_fonts::plan::TextPlan{});
  auto stamped = quarn_edit::place::stamp(document, page, "OCR", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!stamped) return std::unexpected(stamped.error());
  return {};
}

namespace {

struct Cut {
  std::uint64_t start = 0, end = 0;
  std::string keep;  // what stays in place of the range
};

// The ranges of one stream's invisible text: /OCR sequences and text drawn
// in rendering mode 3. The mode is this scan's own, set only by q, Q and Tr:
// a Q with nothing saved here goes back to mode 0, where the interpreter
// keeps the mode it had, so text after a stray Q stays on the page.
// Operators that also move to the next line leave that move behind.
class InvisibleText : public quarn_content::Device {
 public:
  // An open /OCR sequence takes precedence over the mode: text inside it lengthens the sequence's
  // range and gets no cut of its own. Mode changes are still followed there, because they can
  // affect text after it.
  void before(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState&) override {
    using quarn_content::OpCode;
    const OpCode code = quarn_content::op_code(op.name);
    if (code == OpCode::q) {
      saved_.push_back(mode_);
    } else if (code == OpCode::Q) {
      if (saved_.empty()) {
        mode_ = 0;
      } else {
        mode_ = saved_.back();
        saved_.pop_back();
      }
    } else if (code == OpCode::Tr) {
      if (!op.operands.empty())
        if (const auto m = op.operands.front().as_f64()) mode_ = *m;
    } else if (code == OpCode::BMC || code == OpCode::BDC) {
      // Any marked content nested in an open sequence is counted, since EMC carries no tag: in
      // /OCR BMC /Span BMC EMC EMC the first EMC lowers the depth from 2 to 1 and the second
      // closes the range.
      if (open_) {
        ++open_->depth;
        open_->end = std::max(open_->end, op.end);
      } else if (!op.operands.empty()) {
        const auto tag = op.operands.front().as_name();
        if (tag && *tag == "OCR") open_ = Open{op.start, op.end, 1};
      }
    } else if (code == OpCode::EMC) {
      if (open_) {
        open_->end = std::max(open_->end, op.end);
        if (open_->depth > 1) {
          --open_->depth;
        } else {
          cuts.push_back({open_->start, open_->end, {}});
          open_.reset();
        }
      }
    } else if (quarn_content::is_text_showing(code)) {
      if (open_) {
        open_->end = std::max(open_->end, op.end);
      } else if (mode_ == 3) {
        std::string keep;
        if (code == OpCode::quote) keep = "T*";
        // This operator sets word and character spacing before it moves to the next line and shows
        // its string. With the operands 2, 0.5 and a string, the range is replaced by 2 Tw 0.5 Tc
        // T*, so later text keeps its spacing and line.
        if (code == OpCode::dquote && op.operands.size() >= 3) {
          const auto a = op.operands[0].as_f64(), b = op.operands[1].as_f64();
          if (a && b) keep = quarn_platform::numbers::format_plain(*a) + " Tw " + quarn_platform::numbers::format_plain(*b) + " Tc T*";
        }
        cuts.push_back({op.start, op.end, std::move(keep)});
      }
    }
  }

  // The ranges found, a sequence still open at the end reaching to its last
  // operator.
  std::vector<Cut> finish() {
    if (open_) cuts.push_back({open_->start, open_->end, {}});
    open_.reset();
    return std::move(cuts);
  }

 private:
  struct Open {
    std::uint64_t start, end;
    std::size_t depth;
  };
  std::optional<Open> open_;
  double mode_ = 0;
  std::vector<double> saved_;
  std::vector<Cut> cuts;
};

std::vector<Cut> invisible_text(const std::vector<quarn_content::Op>& ops) {
  InvisibleText device;
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(ops, device, quarn_content::Matrix{}, options);
  return device.finish();
}

// Copies the data without the ranges, with each range's keep text in its place. p is the end of
// what has been handled and never moves back, so ranges may overlap. Ten bytes with cuts 2 to 5
// (keep T*) and 7 to 9 give bytes 0 and 1, T*, bytes 5 and 6, and byte 9.
std::vector<std::uint8_t> cut(std::span<const std::uint8_t> data, std::vector<Cut> cuts) {
  std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.start < b.start; });
  std::vector<std::uint8_t> out;
  std::uint64_t p = 0;
  const std::uint64_t len = data.size();
  for (const auto& c : cuts) {
    const std::uint64_t s = std::min(c.start, len);
    if (s > p) out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(p), data.begin() + static_cast<std::ptrdiff_t>(s));
    if (std::min(c.end, len) > p || s >= p) out.insert(out.end(), c.keep.begin(), c.keep.end());
    p = std::max(p, std::min(c.end, len));
  }
  if (p < len) out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(p), data.end());
  return out;
}

}  // namespace

// Works in two ways: a content stream marked as an OCR stamp is dropped from the page whole, and
// other streams lose the ranges that invisible_text finds. A page without content references is
// left alone, which counts as success.
std::expected<void, EditError> remove(Document& document, std::size_t page) {
  const auto pages = quarn_model::pages(document);
  if (page >= pages.size()) return std::unexpected(EditError("OCR page does not exist"));
  const auto& p = pages[page];
  std::vector<ObjRef> list;
  if (const Object* contents = p.dict.get("Contents")) {
    if (auto r = contents->as_ref()) {
      list.push_back(*r);
    } else if (const Array* a = contents->as_array()) {
      bool started = false;
      for (const auto& item : *a) {
        if (auto r = item.as_ref()) started = true, list.push_back(*r);
        else if (started) continue;
      }
    }
  }
  if (list.empty()) return {};
  std::vector<ObjRef> kept;
  for (const auto& ref : list) {
    auto obj = document.get(ref);
    const Stream* stream = obj ? obj->as_stream() : nullptr;
    if (!stream) continue;
    if (const Object* mark = stream->dict.get(quarn_cos::private_keys::kMark)) {
      const auto name = mark->as_name();
      if (name && *name == "OCR") continue;
    }
    kept.push_back(ref);
    auto data = stream->decoded_within(kMaxStreamBytes);
    if (!data) continue;
    const auto parsed = quarn_content::parse_pieces(*data, {});
    // The cuts are byte offsets taken from the parser, so a stream in which it reports skipped
    // data or searched images is kept unchanged.
    if (parsed.skipped != 0 || parsed.searched_images != 0) continue;
    auto cuts = invisible_text(parsed.ops);
    if (cuts.empty()) continue;
    const auto rewritten = cut(*data, std::move(cuts));
    // The new stream takes over the object number and generation of the old one, so the page's
    // reference to it still holds.
    document.set(ref.num, ref.generation, Object(Stream::flate(Dict{}, rewritten)));
  }
  // Cuts alone leave both lists equal; the page dictionary is written only when an entry was
  // dropped from the list.
  if (kept == list) return {};
  auto page_obj = document.get(p.id);
  const Dict* d = page_obj ? page_obj->dict_or_stream_dict() : nullptr;
  if (!d) return std::unexpected(EditError("object " + p.id.display() + " is not a dictionary"));
  Dict page_dict = *d;
  if (kept.size() == 1) {
    page_dict.set("Contents", Object(kept.front()));
  } else {
    Array refs;
    for (const auto& r : kept) refs.emplace_back(r);
    page_dict.set("Contents", Object(std::move(refs)));
  }
  if (auto stored = document.set_existing(p.id.num, p.id.generation, Object(std::move(page_dict))); !stored)
    return std::unexpected(EditError::cos(stored.error()));
  return {};
}

}  // namespace quarn_engine::ocr::layer

namespace quarn_engine::ocr {

// Applies the limits of add_text to a whole job. The counts run over all pages together, so two
// pages of 40000 words each are refused here although either would pass alone.
std::expected<void, std::string> validate_ocr_words(std::span<const OcrPage> pages) {
  std::size_t words = 0, text_bytes = 0;
  for (const auto& p : pages)
    for (const auto& w : p.words) {
      text_bytes += w.text.size();
      if (++words > layer::kMaxWords || text_bytes > layer::kMaxTextBytes)
        return std::unexpected(std::string("OCR text layer is too large"));
      if (!layer::finite_sums(w)) return std::unexpected(std::string("OCR text coordinates must be finite"));
    }
  return {};
}

}  // namespace quarn_engine::ocr
