// Job planning and the job PDF: quarter turns of the sheets that lie the
// other way from the paper, and collated copies as a new page tree, both
// written as one incremental update of the print-ready PDF.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>

#include "weft_print/sheets.hpp"

namespace weft_print::sheets {
namespace {

constexpr std::string_view kFit = "the print-ready PDF can't be fitted to the paper: ";
constexpr std::string_view kCopies = "the copies can't be written: ";
// Marks that the numbers have run out: an allocation is refused when the counter reaches this
// value, so 4294967294 is the last number given out and the increment can't wrap to 0.
constexpr std::uint32_t kNoNumber = 4294967295u;
constexpr std::uint64_t kMaxPages = 100000;
constexpr std::uint64_t kMaxCopyBytes = 67108864;

// One row of the new cross-reference section. The offset counts from the start of the whole file,
// which works because the output begins with a full copy of the original.
struct Written {
  std::uint32_t num;
  std::uint16_t gen;
  std::size_t offset;
};

// Must run before anything of the object is appended: the offset recorded is the length of the
// output at that moment, which is where the header's first digit lands.
void new_object(std::string& out, std::uint32_t num, std::uint16_t gen, std::vector<Written>& list) {
  list.push_back({num, gen, out.size()});
  out += fmt::format("{} {} obj\n", num, gen);
}

// Erases every pair with the key. Callers append the new value afterwards, so a replaced key moves
// to the end of the dictionary and occurs once.
void remove_key(Pairs& dict, std::string_view key) {
  std::erase_if(dict, [&](const auto& p) { return p.first == key; });
}

Obj int_obj(std::uint64_t v) { return Obj{Obj::Number{std::to_string(v)}}; }

// Appends the cross-reference section and trailer for the objects written.
std::expected<void, std::string> finish(const Sheets& sheets, std::string& out, std::vector<Written>& list,
                                        std::uint32_t next, std::string_view prefix) {
  // Objects are written in the order they become ready, for example the tree after its pages
  // although its number is lower, so the rows are sorted by number here.
  std::stable_sort(list.begin(), list.end(), [](const Written& a, const Written& b) { return a.num < b.num; });
  Pairs trailer;
  // These four entries are carried over as they stand; Size and Prev describe a single section and
  // are computed afresh.
  for (const char* key : {"Root", "Info", "ID", "Encrypt"})
    if (const Obj* v = get(sheets.trailer, key)) trailer.emplace_back(key, *v);
  trailer.emplace_back("Prev", int_obj(sheets.xref_offset));
  // The update takes the same form as the file's newest section, a table after a table and a
  // stream after a stream.
  if (!sheets.newest_xref_is_stream) {
    const std::size_t at = out.size();
    out += "xref\n";
    // Each object gets a subsection of its own, so gaps between the numbers need no handling. The
    // entry is exactly 20 bytes with its CR LF, the fixed width that readers index by.
    for (const auto& w : list) out += fmt::format("{} 1\n{:010} {:05} n\r\n", w.num, w.offset, w.gen);
    trailer.emplace_back("Size", int_obj(next));
    out += "trailer\n";
    write_dict(out, trailer);
    out += fmt::format("\nstartxref\n{}\n%%EOF\n", at);
    return {};
  }
  if (next == kNoNumber) return std::unexpected(std::string(prefix) + "too many objects");
  const std::uint32_t self = next;
  const std::size_t at = out.size();
  // The stream is an object too and lists itself. Its number is the next free one, so appending it
  // after the sort keeps the rows in order.
  list.push_back({self, 0, at});
  // Finds how many bytes an offset needs. The stream comes last, so its own offset is the largest
  // and fits them all: 70000 leaves 273 after one shift and 1 after two, then 0, giving k = 3.
  int k = 1;
  while (k < 8 && (std::uint64_t{at} >> (8 * k)) != 0) ++k;
  std::string data;
  Obj::Array index;
  // A row is the type byte 1, the offset in k bytes and the generation in two, high byte first.
  // Offset 70000 with k = 3 becomes 01 11 70. W below must state the same widths.
  for (const auto& w : list) {
    data.push_back(1);
    for (int i = k - 1; i >= 0; --i) data.push_back(static_cast<char>((std::uint64_t{w.offset} >> (8 * i)) & 0xff));
    data.push_back(static_cast<char>(w.gen >> 8));
    data.push_back(static_cast<char>(w.gen & 0xff));
    index.push_back(int_obj(w.num));
    index.push_back(int_obj(1));
  }
  trailer.emplace_back("Type", Obj{Obj::Name{"XRef"}});
  trailer.emplace_back("Size", int_obj(std::uint64_t{self} + 1));
  trailer.emplace_back("W", Obj{Obj::Array{int_obj(1), int_obj(static_cast<std::uint64_t>(k)), int_obj(2)}});
  trailer.emplace_back("Index", Obj{std::move(index)});
  trailer.emplace_back("Length", int_obj(data.size()));
  out += fmt::format("{} 0 obj\n", self);
  write_dict(out, trailer);
  out += "\nstream\n";
  out += data;
  out += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", at);
  return {};
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

// Four decimals without trailing zeros, and no exponent, which PDF numbers can't have. 612 goes
// from "612.0000" to "612"; -0.00001 goes from "-0.0000" to "-0" and comes out as "0". Infinities
// and NaN become "0" as well.
std::string number(double value) {
  if (!std::isfinite(value)) return "0";
  std::string s = fmt::format("{:.4f}", value);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.empty() || s == "-" || s == "-0") return "0";
  return s;
}

void write_name(std::string& out, std::string_view name) {
  out.push_back('/');
  // The bytes are taken as unsigned so that 0x80 and above compare as large values and are
  // escaped; a signed char would make them negative.
  for (unsigned char c : name) {
    if (c <= 32 || c >= 127 || std::string_view("#%()/<>[]{}").find(static_cast<char>(c)) != std::string_view::npos) {
      out += fmt::format("#{:02X}", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

void write_dict(std::string& out, const Pairs& dict) {
  out += "<<";
  for (const auto& [k, v] : dict) {
    write_name(out, k);
    out.push_back(' ');
    write_obj(out, v);
  }
  out += ">>";
}

// Numbers and strings go out as the source text they were read with, so "5." stays "5." and a
// string brings its own parentheses. Arrays and dictionaries recurse, the latter through
// write_dict.
void write_obj(std::string& out, const Obj& obj) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Obj::Null>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, Obj::Number> || std::is_same_v<T, Obj::String>) {
          out += v.text;
        } else if constexpr (std::is_same_v<T, Obj::Name>) {
          write_name(out, v.text);
        } else if constexpr (std::is_same_v<T, Obj::Array>) {
          out.push_back('[');
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(' ');
            write_obj(out, v[i]);
          }
          out.push_back(']');
        } else if constexpr (std::is_same_v<T, Obj::Dict>) {
          write_dict(out, v.pairs);
        } else {
          out += fmt::format("{} {} R", v.num, v.gen);
        }
      },
      obj.value);
}

Obj rect_obj(const Rect& r) {
  return Obj{Obj::Array{Obj{Obj::Number{number(r.left)}}, Obj{Obj::Number{number(r.bottom)}},
                        Obj{Obj::Number{number(r.right)}}, Obj{Obj::Number{number(r.top)}}}};
}

std::expected<std::vector<Edit>, std::string> plan(const Sheets& sheets, double pw, double ph) {
  if (!std::isfinite(pw) || !std::isfinite(ph) || pw <= 0 || ph <= 0)
    return std::unexpected(std::string("the printer reported a paper size that is not usable"));
  std::vector<Edit> edits;
  for (std::size_t i = 0; i < sheets.sheets.size(); ++i) {
    const Sheet& s = sheets.sheets[i];
    double w = s.crop_box.width(), h = s.crop_box.height();
    // The box is stored unturned, so a sheet shown at 90 or 270 degrees has its sides exchanged
    // before it is compared with the paper.
    if (s.rotate == 90 || s.rotate == 270) std::swap(w, h);
    std::uint32_t turn = 0;
    // A turn needs both the paper and the sheet to be longer one way by more than half a point, so
    // square ones stay as they are. A sheet of 842 × 595 on paper of 595 × 842 gets 270 and then
    // measures 595 × 842.
    if (pw > ph + 0.5 && h > w + 0.5) turn = 90;
    if (ph > pw + 0.5 && w > h + 0.5) turn = 270;
    if (turn) std::swap(w, h);
    // Checked after the turn. One sheet that is off by more than half a point on either side fails
    // the whole job.
    if (std::abs(w - pw) > 0.5 || std::abs(h - ph) > 0.5)
      return std::unexpected(fmt::format(
          "Windows prints one paper size per job: sheet {} is {:.2f} × {:.2f} in, the job's paper {:.2f} × {:.2f} in; "
          "print the sheets of each size separately",
          i + 1, w / 72, h / 72, pw / 72, ph / 72));
    // The edit holds the final rotation, not the difference: a sheet already at 90 that needs 270
    // more ends at 0.
    if (turn) edits.push_back({i, (s.rotate + turn) % 360});
  }
  return edits;
}

std::expected<std::optional<Bytes>, std::string> Sheets::write(std::span<const Edit> edits,
                                                               std::optional<Repeat> repeat) const {
  // A count of 0 or 1 takes the same path as no repeat at all.
  const bool copies = repeat && repeat->copies >= 2;
  std::string out(data);
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  std::uint32_t next = next_number;
  std::vector<Written> list;
  std::map<std::size_t, Pairs> edited;
  for (const Edit& e : edits) {
    if (e.sheet >= sheets.size()) return std::unexpected(std::string(kFit) + "no such sheet");
    Pairs dict = sheets[e.sheet].page;
    remove_key(dict, "Rotate");
    dict.emplace_back("Rotate", int_obj(e.rotate));
    // Copies are written as new page objects, so the turned dictionary is kept by sheet index for
    // the loop below and the original page object is left alone.
    if (copies) {
      edited[e.sheet] = std::move(dict);
      continue;
    }
    const auto& ref = sheets[e.sheet].reference;
    if (!ref) return std::unexpected(std::string(kFit) + "a page is not an object of its own");
    new_object(out, ref->num, ref->gen, list);
    write_dict(out, dict);
    out += "\nendobj\n";
  }
  if (!copies) {
    // Nothing turned: the file itself, without the line feed added above.
    if (list.empty()) return std::optional<Bytes>(Bytes(data.begin(), data.end()));
    if (auto done = finish(*this, out, list, next, kFit); !done) return std::unexpected(done.error());
    return std::optional<Bytes>(to_bytes(out));
  }

  const std::uint32_t c = repeat->copies;
  // An empty optional declines the copies without being an error. It drops everything built so
  // far, the turns included.
  if (get(trailer, "Encrypt")) return std::optional<Bytes>{};
  for (const Sheet& s : sheets)
    if (s.has_annotations) return std::optional<Bytes>{};
  const Obj* root = get(trailer, "Root");
  if (trailer.empty() || !root || !root->ref()) return std::optional<Bytes>{};
  // An odd number of two-sided sheets gets a blank back, so that the next copy starts on a new
  // leaf. The last copy needs none: 3 sheets twice make 4 × 2 - 1 = 7 pages.
  const std::uint64_t b = repeat->two_sided && sheets.size() % 2 ? 1 : 0;
  const std::uint64_t per_copy = sheets.size() + b;
  // The first test bounds per_copy before it is multiplied, so the product with a 32-bit count
  // can't overflow 64 bits.
  if (per_copy > kMaxPages || per_copy * c - b > kMaxPages) return std::optional<Bytes>{};
  const std::uint64_t total = per_copy * c - b;

  if (next == kNoNumber) return std::unexpected(std::string(kCopies) + "too many objects");
  // Reserved before the pages are built because each one names it as Parent; the object itself
  // follows once the kids are known.
  const std::uint32_t tree = next++;
  std::vector<std::string> buffers;
  std::map<const Obj*, Ref> resources;
  std::uint64_t resource_bytes = 0, page_bytes = 0;
  // Resources are written once and pages once per copy. With 100 copies of 1000 sheets at 700
  // bytes, each counts 764, and the limit is passed at sheet 879, before any copy is written.
  auto too_big = [&] { return resource_bytes + std::uint64_t{c} * page_bytes > kMaxCopyBytes; };
  Pairs last;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const Sheet& s = sheets[i];
    Pairs dict = edited.count(i) ? edited[i] : s.page;
    remove_key(dict, "Parent");
    // The new tree root carries no boxes or rotation to inherit, so each page must hold its own. A
    // null entry counts as absent, while a Rotate set by an edit is present and stays.
    auto own = [&](std::string_view key, Obj value) {
      const Obj* v = get(dict, key);
      if (!v || v->is_null()) {
        remove_key(dict, key);
        dict.emplace_back(std::string(key), std::move(value));
      }
    };
    own("MediaBox", rect_obj(s.media_box));
    own("CropBox", rect_obj(s.crop_box));
    own("Rotate", int_obj(s.rotate));
    if (s.inherited_resources) {
      Ref ref;
      if (const Ref* r = s.inherited_resources->ref()) {
        // Inherited resources that are already a reference are reused; a direct dictionary becomes
        // one new object, found again by its address for the later sheets that share it.
        ref = *r;
      } else if (auto it = resources.find(s.inherited_resources.get()); it != resources.end()) {
        ref = it->second;
      } else {
        if (next == kNoNumber) return std::unexpected(std::string(kCopies) + "too many objects");
        ref = Ref{next++, 0};
        const std::size_t before = out.size();
        new_object(out, ref.num, 0, list);
        write_obj(out, *s.inherited_resources);
        out += "\nendobj\n";
        resource_bytes += out.size() - before;
        resources[s.inherited_resources.get()] = ref;
        if (too_big()) return std::optional<Bytes>{};
      }
      remove_key(dict, "Resources");
      dict.emplace_back("Resources", Obj{ref});
    }
    dict.emplace_back("Parent", Obj{Ref{tree, 0}});
    std::string buffer;
    write_dict(buffer, dict);
    page_bytes += buffer.size() + 64;
    if (too_big()) return std::optional<Bytes>{};
    buffers.push_back(std::move(buffer));
    last = std::move(dict);
  }
  // The blank takes its boxes and rotation from the last sheet, so it has the same paper size and
  // direction, and it has no Contents.
  if (b) {
    Pairs blank{{"Type", Obj{Obj::Name{"Page"}}}, {"Parent", Obj{Ref{tree, 0}}}, {"Resources", Obj{Obj::Dict{}}}};
    for (const char* key : {"MediaBox", "CropBox", "Rotate"})
      if (const Obj* v = get(last, key)) blank.emplace_back(key, *v);
    std::string buffer;
    write_dict(buffer, blank);
    buffers.push_back(std::move(buffer));
  }
  Obj::Array kids;
  // The buffers hold one copy with its blank, and the modulo runs through them again: 7 pages out
  // of 4 buffers take 0 1 2 3 0 1 2. Each page gets a number of its own, since a page tree may not
  // list one object twice.
  for (std::uint64_t p = 0; p < total; ++p) {
    if (next == kNoNumber) return std::unexpected(std::string(kCopies) + "too many objects");
    const std::uint32_t num = next++;
    new_object(out, num, 0, list);
    out += buffers[p % buffers.size()];
    out += "\nendobj\n";
    kids.push_back(Obj{Ref{num, 0}});
  }
  new_object(out, tree, 0, list);
  write_dict(out, Pairs{{"Type", Obj{Obj::Name{"Pages"}}}, {"Kids", Obj{std::move(kids)}}, {"Count", int_obj(total)}});
  out += "\nendobj\n";
  Pairs cat = catalog;
  // Page labels count by page index and an open action can point at an old page, so neither fits
  // the new tree. The other catalog entries are kept.
  remove_key(cat, "Pages");
  remove_key(cat, "PageLabels");
  remove_key(cat, "OpenAction");
  cat.emplace_back("Pages", Obj{Ref{tree, 0}});
  // Written under the catalog's old number and generation, so Root still leads to it and the newer
  // cross-reference entry takes precedence.
  new_object(out, root->ref()->num, root->ref()->gen, list);
  write_dict(out, cat);
  out += "\nendobj\n";
  if (auto done = finish(*this, out, list, next, kCopies); !done) return std::unexpected(done.error());
  return std::optional<Bytes>(to_bytes(out));
}

}  // namespace weft_print::sheets
