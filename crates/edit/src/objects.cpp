/*
 * Lists what can be selected together on a page: added items first, then text paragraphs, then
 * images and forms, each with a rectangle and an index into the list it came from. checked_streams
 * decodes the page content within fixed limits on size, operators and save depth, and geometry_of
 * joins those streams, walks them with PlacementReader and reads where each added item stands.
 * objects_of combines that geometry with the text and image readers and uses the stream references
 * to keep an item's own text or image from being listed twice. The first error ends the work and
 * no partial list is returned.
 */
#include "quarn_edit/objects.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "objects_added.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/added.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::objects {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::Rect;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

constexpr std::size_t kMaxStreams = 10000;
constexpr std::uint64_t kPageTotal = 134217728;   // 128 MiB of decoded content per page
constexpr std::uint64_t kStreamLimit = 67108864;  // 64 MiB per stream
constexpr std::uint64_t kMaxOperators = 100000;
constexpr std::size_t kMaxDepth = 1024;
constexpr std::size_t kMaxObjects = 10000;
constexpr double kMaxMatrixValue = 1e12;
constexpr double kMaxRectValue = 1e9;

EditError message(const char* text) {
  return EditError(text);
}
EditError too_deep() {
  return message("the page graphics state is nested too deeply");
}
EditError unsupported_placement() {
  return message("an added item has an unsupported placement");
}
EditError invalid_geometry() {
  return message("an added item has invalid geometry");
}
EditError no_placement() {
  return message("an added item has no placement");
}
EditError too_many_objects() {
  return message("this page has too many objects to select together");
}

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

bool within(const Matrix& m, double limit) {
  // NaN compares false against the limit, so finiteness is tested on its own.
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
  return true;
}

bool sound_rect(const Rect& r, double limit) {
  for (double v : r)
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
  return r[0] < r[2] && r[1] < r[3];
}

// Items without a stream leave no entry, so PlacementReader cannot find a placement for them.
std::set<ObjRef> stream_refs(const std::vector<AddedItem>& items) {
  std::set<ObjRef> refs;
  for (const auto& item : items)
    if (item.stream) refs.insert(*item.stream);
  return refs;
}

// The parameters, origin and rectangle of one item; the placement cm has
// been checked already.
std::expected<AddedGeometry, EditError> read_item(const quarn_cos::document::Document& document, ObjRef ref,
                                                  const Matrix& placement, const Matrix& base_ctm) {
  const auto dict = quarn_cos::held::dict_of(document.get(ref));
  const auto parameters =
      dict ? quarn_cos::held::dict_entry(document, *dict, "TQAdded") : quarn_cos::held::HeldDict();
  if (!parameters) return std::unexpected(message("an added item has no parameters"));
  AddedGeometry g;
  g.parameters = *parameters;
  g.placement = placement;
  g.base_ctm = base_ctm;
  // Without a MoveOrigin entry the item's origin is its placement; when the entry cannot be read
  // as a matrix, the item is refused rather than put back to the placement.
  g.origin = placement;
  if (const Object* origin = parameters->get("MoveOrigin")) {
    auto resolved = document.resolve(*origin);
    auto array = resolved->as_array();
    auto m = array ? Matrix::from_operands(*array) : std::nullopt;
    if (!m) return std::unexpected(invalid_geometry());
    g.origin = *m;
  }
  const Object* rect = parameters->get("Rect");
  auto resolved_rect = rect ? document.resolve(*rect) : nullptr;
  auto array = resolved_rect ? resolved_rect->as_array() : nullptr;
  if (!array) return std::unexpected(message("an added item has no rectangle"));
  // The kinds are checked before the loop below, which reads each as_f64 result without a test.
  if (array->size() != 4 || !std::all_of(array->begin(), array->end(), is_number))
    return std::unexpected(invalid_geometry());
  for (std::size_t i = 0; i < 4; ++i) g.rect[i] = *(*array)[i].as_f64();
  // Everything is bounded before bbox uses it, so the bounds are worked out from finite input
  // only.
  if (!within(placement, kMaxMatrixValue) || !within(g.origin, kMaxMatrixValue) ||
      !within(base_ctm, kMaxMatrixValue) || !sound_rect(g.rect, kMaxRectValue))
    return std::unexpected(invalid_geometry());
  // Bounds follow the origin, not the placement: with an origin that moves by 100, 200 and an
  // identity base_ctm, a rectangle 0 0 50 20 becomes 100 200 150 220.
  g.bounds = g.origin.then(base_ctm).bbox(g.rect);
  return g;
}

