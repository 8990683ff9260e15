#include "inspect/page_boxes.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_render::inspect::detail {

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// The entries the interpreter reads of a page and of each node above it.
constexpr std::string_view kKeys[] = {"Type", "Kids", "MediaBox", "CropBox", "Rotate", "UserUnit", "Parent"};
// Ancestors looked through for an inherited entry; a deeper chain is left
// to the interpreter, which bounds its own.
constexpr std::size_t kMostParents = 32;
// Pages a thread reads at a time; the threads; the batches after which the
// mapped file gives back its pages, as the view's own passes do.
constexpr std::size_t kBatch = 512;
constexpr std::size_t kThreads = 4;
constexpr std::size_t kLetGo = 8;
// Every integer up to this is a float.
constexpr double kExact = 16777216.0;

// Thrown where the object layer cannot tell what the interpreter reads.
struct Unsure {};

// The float the interpreter's lexer makes of the number the object layer
// read as `d`, a double correctly rounded from the written decimal: the
// interpreter's own conversion of that decimal, which the double's
// shortest form gives back whenever the file wrote at most 15 significant
// digits. None past that, or for a magnitude past every exact integer of a
// float, where the lexer's handling of long numbers may differ.
std::optional<float> narrowed(double d) {
  if (!(std::fabs(d) <= kExact)) return std::nullopt;
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text - 1, d, std::chars_format::fixed);
  if (written.ec != std::errc()) return std::nullopt;
  *written.ptr = 0;
  std::size_t significant = 0;
  bool leading = true;
  for (const char* p = text; p < written.ptr; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (leading && *p == '0') continue;
    leading = false;
    ++significant;
  }
  if (significant > 15) return std::nullopt;
  return mupdf::real_as_read(text);
}

// A number as the interpreter's pdf_to_real gives it; none for what is no
// number there.
std::optional<float> real(const Object& o) {
  switch (o.kind()) {
    case Object::Kind::Integer: {
      const std::int64_t i = *o.as_int();
      if (i > static_cast<std::int64_t>(kExact) || i < -static_cast<std::int64_t>(kExact)) throw Unsure{};
      return static_cast<float>(i);
    }
    case Object::Kind::Real:
      if (auto f = narrowed(*o.as_f64())) return f;
      throw Unsure{};
    case Object::Kind::Reference:
    case Object::Kind::Null: throw Unsure{};
    default: return std::nullopt;
  }
}

// Whether every number written in `text` (one value's bytes) is a plain
// decimal, which the interpreter's lexer reads as the object layer does:
// an optional '-', digits and at most one point. Anything else there (an
// exponent, a '+', a doubled sign, a string or a dictionary) the two may
// read apart.
bool plainly_written(std::string_view text) {
  std::size_t i = 0;
  const auto regular = [&](char c) {
    return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == '[' || c == ']' ||
             c == '<' || c == '>' || c == '(' || c == ')' || c == '{' || c == '}' || c == '/' || c == '%');
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[' || c == ']' || !regular(c)) {
      if (c == '<' || c == '>' || c == '(' || c == ')' || c == '{' || c == '}' || c == '%') return false;
      if (c == '/') {
        ++i;
        while (i < text.size() && regular(text[i])) ++i;
        continue;
      }
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && regular(text[j])) ++j;
    const std::string_view token = text.substr(i, j - i);
    i = j;
    const char first = token.front();
    if (!(first == '-' || first == '.' || (first >= '0' && first <= '9'))) continue;  // R, null, true...
    std::size_t k = first == '-' ? 1 : 0, digits = 0, points = 0;
    for (; k < token.size(); ++k) {
      if (token[k] >= '0' && token[k] <= '9') ++digits;
      else if (token[k] == '.' && ++points == 1) continue;
      else return false;
    }
    if (digits == 0) return false;
  }
  return true;
}

// The entries kKeys of object `ref` read from its bytes, each value
// plainly written; none otherwise.
std::optional<Dict> glance(const quarn_cos::document::Document& doc, ObjRef ref) {
  auto glanced = quarn_cos::document::object_peek::glance_entries(doc, ref, kKeys);
  if (!glanced) return std::nullopt;
  for (const auto& [key, text] : glanced->written)
    if (!plainly_written(text)) return std::nullopt;
  return std::move(glanced->entries);
}

class Reader {
 public:
  explicit Reader(const quarn_cos::document::Document& doc) : doc_(doc) {}

  mupdf::PageGeometry page(ObjRef ref) {
    mupdf::PageGeometry g;
    const Dict& page = node(ref, glanced_page_);
    // The interpreter's test of a page, as its page check makes it.
    const Object* type = page.get("Type");
    const auto type_name = type ? type->as_name() : std::nullopt;
    if (type && (type->is_ref() || type->is_null())) throw Unsure{};
    if (type_name == "Pages") throw Unsure{};
    if (page.get("Kids") && type_name != "Page") throw Unsure{};
    if (!box(inherited(ref, page, "MediaBox"), g.media)) g.media = {0, 0, 612, 792};
    if (!box(inherited(ref, page, "CropBox"), g.crop)) g.crop = g.media;
    float unit = 1;
    if (const Object* uu = page.get("UserUnit"))
      if (auto v = real(*uu)) unit = *v;
    g.user_unit = unit > 0 && std::isfinite(unit) ? unit : 1.0f;
    int rotate = 0;
    if (const Object* r = inherited(ref, page, "Rotate")) {
      if (r->kind() == Object::Kind::Integer) {
        const std::int64_t i = *r->as_int();
        if (i > std::numeric_limits<int>::max() || i < std::numeric_limits<int>::min()) throw Unsure{};
        rotate = static_cast<int>(i);
      } else if (r->kind() == Object::Kind::Real || r->is_ref() || r->is_null()) {
        throw Unsure{};
      }
    }
    rotate = ((rotate % 360) + 360) % 360;
    g.quarter_turns = (rotate / 90) % 4;
    return g;
  }

