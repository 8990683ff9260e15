/*
 * Adds tagged content streams to a page, above or below what is there, without letting the
 * graphics state left by the page's content distort them. To place on top, the content list is
 * read, isolation joins and walks its streams to see what is left open, and place_tagged then
 * wraps them in a save and a matching restore where needed. Streams are recognised later by the
 * mark in their dictionaries, and wrappers also by their exact bytes, so the text written here and
 * the text tested for must stay in step. check_on_top runs the same scan ahead of time and can
 * hand its result on, to spare a second walk.
 */
#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::place {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace {

constexpr std::size_t kMaxItems = 100000;
constexpr std::uint64_t kMaxDecoded = 134217728;  // 128 MiB
constexpr std::size_t kMaxOperators = 1000000;
constexpr std::size_t kMaxNesting = 10000;
// isolation compares a Wrap stream with these bytes exactly, so any change here stops wrappers
// already in documents from being paired.
constexpr std::string_view kOpener = "q %QUARN\n";
constexpr std::string_view kWrap = "Wrap";
constexpr std::string_view kTooDeep = "the page's marked content is nested too deeply to add anything on top of it";
constexpr std::string_view kSwallows =
    "the page's content ends inside a string or an inline image, so nothing added on top of it would show";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The page's content list as written, without adding anything: a direct
// stream stays a direct object.
std::vector<Object> read_list(const Document& document, const Object& value) {
  if (const Array* list = value.as_array()) return *list;
  if (value.is_ref()) {
    ObjectPtr target = document.resolve(value);
    if (const Array* list = target->as_array()) return *list;
  }
  return {value};
}

