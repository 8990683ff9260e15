#include "quarn_print/imposition.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <deque>
#include <initializer_list>
#include <limits>
#include <map>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "quarn_cos/serialize.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_geom/matrix.hpp"
#include "quarn_model/optional_content.hpp"
#include "quarn_model/page.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_print/sheets.hpp"

namespace quarn_print::imposition {
namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_geom::Matrix;
using quarn_geom::Rect;
using settings::Content;

constexpr std::array<std::string_view, 28> kStandardTypes{
    "Text",      "Link",       "FreeText", "Line",        "Square",  "Circle",   "Polygon",
    "PolyLine",  "Highlight",  "Underline", "Squiggly",   "StrikeOut", "Caret",  "Stamp",
    "Ink",       "Popup",      "FileAttachment", "Sound", "Movie",   "Screen",   "Widget",
    "PrinterMark", "TrapNet",  "Watermark", "3D",         "Redact",  "Projection", "RichMedia"};

// Optional-content groups off on paper, read once per run: those off in the
// document's default view (where printing writes the layers the user sees)
// or set not to print. An annotation that belongs to one of them must not
// print: its appearance is drawn into the page form, where its /OC no longer
// reaches it.
class Layers {
 public:
  explicit Layers(const Document& document)
      : document_(document),
        config_(quarn_model::optional_content::read_configuration(document, {.print_usage = true})) {}

  // Whether the /OC value of an annotation keeps it from printing.
  bool hides(const Object& oc) const {
    if (!config_.found) return false;
    namespace ocs = quarn_model::optional_content;
    // On paper a membership dictionary is read by its groups and a direct
    // /P only, a policy of another name as any-on.
    static constexpr ocs::MembershipRules kRules{
        .expressions = false, .policy_by_reference = false, .unknown_policy = ocs::Policy::AnyOn};
    const quarn_model::DocumentSource source(document_);
    return ocs::visible(source, oc, [this](ObjRef g) { return config_.shown(g); }, kRules) ==
           ocs::Visibility::Off;
  }

 private:
  const Document& document_;
  quarn_model::optional_content::Configuration config_;
};

std::int64_t flags_of(const Dict& annotation) {
  const Object* f = annotation.get("F");
  if (!f) return 0;
  if (const auto* i = std::get_if<std::int64_t>(&f->value())) return *i;
  if (const auto* d = std::get_if<double>(&f->value())) {
    // Integral and within 64 bits only; anything else reads as no flags.
    if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18)
      return static_cast<std::int64_t>(*d);
  }
  return 0;
}

bool prints_with(const Layers& layers, const Dict& annotation, Content content) {
  const std::int64_t flags = flags_of(annotation);
  if ((flags & 6) != 4) return false;
  if (const Object* oc = annotation.get("OC"); oc && layers.hides(*oc)) return false;
  const std::string_view subtype = annotation.name("Subtype").value_or("");
  if (subtype == "Link" || subtype == "Popup") return false;
  if (subtype == "Stamp") return content == Content::DocumentAndMarkups || content == Content::DocumentAndStamps;
  if (subtype == "Widget") return true;
  if (flags & 1) {
    const bool standard = std::find(kStandardTypes.begin(), kStandardTypes.end(), subtype) != kStandardTypes.end();
    return standard && content == Content::DocumentAndMarkups;
  }
  return content == Content::DocumentAndMarkups;
}

// The annotation dictionaries of a page's /Annots, in order.
template <typename Fn>
void each_annotation(const Document& document, const Dict& page, Fn&& fn) {
  const Object* annots = page.get("Annots");
  if (!annots) return;
  const auto list = document.resolve(*annots);
  const Array* a = list->as_array();
  if (!a) return;
  for (const auto& entry : *a) {
    const auto resolved = document.resolve(entry);
    if (const Dict* d = resolved->as_dict()) fn(entry, *d);
  }
}

std::optional<Matrix> matrix_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  const auto resolved = document.resolve(*value);
  const Array* a = resolved->as_array();
  if (!a) return std::nullopt;
  return Matrix::from_operands(*a);
}

