#include "quarn_a11y/autotag.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_model/page_tree.hpp"
#include "text_util.hpp"

namespace quarn_a11y::autotag {

using quarn_content::Op;
using quarn_content::OpCode;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

std::string AutoTagError::message() const {
  switch (kind_) {
    case Kind::AlreadyTagged:
      return "the document already has a structure tree; review its existing tags instead";
    case Kind::NoText:
      return "the document has no text objects to tag";
    case Kind::TooManyPages:
      return fmt::format("the document has too many pages to auto-tag in one edit (maximum {})", kMaxPages);
    case Kind::Page:
      return fmt::format("page {}: {}", page_, detail_);
    case Kind::NoCatalog:
      return "the PDF has no document catalog";
    case Kind::Cos:
      return detail_;
  }
  return {};
}

namespace {

// One page read and judged: its content and the text objects that show
// text, whose order gives their MCIDs. While the page is judged `objects`
// holds the (BT, ET) operator indices; once judged, the byte range from BT
// to past ET, so the operators need not be kept.
struct Plan {
  std::string bytes;
  std::vector<std::pair<std::size_t, std::size_t>> objects;
  ObjRef page;
};

enum class Allowed : std::uint8_t { Outside, Inside, Both, Neither };

Allowed allowed(OpCode code) {
  switch (code) {
    case OpCode::Tc: case OpCode::Tw: case OpCode::Tz: case OpCode::TL: case OpCode::Tf: case OpCode::Tr:
    case OpCode::Ts: case OpCode::Td: case OpCode::TD: case OpCode::Tm: case OpCode::T_star:
    case OpCode::Tj: case OpCode::TJ: case OpCode::quote: case OpCode::dquote:
      return Allowed::Inside;
    case OpCode::CS: case OpCode::cs: case OpCode::SC: case OpCode::sc: case OpCode::SCN: case OpCode::scn:
    case OpCode::G: case OpCode::g: case OpCode::RG: case OpCode::rg: case OpCode::K: case OpCode::k:
      return Allowed::Both;
    case OpCode::q: case OpCode::Q: case OpCode::cm: case OpCode::w: case OpCode::J: case OpCode::j:
    case OpCode::M: case OpCode::d: case OpCode::ri: case OpCode::i: case OpCode::gs:
      return Allowed::Outside;
    default:
      return Allowed::Neither;
  }
}

// Judges each operator as the walk meets it, and stops at the first refusal.
class TextOnly : public quarn_content::Device {
 public:
  explicit TextOnly(Plan& plan) : plan_(plan) {}

  void before(std::size_t index, const Op& op, const quarn_content::GraphicsState&) override {
    if (refusal) return;
    OpCode code = quarn_content::op_code(op.name);
    if (code == OpCode::BT && !inside_) {
      inside_ = true;
      shown_ = false;
      bt_ = index;
      return;
    }
    if (code == OpCode::ET) {
      if (!inside_) {
        refusal = "unmatched ET operator";
        return;
      }
      inside_ = false;
      if (!shown_) return;
      if (plan_.objects.size() >= kMaxTextObjects) {
        refusal = fmt::format("too many text objects (maximum {})", kMaxTextObjects);
        return;
      }
      plan_.objects.emplace_back(bt_, index);
      return;
    }
    Allowed a = allowed(code);
    bool ok = a == Allowed::Both || (inside_ ? a == Allowed::Inside : a == Allowed::Outside);
    if (!ok) {
      refusal = "unsupported or painted operator " + detail::utf8_lossy(op.name);
      return;
    }
    if (code == OpCode::Tj || code == OpCode::TJ || code == OpCode::quote || code == OpCode::dquote) shown_ = true;
  }
  bool done() const override { return refusal.has_value(); }

  bool inside() const { return inside_; }
  std::optional<std::string> refusal;

