/*
 * Turns content stream bytes into operators with their operands and byte spans, and writes
 * operators back as bytes. Ops::next is the pull reader underneath; parse and its variants drain
 * it into a Parsed. Content split over several streams is first joined by Pieces, whose bounds
 * hold the offset just after the space that ends each piece. The same bounds tell the reader which
 * pieces a comment runs across, and let splice cut edited bytes back into pieces. Op spans are
 * offsets into the joined bytes, so edits must be made against that same buffer.
 */
#include "quarn_content/ops.hpp"

#include <algorithm>

#include "quarn_cos/parser.hpp"
#include "quarn_cos/serialize.hpp"
#include "syntax.hpp"

namespace quarn_content {

using quarn_cos::object::Object;
using detail::is_delim;
using detail::is_white;

// Takes the last n operands and ignores those before them: for seven operands and n = 6 the loop
// starts at index 1. The size check comes first because the unsigned subtraction would wrap
// otherwise.
std::optional<std::vector<double>> Op::nums(std::size_t n) const {
  if (operands.size() < n) return std::nullopt;
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t i = operands.size() - n; i < operands.size(); ++i) {
    auto k = operands[i].kind();
    if (k != Object::Kind::Integer && k != Object::Kind::Real) return std::nullopt;
    out.push_back(*operands[i].as_f64());
  }
  return out;
}

// The reader keeps a span, so the bytes must outlive it. edges_ is sized from the member bounds_,
// the parameter having been moved from, so bounds_ has to be declared before edges_.
Ops::Ops(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t> bounds)
    : bytes_(bytes), bounds_(std::move(bounds)), edges_(bounds_.size(), {false, false}) {}

// Expects a range of white space and comments only. next_bound_ moves only forward, so successive
// calls must pass ranges in rising order.
void Ops::mark_comment_edges(std::uint64_t from, std::uint64_t to) {
  std::uint64_t i = from;
  while (i < to) {
    if (bytes_[i] != '%') {
      ++i;
      continue;
    }
    std::uint64_t pct = i, end = i;
    while (end < to && bytes_[end] != '\r' && bytes_[end] != '\n') ++end;
    while (next_bound_ < bounds_.size()) {
      std::uint64_t b = bounds_[next_bound_];
      // The place of the joining space. For "q %a" and "b\nQ" the bounds are 5 and 9; the comment
      // covers 2 to 6 and s = 4 falls inside it, so piece 0 ends in a comment and piece 1 begins
      // in one.
      std::uint64_t s = b == 0 ? 0 : b - 1;
      // This joining space lies past the comment, so the bound is kept for a later one.
      if (s >= end) break;
      if (s >= pct) {
        edges_[next_bound_].second = true;
        if (next_bound_ + 1 < edges_.size()) edges_[next_bound_ + 1].first = true;
      }
      ++next_bound_;
    }
    i = end;
  }
}