// Writes the content list back as the page's /Contents.
std::expected<void, EditError> write_list(Document& document, ObjRef page, std::vector<Object> list) {
  // The page is looked at before the update so that a page that is no dictionary gives a proper
  // error. The list is written as an array even when it has a single entry.
  ObjectPtr object = document.get(page);
  if (!object->dict_or_stream_dict()) {
    return std::unexpected(EditError::cos(quarn_cos::CosError::not_dictionary(page)));
  }
  Array array(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
  auto written = document.update_dict(page.num, page.generation,
                                      [&](Dict& d) { d.set("Contents", Object(std::move(array))); });
  if (!written) return std::unexpected(EditError::cos(written.error()));
  return {};
}

ObjRef add_raw(Document& document, std::string_view kind, std::string_view text) {
  return document.add(Object(Stream::from_raw(tagged(kind), quarn_cos::Buffer(text.begin(), text.end()))));
}

ObjRef add_unit(Document& document, std::string_view kind, std::string_view text) {
  return document.add(Object(Stream::flate(tagged(kind), bytes_of(text))));
}

// Walks the operators of the joined content through the interpreter and
// keeps the balance of marked content, text objects and paths, and where the
// page's content first leaves the default state. How many saves are open is
// the interpreter's depth; the piece each open save was made in is kept by
// that depth, so that a restore can be paired with the unit that opened it.
class Balance : public quarn_content::Device {
 public:
  Balance(const quarn_content::Pieces& joined, const std::vector<std::pair<bool, bool>>& edges,
          const std::vector<bool>& opener, const std::vector<bool>& closer)
      : joined_(joined), edges_(edges), opener_(opener), closer_(closer) {}

  // Forms are not entered, so the counts and piece numbers below concern only the page's own
  // operators.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  void before(std::size_t, const quarn_content::Op& op, const quarn_content::GraphicsState& state) override {
    using quarn_content::OpCode;
    const auto [first, last] = joined_.pieces_of(op);
    // An operator can begin in one piece and end in the next. If the previous one ended in piece 1
    // and this one also starts there, an opener put before piece 1 would cut the previous one in
    // two.
    const bool later = !seen_ || first > previous_end_;
    const bool outside = state.depth == 0;
    // insert_at moves forward as long as the content so far has left the default state alone. For
    // a first piece "q ... Q" and a second "0.5 g", it reaches 1 at the g, which then sets dirty
    // and fixes it there, so the opener goes in between and the first piece stays outside the
    // wrapper.
    if (outside && !too_deep && marked == 0 && !in_text && !path_open && !dirty && later &&
        !(first < edges_.size() && edges_[first].first)) {
      insert_at = first;
    }
    seen_ = true;
    previous_end_ = last;

    const OpCode code = quarn_content::op_code(op.name);
    if (code == OpCode::q) {
      if (!op.operands.empty() || state.depth >= kMaxNesting) {
        bad = true;
      } else {
        // The resize drops entries of saves that are already closed. A q met at depth 2 is thus
        // stored at index 2, where its Q, met at depth 3, finds it under depth - 1.
        opened_in_.resize(state.depth);
        opened_in_.push_back(first);
      }
      return;
    }
    if (code == OpCode::Q) {
      if (!op.operands.empty() || outside) {
        bad = true;
      } else if (state.depth <= opened_in_.size()) {
        const std::size_t from = opened_in_[state.depth - 1];
        // Only a restore that ends in a known closer and matches a save from a known opener makes
        // a pair; other saves in the page's content are balanced without being listed.
        if (from < opener_.size() && last < closer_.size() && opener_[from] && closer_[last])
          wrap_pairs.emplace_back(from, last);
      }
      return;
    }
    // Saves and restores have returned by now, so only other operators outside every save mark the
    // state as touched, whatever they do.
    if (outside) dirty = true;
    if (code == OpCode::BT) {
      if (in_text) bad = true;
      in_text = true;
    } else if (code == OpCode::ET) {
      if (!in_text) bad = true;
      in_text = false;
    } else if (quarn_content::is_path_construction(code) || quarn_content::is_clipping(code)) {
      // A clipping operator paints nothing, so the path stays open until a painting operator ends
      // it: in "re W n" the flag is set at re and cleared at n.
      path_open = true;
    } else if (quarn_content::is_path_painting(code)) {
      path_open = false;
    } else if (code == OpCode::BDC || code == OpCode::BMC) {
      // The tag name is counted back from the end of the operands: second from last for BDC, last
      // for BMC. Without a name there, the operator opens nothing in this count.
      const std::size_t need = code == OpCode::BDC ? 2 : 1;
      if (op.operands.size() >= need && op.operands[op.operands.size() - need].as_name()) {
        if (marked >= kMaxNesting)
          too_deep = true;
        else
          ++marked;
      }
    } else if (code == OpCode::EMC) {
      // An EMC with nothing open is passed over, so the count never drops below zero.
      if (marked > 0) --marked;
    }
  }

  void after(std::size_t, const quarn_content::Op&, const quarn_content::GraphicsState& state) override {
    open_saves = state.depth;
  }

  std::size_t open_saves = 0;  // at the end of the content
  std::size_t marked = 0;
  bool in_text = false, path_open = false, dirty = false, bad = false, too_deep = false;
  std::size_t insert_at = 0;
  std::vector<std::pair<std::size_t, std::size_t>> wrap_pairs;

 private:
  const quarn_content::Pieces& joined_;
  const std::vector<std::pair<bool, bool>>& edges_;
  const std::vector<bool>& opener_;
  const std::vector<bool>& closer_;
  // The piece each save open at a depth was made in, by depth.
  std::vector<std::size_t> opened_in_;
  bool seen_ = false;
  std::size_t previous_end_ = 0;
};

// The leading run of backdrop units: watermarks and backgrounds.
std::size_t leading_backdrops(const Document& document, const std::vector<Object>& list) {
  // The run ends at the first stream with another tag or none; a watermark further up the list is
  // not counted.
  std::size_t n = 0;
  while (n < list.size()) {
    auto tag = stream_tag(document, list[n]);
    if (tag != "Watermark" && tag != "Background") break;
    ++n;
  }
  return n;
}

}  // namespace

Dict tagged(std::string_view kind) {
  Dict dict;
  dict.set(std::string(quarn_cos::private_keys::kMark), Object::name(kind));
  return dict;
}