 private:
  Plan& plan_;
  bool inside_ = false;
  bool shown_ = false;
  std::size_t bt_ = 0;
};

// The page's content read strictly: every stream, each followed by a space,
// within 16 MiB.
std::expected<std::string, std::string> page_bytes(const Document& doc, const Dict& page) {
  std::string out;
  const Object* contents = page.get("Contents");
  if (!contents) return out;
  std::vector<Object> items;
  ObjectPtr resolved = doc.resolve(*contents);
  if (const auto* array = resolved->as_array()) {
    items = *array;
  } else if (resolved->is_stream()) {
    items.push_back(*contents);
  } else {
    return std::unexpected("contents are not a stream or array of streams");
  }
  const std::string too_big = "decoded content exceeds 16 MiB";
  for (const auto& item : items) {
    ObjectPtr value = doc.resolve(item);
    const Stream* stream = value->as_stream();
    if (!stream) return std::unexpected("contents include a non-stream object");
    if (out.size() >= kMaxContentBytes - 1) return std::unexpected(too_big);
    std::size_t allowance = kMaxContentBytes - (out.size() + 1);
    if (stream->filters().empty()) {
      auto data = stream->data.span();
      if (data.size() > allowance) return std::unexpected(too_big);
      out.append(reinterpret_cast<const char*>(data.data()), data.size());
    } else {
      auto decoded = stream->decoded_strict_within_counted(allowance);
      if (!decoded) return std::unexpected("content cannot be decoded strictly: " + decoded.error().error.message());
      out.append(reinterpret_cast<const char*>(decoded->bytes.data()), decoded->bytes.size());
    }
    out.push_back(' ');
  }
  return out;
}

std::expected<Plan, std::string> read_page(const Document& doc, const quarn_model::Page& page) {
  const Dict& dict = page.dict;
  if (dict.contains("StructParents")) return std::unexpected("page already has a structure parent key");
  if (const Object* annots = dict.get("Annots")) {
    ObjectPtr value = doc.resolve(*annots);
    const auto* array = value->as_array();
    if (!array || !array->empty()) return std::unexpected("annotations need separate structure tags");
  }
  auto bytes = page_bytes(doc, dict);
  if (!bytes) return std::unexpected(bytes.error());
  auto span = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  auto parsed = quarn_content::parse_pieces_at_most(span, {}, kMaxOperators);
  if (!parsed || parsed->skipped > 0) return std::unexpected("content has malformed or too many operators");

  Plan plan;
  plan.page = page.id;
  plan.bytes = std::move(*bytes);
  TextOnly device(plan);
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(parsed->ops, device, quarn_content::Matrix{}, options);
  if (device.refusal) return std::unexpected(*device.refusal);
  if (device.inside()) return std::unexpected("unterminated BT text object");
  for (auto& [first, last] : plan.objects) {
    first = static_cast<std::size_t>(parsed->ops[first].start);
    last = static_cast<std::size_t>(parsed->ops[last].end);
  }
  return plan;
}

// The page's content with each text object that shows text wrapped in a
// paragraph mark: the original bytes around the marks are kept as they are.
std::string marked(const Plan& plan) {
  std::string out;
  out.reserve(plan.bytes.size() + plan.objects.size() * 32);
  std::size_t at = 0;
  for (std::size_t i = 0; i < plan.objects.size(); ++i) {
    const auto [begin, end] = plan.objects[i];
    out.append(plan.bytes, at, begin - at);
    Dict props;
    props.set("MCID", Object(static_cast<std::int64_t>(i)));
    auto mark = quarn_content::serialize_ops({Op::make("BDC", {Object::name("P"), Object(std::move(props))})});
    std::string_view text(reinterpret_cast<const char*>(mark.data()), mark.size());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    out.push_back(' ');
    out.append(text);
    out.push_back(' ');
    out.append(plan.bytes, begin, end - begin);
    out.append(" EMC ");
    at = end;
  }
  out.append(plan.bytes, at, std::string::npos);
  return out;
}

// The threads for `items` pieces of work of a page each.
std::size_t workers_for(std::size_t items) {
  const unsigned cpus = std::thread::hardware_concurrency();
  return std::min<std::size_t>({cpus > 1 ? cpus - 1 : 1, 8, items});
}

// fn(i) for every i below n: on `workers` threads, each taking the next
// index, or in order on this thread for one worker. fn must not throw.
template <typename F>
void for_each_index(std::size_t n, std::size_t workers, const F& fn) {
  if (workers <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) fn(i);
    });
}

