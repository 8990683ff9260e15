#include "quarn_a11y/autotag.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_set>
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

// The compressed marked content of every page that has text to tag, made
// on a few threads when there is enough of it: compression is most of the
// work of a long document, and each page's is its own.
std::vector<Stream> marked_streams(const std::vector<Plan>& plans) {
  std::vector<Stream> out(plans.size());
  auto make = [&](std::size_t i) {
    if (plans[i].objects.empty()) return;
    auto text = marked(plans[i]);
    out[i] = Stream::flate(Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  std::size_t total = 0;
  for (const auto& plan : plans) total += plan.bytes.size();
  const unsigned cpus = std::thread::hardware_concurrency();
  const std::size_t workers = std::min<std::size_t>({cpus > 1 ? cpus - 1 : 1, 8, plans.size()});
  if (workers <= 1 || total < (std::size_t{1} << 18)) {
    for (std::size_t i = 0; i < plans.size(); ++i) make(i);
    return out;
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (std::size_t i = next.fetch_add(1); i < plans.size(); i = next.fetch_add(1)) make(i);
    });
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

  std::vector<Plan> plans;
  plans.reserve(pages.size());
  std::unordered_set<ObjRef> seen;
  std::size_t total = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // One page object in two places would get two keys for one page.
    if (!seen.insert(pages[i].id).second)
      return std::unexpected(AutoTagError::page(i + 1, "the page is listed more than once in the page tree"));
    auto plan = read_page(doc, pages[i]);
    if (!plan) return std::unexpected(AutoTagError::page(i + 1, plan.error()));
    total += plan->objects.size();
    plans.push_back(std::move(*plan));
  }
  if (total == 0) return std::unexpected(AutoTagError::of(K::NoText));

  Document copy = doc;
  const Object* copy_root = copy.trailer.get("Root");
  if (!copy_root || !copy_root->is_ref()) return std::unexpected(AutoTagError::of(K::NoCatalog));
  ObjRef catalog_ref = *copy_root->as_ref();
  ObjRef tree_root = copy.add(Object());
  ObjRef document_element = copy.add(Object());

  auto streams = marked_streams(plans);
  Array nums;
  Array all;
  std::int64_t key = 0;
  for (std::size_t index = 0; index < plans.size(); ++index) {
    const Plan& plan = plans[index];
    if (plan.objects.empty()) continue;
    Array paragraphs;
    paragraphs.reserve(plan.objects.size());
    // Every paragraph of the page differs only in its MCID.
    Dict paragraph;
    paragraph.set("Type", Object::name("StructElem"));
    paragraph.set("S", Object::name("P"));
    paragraph.set("P", Object(document_element));
    paragraph.set("Pg", Object(plan.page));
    paragraph.set("K", Object(std::int64_t{0}));
    for (std::size_t i = 0; i < plan.objects.size(); ++i) {
      Dict p = paragraph;
      p.set("K", Object(static_cast<std::int64_t>(i)));
      ObjRef ref = copy.add(Object(std::move(p)));
      paragraphs.push_back(Object(ref));
      all.push_back(Object(ref));
    }
    ObjRef content = copy.add(Object(std::move(streams[index])));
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