// Gathers operands in pending_ until an operator name claims them. Bytes that can't be read are
// counted in skipped_ and passed over, and operands already gathered survive them. Once the end is
// reached, further calls return nothing.
std::optional<Op> Ops::next() {
  if (done_) return std::nullopt;
  const std::uint64_t len = bytes_.size();
  for (;;) {
    // White space and comments.
    std::uint64_t from = pos_;
    while (pos_ < len) {
      std::uint8_t c = bytes_[pos_];
      if (is_white(c)) {
        ++pos_;
      } else if (c == '%') {
        while (pos_ < len && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
    if (!bounds_.empty() && pos_ > from) mark_comment_edges(from, pos_);
    if (pos_ >= len) {
      // Operands with no operator after them are given up, counted one apiece.
      skipped_ += pending_.size();
      pending_.clear();
      done_ = true;
      return std::nullopt;
    }
    std::uint8_t c = bytes_[pos_];
    // Bytes that can begin an operand. Only the first byte of a token is tested, so an operator
    // such as d0 is still read whole further down.
    if (c == '(' || c == '+' || c == '-' || c == '.' || c == '/' || c == '<' || c == '[' ||
        (c >= '0' && c <= '9')) {
      quarn_cos::parser::Lexer lx(bytes_, pos_);
      lx.count = 0;
      auto obj = lx.object_depth(0);
      if (obj) {
        if (pending_.empty()) pending_start_ = pos_;
        pending_.push_back(std::move(*obj));
        pos_ = lx.position;
        continue;
      }
      // An unreadable string takes the rest of the content with it. After a bad name, array,
      // dictionary or hex string only the opening byte is dropped, so what follows it is read
      // again as tokens.
      if (c == '(') {
        skipped_ += len - pos_;
        pos_ = len;
      } else if (c == '/' || c == '<' || c == '[') {
        ++pos_;
        ++skipped_;
      } else {
        std::uint64_t k = lx.position > pos_ ? lx.position - pos_ : 0;
        // A failed number steps one byte on, but past 64 bytes the whole run goes at once;
        // otherwise a long run would be lexed again from each of its bytes.
        if (k > 64) {
          pos_ = lx.position;
          skipped_ += k;
        } else {
          ++pos_;
          ++skipped_;
        }
      }
      continue;
    }
    if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') {
      ++pos_;
      ++skipped_;
      continue;
    }
    // The token has at least one byte, since white space and the delimiters were dealt with above,
    // so the loop moves forward.
    std::uint64_t tok_start = pos_;
    while (pos_ < len && !is_white(bytes_[pos_]) && !is_delim(bytes_[pos_])) ++pos_;
    std::string_view tok(reinterpret_cast<const char*>(bytes_.data()) + tok_start, pos_ - tok_start);
    if (tok == "true" || tok == "false" || tok == "null") {
      if (pending_.empty()) pending_start_ = tok_start;
      pending_.push_back(tok == "null" ? Object() : Object(tok == "true"));
      continue;
    }
    if (tok == "BI") {
      auto read = inline_image(bytes_, tok_start, pos_);
      fallback_images_ += read.fallback;
      searched_images_ += read.searched();
      bool had_pending = !pending_.empty();
      // Operands before BI are dropped, yet the span still starts at the first of them, so that
      // replacing the operator replaces them too.
      std::uint64_t start = had_pending ? pending_start_ : tok_start;
      pending_.clear();
      // Reading resumes no earlier than just after "BI", whatever end was found.
      pos_ = std::max<std::uint64_t>(read.end, pos_);
      if (!read.image) {
        skipped_ += read.end > tok_start ? read.end - tok_start : 0;
        continue;
      }
      Op op;
      op.name = "BI";
      op.inline_image.emplace(std::move(read.image->dict), std::move(read.image->data));
      op.start = start;
      op.end = read.end;
      return op;
    }
    Op op;
    op.name = std::string(tok);
    // The span runs from the first operand to the end of the name, so for "1 0 0 1 7 0 cm" it
    // covers the whole text.
    op.start = pending_.empty() ? tok_start : pending_start_;
    op.end = pos_;
    // Moved out element by element, so that the pending list keeps its
    // room for the next operator's operands.
    op.operands.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
    pending_.clear();
    return op;
  }
}

Ops ops(std::span<const std::uint8_t> bytes) { return Ops(bytes); }

namespace {
std::optional<Parsed> collect_at_most(Ops reader, std::size_t max_ops) {
  Parsed out;
  while (auto op = reader.next()) {
    // Content with exactly max_ops operators passes; one more ends the reading at once, before the
    // rest is held in memory.
    if (out.ops.size() >= max_ops) return std::nullopt;
    out.ops.push_back(std::move(*op));
  }
  out.edges = reader.edges();
  out.skipped = reader.skipped();
  out.fallback_images = reader.fallback_images();
  out.searched_images = reader.searched_images();
  return out;
}

Parsed collect(Ops reader) {
  Parsed out;
  while (auto op = reader.next()) out.ops.push_back(std::move(*op));
  // The edges and counters fill up as the reader advances, so they are taken after the loop.
  out.edges = reader.edges();
  out.skipped = reader.skipped();
  out.fallback_images = reader.fallback_images();
  out.searched_images = reader.searched_images();
  return out;
}
}  // namespace

Parsed parse(std::span<const std::uint8_t> bytes) { return collect(Ops(bytes)); }

Parsed parse_pieces(std::span<const std::uint8_t> bytes, const std::vector<std::uint64_t>& bounds) {
  return collect(Ops(bytes, bounds));
}

std::optional<Parsed> parse_pieces_at_most(std::span<const std::uint8_t> bytes,
                                           const std::vector<std::uint64_t>& bounds, std::size_t max_ops) {
  return collect_at_most(Ops(bytes, bounds), max_ops);
}

namespace {
// Ends each piece with a space, even an empty one, so that tokens of neighbouring pieces stay
// apart: "q" and "Q" give "q Q " with bounds 2 and 4.
template <typename S>
Pieces join_any(const std::vector<S>& pieces) {
  Pieces p;
  std::size_t total = 0;
  for (const auto& s : pieces) total += s.size() + 1;
  p.bytes.reserve(total);
  for (const auto& s : pieces) {
    p.bytes.append(s.data(), s.size());
    p.bytes.push_back(' ');
    p.bounds.push_back(p.bytes.size());
  }
  return p;
}
}  // namespace

Pieces Pieces::join(const std::vector<std::string_view>& pieces) { return join_any(pieces); }
Pieces Pieces::join(const std::vector<std::string>& pieces) { return join_any(pieces); }

// Gives a piece's bytes without its joining space: bounds 2 and 4 give 0 to 1 and 2 to 3. An index
// equal to the count gives what follows the last bound, and a larger one an empty range at the
// end.
std::pair<std::uint64_t, std::uint64_t> Pieces::range(std::size_t i) const {
  const std::uint64_t len = bytes.size();
  const std::size_t n = bounds.size();
  if (n == 0) return {0, len};
  if (i == 0) return {0, bounds[0] > 0 ? bounds[0] - 1 : 0};
  if (i < n) return {bounds[i - 1], std::max(bounds[i - 1], bounds[i] > 0 ? bounds[i] - 1 : 0)};
  if (i == n) return {bounds[n - 1], len};
  return {len, len};
}

// Counts the bounds at or before x, so a joining space belongs to the piece it ends. Offsets past
// the last bound fall to the last piece.
std::size_t Pieces::piece_of(std::uint64_t x) const {
  if (bounds.empty()) return 0;
  std::size_t k = std::upper_bound(bounds.begin(), bounds.end(), x) - bounds.begin();
  return std::min(k, bounds.size() - 1);
}

std::pair<std::size_t, std::size_t> Pieces::pieces_of(const Op& op) const {
  if (bounds.empty()) return {0, 0};
  // The end is exclusive, so the last byte is at end - 1.
  return {piece_of(op.start), piece_of(op.end == 0 ? 0 : op.end - 1)};
}

std::vector<std::pair<bool, bool>> Pieces::comment_edges(const Parsed& parsed) const {
  std::vector<std::pair<bool, bool>> e = parsed.edges;
  // A Parsed read without bounds has no edges; the resize gives every piece an entry.
  e.resize(bounds.size(), {false, false});
  return e;
}

// Edits must come in rising order. With no edits the result equals the pieces that were joined.
std::vector<std::string> Pieces::splice(const std::vector<Edit>& edits) const {
  const std::uint64_t len = bytes.size();
  const std::size_t n = std::max<std::size_t>(bounds.size(), 1);
  std::vector<std::string> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto [s, e] = range(i);
    out[i].reserve(e - s);
  }
  // Copies a span into the pieces it touches. Joining spaces lie outside every range and so drop
  // out.
  auto copy = [&](std::uint64_t x, std::uint64_t y) {
    if (y <= x) return;
    for (std::size_t i = piece_of(x); i < n; ++i) {
      auto [s, e] = range(i);
      if (s >= y) break;
      std::uint64_t from = std::max(s, x), to = std::min(e, y);
      if (to > from) out[i].append(bytes, from, to - from);
    }
  };
  std::uint64_t c = 0;
  for (const auto& edit : edits) {
    // An edit is held within the buffer and starts no earlier than the last one ended, so
    // overlapping edits can't copy bytes twice or backwards.
    std::uint64_t s = std::max(c, std::min(edit.start, len));
    std::uint64_t e = std::max(s, std::min(edit.end, len));
    copy(c, s);
    // An operator may begin in one piece and end in a later one; what
    // replaces it lies whole in the piece of its last byte, and its bytes in
    // the pieces before are dropped. Each piece then ends, or begins, where
    // a token did, so nothing runs together across a piece's edge.
    if (!edit.replacement.empty()) out[e > s ? piece_of(e - 1) : piece_of(s)] += edit.replacement;
    c = e;
  }
  copy(c, len);
  return out;
}

void write_op(const Op& op, quarn_cos::Buffer& out) {
  auto put = [&](std::string_view s) { out.insert(out.end(), s.begin(), s.end()); };
  // Operands are not written for an inline image. One space follows ID and a line feed parts the
  // data from EI.
  if (op.inline_image) {
    put("BI");
    for (const auto& [key, value] : op.inline_image->first) {
      out.push_back(' ');
      quarn_cos::writer::write_name(key, out);
      out.push_back(' ');
      quarn_cos::writer::serialize(value, out);
    }
    put(" ID ");
    put(op.inline_image->second);
    put("\nEI\n");
    return;
  }
  for (const auto& operand : op.operands) {
    quarn_cos::writer::serialize(operand, out);
    out.push_back(' ');
  }
  put(op.name);
  out.push_back('\n');
}

quarn_cos::Buffer serialize_ops(const std::vector<Op>& list) {
  quarn_cos::Buffer out;
  for (const auto& op : list) write_op(op, out);
  return out;
}

}  // namespace quarn_content