Object rect_array(const Rect& r) { return Object(Array{Object(r.x0), Object(r.y0), Object(r.x1), Object(r.y1)}); }

std::string_view text_of(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// `value` at four decimals without trailing zeros, as n() gives it,
// appended in place: a poster writes tens of thousands of these.
void append_n(std::string& out, double value) {
  std::array<char, 48> buffer;
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 4);
  std::string_view text;
  std::string wide;
  if (error == std::errc() && std::isfinite(value)) {
    text = std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
  } else {
    wide = fmt::format("{:.4f}", value);
    text = wide;
  }
  if (text.find('.') != std::string_view::npos) {
    while (!text.empty() && text.back() == '0') text.remove_suffix(1);
    if (!text.empty() && text.back() == '.') text.remove_suffix(1);
  }
  if (text == "-0") text = "0";
  out.append(text);
}

// A geometry number as the writer serializes a real, appended in place.
void append_geometry(std::string& out, double value, quarn_cos::Buffer& scratch) {
  scratch.clear();
  quarn_cos::writer::serialize(Object::real(value), scratch);
  out.append(text_of(scratch));
}

// Everything one run shares: the copy being built, the forms made so far
// and the appearance copies.
class Builder {
 public:
  Builder(Document out, Content content) : out_(std::move(out)), layers_(out_), content_(content) {}

  Document& out() { return out_; }

  std::expected<ObjRef, PrintError> form(std::uint64_t page, const std::vector<quarn_model::Page>& pages) {
    if (auto it = forms_.find(page); it != forms_.end()) return it->second;
    if (failed_ && failed_->first == page) return std::unexpected(failed_->second);
    if (page >= pages.size())
      return std::unexpected(PrintError::build(fmt::format("there is no page {}", page + 1)));
    auto made = make_form(page, pages[page]);
    if (!made) return std::unexpected(made.error());
    const ObjRef ref = out_.add(Object(content_stream(std::move(made->dict), made->data)));
    forms_.emplace(page, ref);
    return ref;
  }

  // The forms of the pages in `order` (the order they are first printed),
  // made before the sheets: compressing the pages' decoded content is most
  // of a run's work, and each form is compressed on its own, so a few
  // threads share it, a batch of pages at a time. The first page whose form
  // cannot be made keeps its error for form() and ends the batches: the
  // sheets stop at that page, as they would making forms one by one.
  void prepare(std::span<const std::uint64_t> order, const std::vector<quarn_model::Page>& pages) {
    std::vector<std::pair<std::uint64_t, Parts>> batch;
    std::vector<Stream> made;
    std::uint64_t bytes = 0;
    const auto flush = [&] {
      made.assign(batch.size(), Stream{});
      quarn_platform::thread::share_out(
          batch.size(), bytes < kParallelBytes ? 1 : kThreads, "quarn-print", [&](std::size_t i) {
            made[i] = content_stream(std::move(batch[i].second.dict), batch[i].second.data);
          });
      for (std::size_t i = 0; i < batch.size(); ++i)
        forms_.emplace(batch[i].first, out_.add(Object(std::move(made[i]))));
      batch.clear();
      bytes = 0;
    };
    for (const std::uint64_t p : order) {
      if (p >= pages.size()) break;
      auto parts = make_form(p, pages[p]);
      if (!parts) {
        failed_.emplace(p, parts.error());
        break;
      }
      bytes += parts->data.size();
      batch.emplace_back(p, std::move(*parts));
      if (bytes >= kBatchBytes || batch.size() >= kBatchForms) flush();
    }
    flush();
  }

 private:
  // A page form before it is compressed.
  struct Parts {
    Dict dict;
    std::vector<std::uint8_t> data;
  };

  // Sharing the compression out pays from about this much content; a batch
  // holds at most about kBatchBytes of decoded content (one page may hold
  // more) and at most kBatchForms forms.
  static constexpr std::uint64_t kParallelBytes = 262144;
  static constexpr std::uint64_t kBatchBytes = 67108864;
  static constexpr std::size_t kBatchForms = 256;
  static constexpr std::size_t kThreads = 4;