// Documents of fewer pages are read on the calling thread.
constexpr std::size_t kParallelPages = 32;

// One page read and judged: its plan, its refusal, or what reading it threw.
using PageRead = std::variant<std::monostate, Plan, std::string, std::exception_ptr>;

// The first `count` pages read and judged, on a few threads for a long
// document. A page after one already refused is not read: only the first
// refusal in page order is told, as when the pages are read one by one.
std::vector<PageRead> read_pages(const Document& doc, const std::vector<quarn_model::Page>& pages,
                                 std::size_t count) {
  std::vector<PageRead> out(count);
  std::atomic<std::size_t> refused{count};
  auto refuse = [&](std::size_t i) {
    std::size_t seen = refused.load();
    while (i < seen && !refused.compare_exchange_weak(seen, i)) {
    }
  };
  const std::size_t workers = count < kParallelPages ? 1 : workers_for(count);
  for_each_index(count, workers, [&](std::size_t i) {
    if (i > refused.load()) return;
    try {
      auto plan = read_page(doc, pages[i]);
      if (plan) {
        out[i] = std::move(*plan);
      } else {
        out[i] = std::move(plan.error());
        refuse(i);
      }
    } catch (...) {
      out[i] = std::current_exception();
      refuse(i);
    }
  });
  return out;
}

// What tagging writes for one page with text: its marked content,
// compressed, and one paragraph element per text object, in MCID order.
struct Marked {
  Stream content;
  std::vector<Object> paragraphs;
};

// The marked content and paragraphs of every page that has text to tag,
// made on a few threads when there is enough of it: compression is most of
// the work of a long document, and each page's is its own.
std::vector<Marked> marked_pages(const std::vector<Plan>& plans, ObjRef document_element) {
  std::vector<Marked> out(plans.size());
  auto make = [&](std::size_t i) {
    const Plan& plan = plans[i];
    if (plan.objects.empty()) return;
    auto text = marked(plan);
    out[i].content = Stream::flate(Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Every paragraph of the page differs only in its MCID.
    Dict paragraph;
    paragraph.set("Type", Object::name("StructElem"));
    paragraph.set("S", Object::name("P"));
    paragraph.set("P", Object(document_element));
    paragraph.set("Pg", Object(plan.page));
    paragraph.set("K", Object(std::int64_t{0}));
    out[i].paragraphs.reserve(plan.objects.size());
    for (std::size_t k = 0; k < plan.objects.size(); ++k) {
      Dict p = paragraph;
      p.set("K", Object(static_cast<std::int64_t>(k)));
      out[i].paragraphs.emplace_back(std::move(p));
    }
  };
  std::size_t total = 0;
  for (const auto& plan : plans) total += plan.bytes.size();
  for_each_index(plans.size(), total < (std::size_t{1} << 18) ? 1 : workers_for(plans.size()), make);
  return out;
}

}  // namespace