// Reads the content list for changing it. Unlike read_list this may add to the document, because a
// direct stream is turned into an object of its own. A page without a dictionary or without
// /Contents gives an empty list, not an error.
std::expected<std::vector<Object>, EditError> contents(Document& document, ObjRef page) {
  ObjectPtr object = document.get(page);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::vector<Object>{};
  const Object* value = dict->get("Contents");
  if (!value) return std::vector<Object>{};
  if (const Array* list = value->as_array()) return *list;
  if (value->is_ref()) {
    ObjectPtr target = document.resolve(*value);
    if (const Array* list = target->as_array()) return *list;
    return std::vector<Object>{*value};
  }
  // A stream written into the page dictionary: it becomes an object of its
  // own so that units can be put around it.
  return std::vector<Object>{Object(document.add(*value))};
}

std::optional<std::string> stream_tag(const Document& document, const Object& item) {
  ObjectPtr object = document.resolve(item);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  const Object* mark = dict->get(quarn_cos::private_keys::kMark);
  if (!mark) return std::nullopt;
  auto name = mark->as_name();
  if (!name) return std::nullopt;
  return quarn_platform::utf8::lossy(*name);
}

// Recognises the closers that place_tagged builds. For "\nEMC\nQ\nQ %QUARN\n" the first loop takes
// the EMC, one "\nQ" is stripped, and what remains equals the final restore.
bool is_wrap_close(std::string_view bytes) {
  std::size_t at = 0;
  bool emc = false;
  while (bytes.substr(at, 4) == "\nEMC") {
    at += 4;
    emc = true;
  }
  std::string_view rest = bytes.substr(at);
  // Any "\nQ" run, then the final restore. A run is taken two bytes at a
  // time whatever follows it, so "\nQ" then "Q %QUARN\n" closes too.
  while (true) {
    // This test must come before the stripping: the final restore also starts with "\nQ" and would
    // otherwise lose its first two bytes and never match.
    if (rest == "\nQ %QUARN\n") return true;
    // The form without a leading newline is accepted only when no EMC came before it.
    if (!emc && rest == "Q %QUARN\n") return true;
    if (!rest.starts_with("\nQ")) return false;
    rest.remove_prefix(2);
  }
}