  std::expected<Parts, PrintError> make_form(std::uint64_t index, const quarn_model::Page& page) {
    const Rect crop = page.crop(out_);
    Dict resources;
    if (const Object* r = page.dict.get("Resources")) {
      const auto resolved = out_.resolve(*r);
      if (const Dict* d = resolved->as_dict()) resources = *d;
    }
    // The page's own XObjects, then the appearances drawn on top.
    const bool had_xobjects = resources.contains("XObject");
    Dict xobjects;
    if (const Object* x = resources.get("XObject")) {
      const auto resolved = out_.resolve(*x);
      if (const Dict* d = resolved->as_dict()) xobjects = *d;
    }
    bool drew = false;

    std::vector<std::uint8_t> data;
    if (content_ != Content::FormFieldsOnly) {
      auto budget = quarn_cos::budget::DecodeBudget::page();
      auto content = decoded_contents(out_, page.dict, budget);
      if (!content)
        return std::unexpected(
            PrintError::build(fmt::format("page {} has more content than can be printed", index + 1)));
      // Each stream is followed by a space: content of nothing but those is empty.
      const bool empty =
          std::all_of(content->begin(), content->end(), [](std::uint8_t c) { return c == ' '; });
      if (!empty) {
        append(data, "q\n");
        data.insert(data.end(), content->begin(), content->end());
        append(data, "\nQ\n");
      }
    }

    std::uint64_t counter = 0;
    std::optional<PrintError> failure;
    each_annotation(out_, page.dict, [&](const Object&, const Dict& annotation) {
      if (failure || !prints_with(layers_, annotation, content_)) return;
      const auto placed = appearance(annotation);
      if (!placed) return;
      std::string name;
      for (;;) {
        if (counter > std::numeric_limits<std::uint32_t>::max()) {
          failure = PrintError::build("too many annotation appearance resources");
          return;
        }
        name = fmt::format("TQPrA{}", counter++);
        if (!xobjects.contains(name)) break;
      }
      append(data, fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", n(placed->sx), n(placed->sy), n(placed->tx),
                               n(placed->ty), name));
      xobjects.set(name, Object(placed->xobject));
      drew = true;
    });
    if (failure) return std::unexpected(*failure);
    if (drew || had_xobjects) resources.set("XObject", Object(std::move(xobjects)));

    Dict dict;
    dict.set("Type", Object::name("XObject"));
    dict.set("Subtype", Object::name("Form"));
    dict.set("BBox", rect_array(crop));
    dict.set("Resources", Object(std::move(resources)));
    if (const Object* group = page.dict.get("Group")) dict.set("Group", *group);
    return Parts{std::move(dict), std::move(data)};
  }

  struct Placed {
    ObjRef xobject;
    double sx, sy, tx, ty;
  };

  // The annotation's normal appearance placed on its rectangle; none for an
  // annotation without a usable one.
  std::optional<Placed> appearance(const Dict& annotation) {
    const auto rect = quarn_model::rect(out_, annotation.get("Rect"));
    if (!rect) return std::nullopt;
    const Object* ap = annotation.get("AP");
    if (!ap) return std::nullopt;
    const auto ap_value = out_.resolve(*ap);
    const Dict* ap_dict = ap_value->as_dict();
    if (!ap_dict) return std::nullopt;
    const Object* normal = ap_dict->get("N");
    if (!normal) return std::nullopt;
    std::optional<ObjRef> ref;
    const auto normal_value = out_.resolve(*normal);
    if (normal->is_ref() && normal_value->is_stream()) {
      ref = normal->as_ref();
    } else if (const Dict* states = normal_value->as_dict()) {
      const auto state = annotation.name("AS");
      if (!state) return std::nullopt;
      const Object* chosen = states->get(*state);
      if (!chosen || !chosen->is_ref()) return std::nullopt;
      ref = chosen->as_ref();
    }
    if (!ref) return std::nullopt;
    const auto stream_value = out_.get(*ref);
    const Stream* stream = stream_value->as_stream();
    if (!stream) return std::nullopt;
    const auto bbox = quarn_model::rect(out_, stream->dict.get("BBox"));
    if (!bbox) return std::nullopt;
    const Matrix m = matrix_of(out_, stream->dict.get("Matrix")).value_or(Matrix::identity());
    const Rect box = m.bbox(*bbox);
    const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
    if (!(bw > 0) || !(bh > 0)) return std::nullopt;

    ObjRef xobject = *ref;
    if (!stream->dict.contains("Subtype")) {
      // Drawn as a form, which the stream does not say it is: a copy that
      // does, made once per run however many pages share it.
      if (auto it = copies_.find(*ref); it != copies_.end()) {
        xobject = it->second;
      } else {
        Stream copy = *stream;
        copy.dict.set("Subtype", Object::name("Form"));
        xobject = out_.add(Object(std::move(copy)));
        copies_.emplace(*ref, xobject);
      }
    }
    const double rx0 = std::min(rect->x0, rect->x1), ry0 = std::min(rect->y0, rect->y1);
    const double rw = std::abs(rect->x1 - rect->x0), rh = std::abs(rect->y1 - rect->y0);
    const double sx = rw / bw, sy = rh / bh;
    return Placed{xobject, sx, sy, rx0 - sx * box.x0, ry0 - sy * box.y0};
  }

  Document out_;
  Layers layers_;
  Content content_;
  std::unordered_map<std::uint64_t, ObjRef> forms_;
  std::unordered_map<ObjRef, ObjRef> copies_;
  std::optional<std::pair<std::uint64_t, PrintError>> failed_;  // from prepare
};