// Only placement matters to these readers: nothing is looked up in the
// resources, and forms are not entered.
const Dict kNoResources;

quarn_content::Options placement_options() {
  quarn_content::Options options;
  // One above kMaxDepth, because both devices report too much nesting only once they see a depth
  // past that limit.
  options.max_saved = kMaxDepth + 1;
  return options;
}

// Notes when the save depth passes the limit of group selection.
struct DepthCheck : quarn_content::Device {
  bool too_deep = false;
  void after(std::size_t, const Op&, const quarn_content::GraphicsState& state) override {
    if (state.depth > kMaxDepth) too_deep = true;
  }
  // Forms stay closed, so saves inside them do not count towards the depth.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }
  bool done() const override { return too_deep; }
};

// Finds each added item's placement: its stream opens with q and then cm,
// and the CTM in force at that q is where the item's own space starts.
struct PlacementReader : quarn_content::Device {
  PlacementReader(const quarn_cos::document::Document& document, const ContentList& content,
                  const quarn_content::Pieces& pieces, const std::set<ObjRef>& refs)
      : document(document), content(content), pieces(pieces), refs(refs) {}

  void before(std::size_t i, const Op& op, const quarn_content::GraphicsState& state) override {
    if (error) return;
    // An operator belongs to the stream that holds its first byte. It is whole when its last byte,
    // at end - 1, lies there too; an operator split between two streams can neither open nor place
    // an item.
    std::size_t pos = pieces.piece_of(op.start);
    bool whole = op.end > op.start && pieces.piece_of(op.end - 1) == pos;
    auto ref = pos < content.size() ? content[pos].first.as_ref() : std::nullopt;
    if (!ref || !refs.count(*ref)) return;
    const auto code = quarn_content::op_code(op.name);
    auto open = opening.find(pos);
    if (open == opening.end()) {
      if (code != quarn_content::OpCode::q || !whole) return fail(unsupported_placement());
      // state.ctm is still the matrix from before the q. The operator index is kept so that the
      // very next operator can be recognised as the placement.
      opening.emplace(pos, std::pair(i, state.ctm));
    } else if (i == open->second.first + 1) {
      // A q that ends its stream does not lead here: the next operator belongs to another stream,
      // so found gets no entry for the item and geometry_of reports the shortage.
      if (code != quarn_content::OpCode::cm || !whole) return fail(unsupported_placement());
      auto n = op.nums(6);
      if (!n) return fail(invalid_geometry());
      Matrix placement{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
      auto g = read_item(document, *ref, placement, open->second.second);
      if (!g) return fail(g.error());
      g->stream_index = pos;
      g->placement_op = i;
      found[pos] = std::move(*g);
    }
  }
  void after(std::size_t, const Op&, const quarn_content::GraphicsState& state) override {
    if (state.depth > kMaxDepth) fail(too_deep());
  }
  bool enter_form(const quarn_content::FormDraw&) override { return false; }
  bool done() const override { return error.has_value(); }

  // Keeps the first error, since before and after can both run into one.
  void fail(EditError e) {
    if (!error) error = std::move(e);
  }

  // These are references to the caller's objects, which must outlive the reader.
  const quarn_cos::document::Document& document;
  const ContentList& content;
  const quarn_content::Pieces& pieces;
  const std::set<ObjRef>& refs;
  // Keyed by stream position: the index of the stream's first operator and the matrix in force
  // there.
  std::map<std::size_t, std::pair<std::size_t, Matrix>> opening;
  // An ordered map, so geometry_of gets the items in the order their streams are drawn.
  std::map<std::size_t, AddedGeometry> found;
  std::optional<EditError> error;
};

}  // namespace