namespace {

// Whether an operator written after the content still reads as one. The
// content from its last operator on is read again with a restore appended:
// a string, inline image or dictionary left open takes the restore in.
bool swallows_what_follows(const quarn_content::Pieces& joined, const quarn_content::Parsed& parsed) {
  // Only the last operator and what follows it are parsed again, which keeps the probe short. With
  // no operators at all the whole content is the tail.
  const std::uint64_t from = parsed.ops.empty() ? 0 : parsed.ops.back().start;
  std::string tail = joined.bytes.substr(std::min<std::uint64_t>(from, joined.bytes.size()));
  tail += "\nQ\n";
  const auto probe = quarn_content::parse({reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
  // The added Q must be the last operator and end just before the final newline. For the tail
  // "ET\nQ\n" of five bytes that is offset 4.
  return probe.ops.empty() || quarn_content::op_code(probe.ops.back().name) != quarn_content::OpCode::Q ||
         probe.ops.back().end != tail.size() - 1;
}

}  // namespace

// Decides whether the joined streams leave a state that units on top can be drawn in, and where a
// wrapper should open. Entries that are not streams, failed decoding and exceeded limits are all
// reported as Unbalanced, so place_tagged treats them with the wrapper and does not give up.
Isolation isolation(const Document& document, const std::vector<Object>& list) {
  if (list.size() > kMaxItems) return Unbalanced{};
  std::vector<std::string> pieces;
  std::vector<bool> opener(list.size(), false), closer(list.size(), false);
  std::uint64_t remaining = kMaxDecoded;
  for (std::size_t i = 0; i < list.size(); ++i) {
    ObjectPtr object = document.resolve(list[i]);
    const Stream* stream = object->as_stream();
    if (!stream) return Unbalanced{};
    auto data = stream->decoded_within(remaining);
    // One more byte than the data is charged per stream, and the size must be below what remains
    // so that the subtraction cannot wrap. With 10 left, 9 bytes bring it to 0 and 10 bytes are
    // refused.
    if (!data || data->size() >= remaining) return Unbalanced{};
    remaining -= data->size() + 1;
    std::string bytes(data->begin(), data->end());
    if (stream->dict.name(quarn_cos::private_keys::kMark) == kWrap) {
      opener[i] = bytes == kOpener;
      closer[i] = is_wrap_close(bytes);
    }
    pieces.push_back(std::move(bytes));
  }
  const auto joined = quarn_content::Pieces::join(pieces);
  const auto parsed = joined.parse();
  if (parsed.ops.size() > kMaxOperators) return Unbalanced{};
  if (swallows_what_follows(joined, parsed)) return Unbalanced{0, 0, true};
  const auto edges = joined.comment_edges(parsed);
  // A comment still open at the end would run into whatever is written next. It asks for a
  // wrapper, whose closer starts with a newline and so ends the comment.
  const bool open_comment_at_end = !edges.empty() && edges.back().second;
  if (parsed.ops.empty()) return Balanced{open_comment_at_end, 0, {}, 0};

  Balance balance(joined, edges, opener, closer);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  // One above the limit in Balance, so that the q that goes too deep is still judged there.
  options.max_saved = kMaxNesting + 1;
  {
    quarn_content::Interpreter interpreter(document, balance, budget, options);
    interpreter.run(std::span<const quarn_content::Op>(parsed.ops), Dict{});
  }
  if (balance.too_deep) return TooDeep{};
  if (balance.in_text || balance.path_open || balance.bad || balance.open_saves > 0) {
    // After a faulty operator the number of open saves means little, so it is given as 0 and no
    // extra restores are written for it.
    return Unbalanced{balance.bad ? 0 : balance.open_saves, balance.marked};
  }
  // Marked content left open forces the wrapper too, because its closer is where the missing EMC
  // operators are written.
  return Balanced{balance.dirty || open_comment_at_end || balance.marked > 0, balance.insert_at,
                  std::move(balance.wrap_pairs), balance.marked};
}

std::expected<ObjRef, EditError> place_tagged(Document& document, ObjRef page, std::string_view kind,
                                              std::string_view content, bool underneath, const Checked* checked) {
  auto read = contents(document, page);
  if (!read) return std::unexpected(read.error());
  std::vector<Object> list = std::move(*read);
  const std::size_t backdrops = leading_backdrops(document, list);

  bool wrap = false;
  std::size_t opener_at = 0;
  std::string closer;
  if (!underneath) {
    // An earlier scan counts only for exactly the same list. A direct stream has become a
    // reference in contents, so its list differs from the one read_list gave and the scan is run
    // again.
    const Isolation found = checked && checked->list == list ? checked->found : isolation(document, list);
    if (std::holds_alternative<TooDeep>(found)) return std::unexpected(EditError(std::string(kTooDeep)));
    std::size_t marked = 0, saves = 0;
    if (const auto* balanced = std::get_if<Balanced>(&found)) {
      wrap = balanced->needs_wrap;
      opener_at = balanced->insert_at;
      marked = balanced->open_marked;
    } else {
      const auto& unbalanced = std::get<Unbalanced>(found);
      if (unbalanced.swallows) return std::unexpected(EditError(std::string(kSwallows)));
      // When the balance is unknown everything above the backdrops is wrapped; a page made of
      // backdrops alone gets no wrapper.
      wrap = backdrops < list.size();
      opener_at = backdrops;
      marked = unbalanced.open_marked;
      saves = unbalanced.open_saves;
    }
    // The last "\nQ" pairs with the wrapper's own opener, after the page's leftovers are closed.
    // One open mark and two open saves give "\nEMC\nQ\nQ\nQ %QUARN\n".
    for (std::size_t i = 0; i < marked; ++i) closer += "\nEMC";
    for (std::size_t i = 0; i < saves; ++i) closer += "\nQ";
    closer += "\nQ %QUARN\n";
  }

  // The unit is created after the refusals above, so content that cannot be drawn over leaves no
  // unused unit behind.
  const ObjRef unit = add_unit(document, kind, content);
  if (underneath) {
    std::size_t at = 0;
    // Searching from the top of the run finds the last background. For Background, Watermark, page
    // content, the new unit goes to index 1, over the background and under the watermark; without
    // a background it goes to the very bottom.
    for (std::size_t i = backdrops; i > 0; --i) {
      if (stream_tag(document, list[i - 1]) == "Background") {
        at = i;
        break;
      }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Object(unit));
  } else {
    if (wrap) {
      const ObjRef open = add_raw(document, kWrap, kOpener);
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(opener_at, list.size())), Object(open));
      list.push_back(Object(add_raw(document, kWrap, closer)));
    }
    // The unit comes after the closer, so it starts with the state the wrapper has restored.
    list.push_back(Object(unit));
  }
  if (auto written = write_list(document, page, std::move(list)); !written) return std::unexpected(written.error());
  return unit;
}