// The run's object cache: room for the objects a large document's pages
// reach, within the bound the document's own cache has on memory.
constexpr std::size_t kRunObjects = 65536;
constexpr std::size_t kRunBytes = 33554432;

// The objects the printed pages' forms reach (their resources, groups and
// annotations), read on a thread of its own while the sheets are built, so
// that the write finds them parsed in the run's cache instead of parsing
// them itself, one after the other, after the sheets. It reads a copy made
// before any edit and changes nothing: the bytes written are the same
// whether it finishes, is stopped early or never starts.
class ReadAhead {
 public:
  // At most this many objects, half the run cache's room: past that room
  // the cache lets go of what it holds, the building's own reads too.
  static constexpr std::size_t kObjects = kRunObjects / 2;

  ReadAhead(const Document& document, std::span<const std::uint64_t> order,
            const std::vector<quarn_model::Page>& pages) {
    std::vector<ObjRef> roots;
    for (const std::uint64_t p : order) {
      if (p >= pages.size()) continue;
      for (const char* key : {"Resources", "Group", "Annots"})
        if (const Object* value = pages[p].dict.get(key))
          quarn_cos::writer::collect_refs(*value, [&](ObjRef r) { roots.push_back(r); });
    }
    if (roots.empty()) return;
    try {
      thread_ = quarn_platform::thread::spawn(
          "quarn-print-read", [copy = document.clone(), roots = std::move(roots)](std::stop_token stop) {
            read(copy, roots, stop);
          });
    } catch (const std::system_error&) {
      // Without the thread the write reads everything itself.
    }
  }

  // Stops the reading where it is; what it read stays in the cache.
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
  }
  ~ReadAhead() { stop(); }

 private:
  static void read(const Document& document, const std::vector<ObjRef>& roots, const std::stop_token& stop) {
    std::unordered_set<ObjRef> seen;
    std::deque<ObjRef> queue(roots.begin(), roots.end());
    try {
      while (!queue.empty() && seen.size() < kObjects && !stop.stop_requested()) {
        const ObjRef ref = queue.front();
        queue.pop_front();
        if (!seen.insert(ref).second) continue;
        auto object = document.try_get_reference(ref.num, ref.generation);
        if (!object || !*object) continue;
        quarn_cos::writer::collect_refs(**object, [&](ObjRef r) {
          if (!seen.contains(r)) queue.push_back(r);
        });
      }
    } catch (...) {
      // Memory ran out: the write reads the rest and meets the same fault.
    }
  }

  std::jthread thread_;
};