 private:
  // The entries of object `ref` the interpreter reads, from its own bytes:
  // it must be a dictionary whose entries the glance can read.
  const Dict& node(ObjRef ref, std::optional<Dict>& glanced) {
    glanced = glance(doc_, ref);
    if (!glanced) throw Unsure{};
    return *glanced;
  }

  // The value of `key` as the interpreter's inheritable reading finds it:
  // on the page, else on the nearest node up its /Parent chain that holds
  // the key. Null when no node does.
  const Object* inherited(ObjRef ref, const Dict& page, std::string_view key) {
    const Dict* at = &page;
    chain_.assign(1, ref.num);
    while (true) {
      if (const Object* v = at->get(key)) {
        if (v->is_null()) throw Unsure{};
        return v;
      }
      const Object* parent = at->get("Parent");
      if (!parent) return nullptr;
      const auto up = parent->as_ref();
      // A chain that comes back to a node fails the page in the
      // interpreter, which calls it a cycle.
      if (!up || chain_.size() > kMostParents || std::find(chain_.begin(), chain_.end(), up->num) != chain_.end())
        throw Unsure{};
      chain_.push_back(up->num);
      at = &parent_node(*up);
    }
  }

  const Dict& parent_node(ObjRef ref) {
    auto it = parents_.find(ref.num);
    if (it == parents_.end()) {
      std::optional<Dict> glanced;
      Parent p;
      p.generation = ref.generation;
      p.dict = node(ref, glanced);
      it = parents_.emplace(ref.num, std::move(p)).first;
    }
    if (it->second.generation != ref.generation) throw Unsure{};
    return it->second.dict;
  }

  // A box as the interpreter reads one: the array's numbers (other
  // elements skipped), exactly four of them; false when it gives none.
  bool box(const Object* value, std::array<double, 4>& out) {
    if (!value) return false;
    quarn_cos::object::ObjectPtr held;
    const Object* o = value;
    if (o->is_ref()) {
      // An array of its own, read whole: only integers read alike there
      // whatever their spelling.
      held = doc_.get(*o->as_ref());
      if (!held || held->kind() != Object::Kind::Array) throw Unsure{};
      for (const auto& e : *held->as_array())
        if (e.kind() == Object::Kind::Real) throw Unsure{};
      o = held.get();
    }
    const Array* array = o->as_array();
    if (!array) return false;
    std::array<float, 4> v{};
    std::size_t found = 0;
    bool over = false;
    for (const auto& e : *array) {
      auto n = real(e);
      if (!n) continue;
      if (found == 4) over = true;
      else v[found++] = *n;
    }
    if (over || found != 4) return false;
    out = {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]), std::fmax(v[1], v[3])};
    return true;
  }

  struct Parent {
    std::uint16_t generation = 0;
    Dict dict;
  };

  const quarn_cos::document::Document& doc_;
  std::optional<Dict> glanced_page_;
  std::unordered_map<std::uint32_t, Parent> parents_;
  std::vector<std::uint32_t> chain_;
};

}  // namespace

std::optional<std::vector<mupdf::PageGeometry>> page_boxes(const quarn_cos::document::Document& doc,
                                                           std::span<const ObjRef> pages) {
  std::vector<mupdf::PageGeometry> out(pages.size());
  const std::size_t batches = (pages.size() + kBatch - 1) / kBatch;
  std::atomic<bool> unsure{false};
  std::atomic<std::size_t> done{0};
  const auto* source = doc.source.get();
  try {
    quarn_platform::thread::share_out(batches, batches > 1 ? kThreads : 1, "quarn-boxes", [&](std::size_t batch) {
      if (unsure.load(std::memory_order_relaxed)) return;
      Reader reader(doc);
      const std::size_t from = batch * kBatch, to = std::min(pages.size(), from + kBatch);
      try {
        for (std::size_t i = from; i < to; ++i) out[i] = reader.page(pages[i]);
      } catch (const Unsure&) {
        unsure.store(true, std::memory_order_relaxed);
      }
      if (done.fetch_add(1, std::memory_order_relaxed) % kLetGo == kLetGo - 1 && source != nullptr) source->let_go();
    });
  } catch (...) {
    return std::nullopt;
  }
  if (unsure.load()) return std::nullopt;
  // The object layer read every object it was asked for as written.
  if (!doc.values_left_out().empty()) return std::nullopt;
  return out;
}

}  // namespace quarn_render::inspect::detail