std::expected<ContentList, EditError> checked_streams(const quarn_cos::document::Document& document,
                                                      std::size_t page) {
  auto found = text::lines::page_dict(document, page);
  if (!found) return std::unexpected(found.error());
  ContentList out;
  const Object* contents = found->dict.get("Contents");
  // A page without Contents is accepted and gives an empty list.
  if (!contents) return out;
  std::vector<Object> entries;
  auto resolved = document.resolve(*contents);
  if (auto array = resolved->as_array()) {
    if (array->size() > kMaxStreams)
      return std::unexpected(message("this page has too many content streams to select objects together"));
    // The unresolved entries are kept, because later steps recognise an added item by comparing
    // the reference of its stream.
    entries = *array;
  } else {
    entries.push_back(*contents);
  }
  std::uint64_t remaining = kPageTotal;
  std::uint64_t operators = 0;
  // The save depth runs on from one stream to the next, as the streams are
  // drawn as one content.
  DepthCheck depth;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Interpreter interpreter(document, depth, budget, placement_options());
  quarn_content::Carry carry;
  for (auto& entry : entries) {
    auto object = document.resolve(entry);
    auto stream = object->as_stream();
    if (!stream) return std::unexpected(message("a page content stream is missing"));
    // Each stream may use what is left of the page total, up to its own limit: after 100 MiB, the
    // next one gets 28 MiB, not 64.
    auto data = stream->decoded_within(std::min(remaining, kStreamLimit));
    if (!data) return std::unexpected(message("the page content cannot be decoded within its size limit"));
    if (data->size() > remaining)
      return std::unexpected(message("the page content is too large for group selection"));
    auto parsed = quarn_content::parse(*data);
    operators = std::min<std::uint64_t>(operators + parsed.ops.size(), UINT64_MAX);
    // The count is checked before this stream's operators are run, so the interpreter is not
    // handed more than the limit.
    if (operators > kMaxOperators)
      return std::unexpected(message("this page has too many content operations for group selection"));
    interpreter.run(parsed.ops, kNoResources, carry);
    if (depth.too_deep) return std::unexpected(too_deep());
    remaining -= data->size();
    out.emplace_back(std::move(entry), std::string(data->begin(), data->end()));
  }
  return out;
}

std::vector<AddedItem> added_items(const quarn_cos::document::Document& document, std::size_t page) {
  std::vector<AddedItem> items;
  for (const auto& item : added::store::scan_markers(document).items) {
    if (item.page != page) continue;
    const auto* text = std::get_if<added::types::AddedText>(&item.content);
    // Content other than AddedText gets no text, and objects_of lists it as an image.
    items.push_back(AddedItem{item.stream, text != nullptr, text ? std::optional(text->text) : std::nullopt});
  }
  return items;
}

std::expected<std::pair<quarn_content::Pieces, std::vector<AddedGeometry>>, EditError> geometry_of(
    const quarn_cos::document::Document& document, std::size_t page, const std::vector<AddedItem>& items) {
  std::pair<quarn_content::Pieces, std::vector<AddedGeometry>> out;
  // With nothing to place, the page is not decoded at all and both halves of the pair stay empty.
  if (items.empty()) return out;
  auto content = checked_streams(document, page);
  if (!content) return std::unexpected(content.error());
  std::vector<std::string> bytes;
  bytes.reserve(content->size());
  for (const auto& [entry, data] : *content) bytes.push_back(data);
  out.first = quarn_content::Pieces::join(bytes);
  auto parsed = out.first.parse();
  auto refs = stream_refs(items);

  PlacementReader reader(document, *content, out.first, refs);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Interpreter interpreter(document, reader, budget, placement_options());
  interpreter.run(parsed.ops, kNoResources, Matrix{});
  if (reader.error) return std::unexpected(*reader.error);
  auto& found = reader.found;
  for (auto& [pos, g] : found) out.second.push_back(std::move(g));
  // Catches an item whose stream is not in the page content or ends after its q.
  if (out.second.size() != items.size()) return std::unexpected(no_placement());
  return out;
}

std::expected<std::pair<quarn_content::Pieces, std::vector<AddedGeometry>>, EditError> added_geometry(
    const quarn_cos::document::Document& document, std::size_t page) {
  return geometry_of(document, page, added_items(document, page));
}