Matrix user_to_displayed(const Document& document, const quarn_model::Page& page) {
  return page.view_matrix(document).invert().value_or(Matrix::identity());
}

}  // namespace

Stream content_stream(Dict dict, std::span<const std::uint8_t> data) {
  return Stream::flate(std::move(dict), data);
}

std::string n(double value) {
  std::string s;
  append_n(s, value);
  return s;
}

std::string geometry_number(double value) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(Object::real(value), out);
  return std::string(text_of(out));
}

bool prints(const Document& document, const Dict& annotation, Content content) {
  return prints_with(Layers(document), annotation, content);
}

void keep_printed(Document& document, Content content) {
  const Layers layers(document);
  for (const auto& page : quarn_model::pages(document)) {
    const auto stored = document.get(page.id);
    const Dict* original = stored->as_dict();
    if (!original) continue;
    Dict dict = *original;
    bool changed = false;
    if (const Object* annots = dict.get("Annots")) {
      const auto list = document.resolve(*annots);
      if (const Array* a = list->as_array()) {
        Array kept;
        for (const auto& entry : *a) {
          const auto resolved = document.resolve(entry);
          if (const Dict* d = resolved->as_dict(); d && prints_with(layers, *d, content)) kept.push_back(entry);
        }
        dict.set("Annots", Object(std::move(kept)));
        changed = true;
      }
    }
    if (content == Content::FormFieldsOnly && dict.remove("Contents")) changed = true;
    // A page renumbered since it was listed is left as it is.
    if (changed) (void)document.set_existing(page.id.num, page.id.generation, Object(std::move(dict)));
  }
}