std::expected<std::pair<std::size_t, std::size_t>, AutoTagError> autotag_text(Document& doc) {
  using K = AutoTagError::Kind;
  const Object* root = doc.trailer.get("Root");
  if (!root || !root->is_ref()) return std::unexpected(AutoTagError::of(K::NoCatalog));
  {
    ObjectPtr catalog = doc.get(*root->as_ref());
    const Dict* cat = catalog->dict_or_stream_dict();
    if (!cat) return std::unexpected(AutoTagError::of(K::NoCatalog));
    if (cat->contains("StructTreeRoot")) return std::unexpected(AutoTagError::of(K::AlreadyTagged));
    if (cat->contains("AcroForm"))
      return std::unexpected(
          AutoTagError::page(1, "form fields need their own tags; this text-only action cannot tag them"));
  }
  auto pages = quarn_model::pages(doc);
  if (pages.size() > kMaxPages) return std::unexpected(AutoTagError::of(K::TooManyPages));
  if (pages.empty()) return std::unexpected(AutoTagError::of(K::NoText));

  // One page object in two places would get two keys for one page: the
  // pages before its second place are read, and it is refused there.
  std::unordered_set<ObjRef> seen;
  std::size_t listed = pages.size();
  for (std::size_t i = 0; i < pages.size() && listed == pages.size(); ++i)
    if (!seen.insert(pages[i].id).second) listed = i;
  auto read = read_pages(doc, pages, listed);
  std::vector<Plan> plans;
  plans.reserve(listed);
  std::size_t total = 0;
  for (std::size_t i = 0; i < listed; ++i) {
    if (auto* thrown = std::get_if<std::exception_ptr>(&read[i])) std::rethrow_exception(*thrown);
    if (auto* refusal = std::get_if<std::string>(&read[i])) return std::unexpected(AutoTagError::page(i + 1, *refusal));
    auto& plan = std::get<Plan>(read[i]);
    total += plan.objects.size();
    plans.push_back(std::move(plan));
  }
  if (listed < pages.size())
    return std::unexpected(AutoTagError::page(listed + 1, "the page is listed more than once in the page tree"));
  if (total == 0) return std::unexpected(AutoTagError::of(K::NoText));

  Document copy = doc;
  const Object* copy_root = copy.trailer.get("Root");
  if (!copy_root || !copy_root->is_ref()) return std::unexpected(AutoTagError::of(K::NoCatalog));
  ObjRef catalog_ref = *copy_root->as_ref();
  ObjRef tree_root = copy.add(Object());
  ObjRef document_element = copy.add(Object());

  auto written = marked_pages(plans, document_element);
  Array nums;
  Array all;
  all.reserve(total);
  std::int64_t key = 0;
  for (std::size_t index = 0; index < plans.size(); ++index) {
    const Plan& plan = plans[index];
    if (plan.objects.empty()) continue;
    Array paragraphs;
    paragraphs.reserve(plan.objects.size());
    for (auto& p : written[index].paragraphs) {
      ObjRef ref = copy.add(std::move(p));
      paragraphs.push_back(Object(ref));
      all.push_back(Object(ref));
    }
    ObjRef content = copy.add(Object(std::move(written[index].content)));
    ObjectPtr page_object = copy.get(plan.page);
    const Dict* pd = page_object->dict_or_stream_dict();
    if (!pd) return std::unexpected(AutoTagError::cos(quarn_cos::CosError::not_dictionary(plan.page)));
    auto r = copy.update_dict(plan.page.num, plan.page.generation, [&](Dict& d) {
      d.set("Contents", Object(content));
      d.set("StructParents", Object(key));
    });
    if (!r) return std::unexpected(AutoTagError::cos(r.error()));
    nums.push_back(Object(key));
    nums.push_back(Object(std::move(paragraphs)));
    ++key;
  }

  Dict tree;
  tree.set("Nums", Object(std::move(nums)));
  ObjRef parent_tree = copy.add(Object(std::move(tree)));
  Dict element;
  element.set("Type", Object::name("StructElem"));
  element.set("S", Object::name("Document"));
  element.set("P", Object(tree_root));
  element.set("K", Object(std::move(all)));
  copy.set(document_element.num, 0, Object(std::move(element)));
  Dict root_dict;
  root_dict.set("Type", Object::name("StructTreeRoot"));
  root_dict.set("K", Object(document_element));
  root_dict.set("ParentTree", Object(parent_tree));
  root_dict.set("ParentTreeNextKey", Object(key));
  copy.set(tree_root.num, 0, Object(std::move(root_dict)));

  Dict mark_info;
  {
    ObjectPtr catalog = copy.get(catalog_ref);
    if (const Dict* cat = catalog->dict_or_stream_dict())
      if (const Object* m = cat->get("MarkInfo")) {
        ObjectPtr v = copy.resolve(*m);
        if (const Dict* d = v->dict_or_stream_dict()) mark_info = *d;
      }
  }
  mark_info.set("Marked", Object(true));
  auto r = copy.update_dict(catalog_ref.num, catalog_ref.generation, [&](Dict& d) {
    d.set("StructTreeRoot", Object(tree_root));
    d.set("MarkInfo", Object(std::move(mark_info)));
  });
  if (!r) return std::unexpected(AutoTagError::cos(r.error()));
  doc = std::move(copy);
  return std::pair{static_cast<std::size_t>(key), total};
}

}  // namespace quarn_a11y::autotag