std::expected<void, EditError> place_inside_wrapper(Document& document, ObjRef page, std::string_view content) {
  auto read = contents(document, page);
  if (!read) return std::unexpected(read.error());
  std::vector<Object> list = std::move(*read);
  auto wrapper = std::find_if(list.begin(), list.end(),
                              [&](const Object& item) { return stream_tag(document, item) == kWrap; });
  // A page without a wrapper is left as it is and still counts as success, so the caller is not
  // told that nothing was placed.
  if (wrapper == list.end()) return {};
  const std::size_t at = static_cast<std::size_t>(wrapper - list.begin()) + 1;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Object(add_unit(document, "HeaderFooter", content)));
  return write_list(document, page, std::move(list));
}

// Leaves both the q and the BDC open: the caller has to finish the content with EMC and Q. A kind
// above 2 is taken as 2, so it is written as Background.
std::string begin(std::uint8_t kind, std::string_view subtype, const std::array<double, 6>& view) {
  static constexpr std::string_view kKinds[] = {"HeaderFooter", "Watermark", "Background"};
  std::string out = "q\n/Artifact <</Type /Pagination /Subtype /";
  out += subtype;
  out += " /TQMark /";
  out += kKinds[std::min<std::size_t>(kind, 2)];
  out += ">> BDC\n";
  for (std::size_t i = 0; i < 6; ++i) {
    if (i > 0) out += ' ';
    out += marks::matrix_number(view[i]);
  }
  out += " cm\n";
  return out;
}

std::string text_op(double x, double y, std::string_view text) {
  auto literal = quarn_fonts::literal(quarn_fonts::win_ansi(text));
  // Tm sets the text position outright, so each call stands apart from the one before. The result
  // belongs between BT and ET, with a font already chosen.
  std::string out = "1 0 0 1 " + marks::n(x) + " " + marks::n(y) + " Tm ";
  out.append(literal.begin(), literal.end());
  out += " Tj\n";
  return out;
}

// Tells beforehand whether place_tagged would refuse to draw on top, without changing the
// document. A page with no dictionary or no /Contents passes, and checked then stays as it was.
std::expected<void, EditError> check_on_top(const Document& document, ObjRef page, std::optional<Checked>* checked) {
  ObjectPtr object = document.get(page);
  const Dict* dict = object->dict_or_stream_dict();
  if (!dict) return {};
  const Object* value = dict->get("Contents");
  if (!value) return {};
  std::vector<Object> list = read_list(document, *value);
  const Isolation found = isolation(document, list);
  // Stored before the verdict, so the caller gets the scan even when the answer is a refusal. The
  // list is moved out, but found is copied because it is still read below.
  if (checked) *checked = Checked{std::move(list), found};
  if (std::holds_alternative<TooDeep>(found)) return std::unexpected(EditError(std::string(kTooDeep)));
  if (const auto* unbalanced = std::get_if<Unbalanced>(&found); unbalanced && unbalanced->swallows)
    return std::unexpected(EditError(std::string(kSwallows)));
  return {};
}

}  // namespace quarn_edit::place