std::expected<std::vector<EditableObject>, EditError> objects_of(
    const quarn_cos::document::Document& document, std::size_t page, const std::vector<AddedItem>& items) {
  // Read here even when there are no items, so the page limits hold for text and images too.
  auto content = checked_streams(document, page);
  if (!content) return std::unexpected(content.error());
  if (items.size() > kMaxObjects) return std::unexpected(too_many_objects());
  auto geometry = geometry_of(document, page, items);
  if (!geometry) return std::unexpected(geometry.error());

  std::vector<EditableObject> out;
  // Item i takes geometry i, and geometry comes in stream order, so items must be listed in that
  // order as well.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i >= geometry->second.size()) return std::unexpected(no_placement());
    EditableObject object{ObjectKind::Added, i, items[i].is_text ? "text" : "image",
                          geometry->second[i].bounds, std::nullopt};
    if (items[i].is_text) object.text = items[i].text.value_or(std::string());
    out.push_back(std::move(object));
  }

  auto refs = stream_refs(items);
  auto added_stream = [&](std::size_t stream) {
    if (stream >= content->size()) return false;
    auto ref = (*content)[stream].first.as_ref();
    return ref && refs.count(*ref) > 0;
  };

  // Paragraph indices are positions in the reader's own list, which is
  // what the paragraph mover resolves.
  auto blocks = text::blocks::text_blocks(document, page);
  if (!blocks) return std::unexpected(blocks.error());
  // Which stream each line came from matters only when the page has items
  // whose own text must not be listed again as paragraphs.
  std::vector<text::TextLine> lines;
  if (!refs.empty()) {
    auto read = text::lines::text_lines(document, page);
    if (!read) return std::unexpected(read.error());
    lines = std::move(*read);
  }
  for (std::size_t i = 0; i < blocks->size(); ++i) {
    const auto& block = (*blocks)[i];
    // One line from an added item is enough to leave out the whole paragraph. Without items, lines
    // is empty, the bounds test fails and no paragraph is dropped.
    bool in_item = std::any_of(block.lines.begin(), block.lines.end(), [&](std::size_t line) {
      return line < lines.size() && added_stream(lines[line].unit);
    });
    if (in_item) continue;
    // i stays the position in blocks, with gaps where paragraphs were left out; it is not the
    // position in out.
    out.push_back(EditableObject{ObjectKind::Text, i, "text", block.rect, block.text});
    // Tested after adding, so exactly kMaxObjects entries still pass.
    if (out.size() > kMaxObjects) return std::unexpected(too_many_objects());
  }

  auto images = images::page_images(document, page);
  if (!images) return std::unexpected(images.error());
  for (std::size_t i = 0; i < images->size(); ++i) {
    const auto& image = (*images)[i];
    // visible is optional and is read below as the rectangle, so it has to be tested first.
    if (!image.visible || added_stream(image.stream)) continue;
    out.push_back(
        EditableObject{ObjectKind::Image, i, image.is_form ? "form" : "image", *image.visible, std::nullopt});
    if (out.size() > kMaxObjects) return std::unexpected(too_many_objects());
  }

  // Text drawn at a horizontal scale of 0 has no width yet still moves
  // up and down (the mover refuses only the sideways part), so a paragraph
  // may be listed flat; its values must still be sound.
  for (const auto& object : out) {
    // A paragraph from 72 to 72 across and 700 to 712 up passes as flat text, while an image of
    // that shape fails. One bad rectangle fails the whole list instead of being left out.
    const Rect& r = object.rect;
    const bool flat_text = object.kind == ObjectKind::Text &&
                           std::all_of(r.begin(), r.end(),
                                       [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxRectValue; }) &&
                           r[0] <= r[2] && r[1] <= r[3];
    if (!flat_text && !sound_rect(r, kMaxRectValue))
      return std::unexpected(message("an object has invalid geometry"));
  }
  return out;
}

std::expected<std::vector<EditableObject>, EditError> editable_objects(
    const quarn_cos::document::Document& document, std::size_t page) {
  return objects_of(document, page, added_items(document, page));
}

}  // namespace quarn_edit::objects