std::optional<std::vector<std::uint8_t>> decoded_contents(const Document& document, const Dict& page,
                                                          quarn_cos::budget::DecodeBudget& budget) {
  std::vector<std::uint8_t> out;
  const Object* contents = page.get("Contents");
  if (!contents) return out;
  for (auto& part : budget.decode_contents(document, *contents)) {
    if (!part) {
      // A damaged stream is skipped; one that failed because the allowance
      // ran out means the page cannot be printed whole.
      if (budget.remaining == 0) return std::nullopt;
      continue;
    }
    out.insert(out.end(), part->begin(), part->end());
    out.push_back(' ');
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, PrintError> impose(const Document& document,
                                                            const settings::Settings& settings) {
  const auto pages = quarn_model::pages(document);
  std::vector<std::pair<double, double>> sizes;
  sizes.reserve(pages.size());
  for (const auto& page : pages) sizes.push_back(page.display_size(document));
  auto sheets = sheets::layout(sizes, settings);
  if (!sheets) return std::unexpected(sheets.error());

  // The run reads what the forms reach twice, once to build and once to
  // write: a cache of its own keeps it between the two.
  Document working = document.clone();
  working.own_object_cache(kRunObjects, kRunBytes);
  Builder builder(std::move(working), settings.content);
  Document& out = builder.out();
  std::vector<std::uint64_t> order;
  {
    std::vector<bool> listed(pages.size());
    for (const auto& sheet : *sheets)
      for (const auto& cell : sheet.cells)
        if (cell.page < pages.size() && !listed[cell.page]) {
          listed[cell.page] = true;
          order.push_back(cell.page);
        }
  }
  ReadAhead ahead(out, order, pages);
  builder.prepare(order, pages);
  std::vector<Matrix> shown;
  shown.reserve(pages.size());
  for (const auto& page : pages) shown.push_back(user_to_displayed(out, page));
  const std::uint32_t root = out.allocate_num();

  Array kids;
  kids.reserve(sheets->size());
  std::string content;
  quarn_cos::Buffer scratch;
  std::unordered_map<std::uint64_t, std::string> mark_numbers;
  // Cells repeat their scales and places from sheet to sheet (a poster's
  // tiles, a grid's cells): each geometry number is written once, up to a
  // bound that keeps a run of all-different numbers from holding them all.
  constexpr std::size_t kGeometryNumbers = 4096;
  std::unordered_map<std::uint64_t, std::string> geometry_numbers;
  for (const auto& sheet : *sheets) {
    content.clear();
    Dict xobjects;
    for (std::size_t k = 0; k < sheet.cells.size(); ++k) {
      const auto& cell = sheet.cells[k];
      auto form = builder.form(cell.page, pages);
      if (!form) return std::unexpected(form.error());
      const std::string name = fmt::format("P{}", k);
      xobjects.set(name, Object(*form));
      const Matrix& m = cell.matrix;
      const Matrix& v = shown[cell.page];
      auto numbers = [&](std::initializer_list<double> values, std::string_view then) {
        for (const double value : values) {
          const auto bits = std::bit_cast<std::uint64_t>(value);
          if (auto it = geometry_numbers.find(bits); it != geometry_numbers.end()) {
            content += it->second;
          } else if (geometry_numbers.size() < kGeometryNumbers) {
            std::string& text = geometry_numbers[bits];
            append_geometry(text, value, scratch);
            content += text;
          } else {
            append_geometry(content, value, scratch);
          }
          content += ' ';
        }
        content += then;
      };
      content += "q ";
      numbers({m.a, m.b, m.c, m.d, m.e, m.f}, "cm ");
      numbers({cell.clip.x0, cell.clip.y0, cell.clip.x1 - cell.clip.x0, cell.clip.y1 - cell.clip.y0},
              "re W n ");
      numbers({v.a, v.b, v.c, v.d, v.e, v.f}, "cm /");
      content += name;
      content += " Do Q\n";
    }
    if (!sheet.borders.empty() || !sheet.marks.empty()) {
      content += "q 0 G 0.5 w\n";
      // Cut marks fall at the same places sheet after sheet: each number is
      // formatted once per run.
      auto numbers = [&](std::initializer_list<double> values, std::string_view then) {
        for (const double value : values) {
          auto [it, added] = mark_numbers.try_emplace(std::bit_cast<std::uint64_t>(value));
          if (added) append_n(it->second, value);
          content += it->second;
          content += ' ';
        }
        content += then;
      };
      for (const auto& b : sheet.borders) numbers({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0}, "re S\n");
      for (const auto& s : sheet.marks) {
        numbers({s.x1, s.y1}, "m ");
        numbers({s.x2, s.y2}, "l S\n");
      }
      content += "Q\n";
    }
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    const ObjRef contents = out.add(Object(content_stream(Dict{}, bytes)));

    Dict resources;
    resources.set("XObject", Object(std::move(xobjects)));
    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(ObjRef{root, 0}));
    page.set("MediaBox", rect_array(Rect{0, 0, sheet.width, sheet.height}));
    page.set("Resources", Object(std::move(resources)));
    page.set("Contents", Object(contents));
    kids.push_back(Object(out.add(Object(std::move(page)))));
  }

  Dict tree;
  tree.set("Type", Object::name("Pages"));
  tree.set("Count", Object(static_cast<std::int64_t>(kids.size())));
  tree.set("Kids", Object(std::move(kids)));
  out.set(root, 0, Object(std::move(tree)));

  Dict catalog;
  catalog.set("Type", Object::name("Catalog"));
  catalog.set("Pages", Object(ObjRef{root, 0}));
  if (const auto old_root = document.root()) {
    const auto old = document.get(*old_root);
    if (const Dict* c = old->as_dict())
      if (const Object* oc = c->get("OCProperties")) catalog.set("OCProperties", *oc);
  }
  const ObjRef catalog_ref = out.add(Object(std::move(catalog)));
  out.trailer.set("Root", Object(catalog_ref));
  out.trailer.remove("Info");

  ahead.stop();
  quarn_cos::writer::WriteOptions options;
  options.id_seed = kIdSeed;
  options.object_streams = true;
  auto written = quarn_cos::writer::write_full(out, options);
  if (!written) return std::unexpected(PrintError::cos(written.error()));
  return std::move(*written);
}

}  // namespace quarn_print::imposition
