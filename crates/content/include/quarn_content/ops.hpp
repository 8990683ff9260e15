#pragma once
// Page content as operators that remember the byte span they came from, so a
// caller can change a few operators and splice replacement bytes into the
// source while every untouched byte stays as it was. A page's several content
// streams are handled together as Pieces: joined with one space after each,
// parsed as one, and spliced back into new bytes per stream.
//
// Reading never fails: junk is skipped and counted, operands without an
// operator are dropped and counted; callers judge the damage from the counts.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_content/inline_image.hpp"
#include "quarn_cos/bytes.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_content {

// An inline image's dictionary and data, held apart from its operator: a
// page holds tens of thousands of operators and almost none has one, so
// each keeps a pointer's room rather than the room of both. Reads like an
// optional; a copy copies the image.
class InlineImageBox {
 public:
  using Value = std::pair<quarn_cos::object::Dict, std::string>;

  InlineImageBox() = default;
  InlineImageBox(const InlineImageBox& other)
      : value_(other.value_ ? std::make_unique<Value>(*other.value_) : nullptr) {}
  InlineImageBox(InlineImageBox&&) noexcept = default;
  InlineImageBox& operator=(const InlineImageBox& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<Value>(*other.value_) : nullptr;
    return *this;
  }
  InlineImageBox& operator=(InlineImageBox&&) noexcept = default;
  ~InlineImageBox() = default;

  template <typename... Args>
  Value& emplace(Args&&... args) {
    value_ = std::make_unique<Value>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }
  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  Value& operator*() { return *value_; }
  const Value& operator*() const { return *value_; }
  Value* operator->() { return value_.get(); }
  const Value* operator->() const { return value_.get(); }

 private:
  std::unique_ptr<Value> value_;
};

struct Op {
  std::string name;
  std::vector<quarn_cos::object::Object> operands;
  InlineImageBox inline_image;
  std::uint64_t start = 0;  // first operand, or the keyword when there is none
  std::uint64_t end = 0;    // just past the keyword (past EI for an inline image)

  static Op make(std::string_view name, std::vector<quarn_cos::object::Object> operands) {
    Op op;
    op.name = std::string(name);
    op.operands = std::move(operands);
    return op;
  }

  // The last `n` operands as numbers, when each is an integer or a real.
  std::optional<std::vector<double>> nums(std::size_t n) const;
};

struct Parsed {
  std::vector<Op> ops;
  // Per piece bound: (piece starts inside a comment, piece ends inside one).
  std::vector<std::pair<bool, bool>> edges;
  std::uint64_t skipped = 0;
  // Inline images whose extent this module's own rules found rather than a
  // full interpreter's reader: while none is installed, every one.
  std::uint64_t fallback_images = 0;
  // Inline images whose end had to be searched for (ImageExtent::Searched),
  // dictionaries that can't be read included: what follows one may be
  // misread, so a reader that must account for every operator refuses
  // content where this is not zero.
  std::uint64_t searched_images = 0;
};

// Yields operators one at a time.
class Ops {
 public:
  explicit Ops(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t> bounds = {});
  std::optional<Op> next();

  std::uint64_t skipped() const { return skipped_; }
  std::uint64_t fallback_images() const { return fallback_images_; }
  std::uint64_t searched_images() const { return searched_images_; }
  const std::vector<std::pair<bool, bool>>& edges() const { return edges_; }

 private:
  void mark_comment_edges(std::uint64_t from, std::uint64_t to);

  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
  std::vector<quarn_cos::object::Object> pending_;
  std::uint64_t pending_start_ = 0;
  std::vector<std::uint64_t> bounds_;
  std::size_t next_bound_ = 0;
  std::vector<std::pair<bool, bool>> edges_;
  std::uint64_t skipped_ = 0;
  std::uint64_t fallback_images_ = 0;
  std::uint64_t searched_images_ = 0;
  bool done_ = false;
};

Ops ops(std::span<const std::uint8_t> bytes);
Parsed parse(std::span<const std::uint8_t> bytes);
Parsed parse_pieces(std::span<const std::uint8_t> bytes, const std::vector<std::uint64_t>& bounds);
// As parse_pieces, but none once the content holds more than `max_ops`
// operators: the parse stops there rather than holding them all.
std::optional<Parsed> parse_pieces_at_most(std::span<const std::uint8_t> bytes,
                                           const std::vector<std::uint64_t>& bounds, std::size_t max_ops);

struct Edit {
  std::uint64_t start = 0, end = 0;
  std::string replacement;
};

struct Pieces {
  std::string bytes;                  // piece 0, SPACE, piece 1, SPACE, ...
  std::vector<std::uint64_t> bounds;  // offset just past each piece's SPACE

  static Pieces join(const std::vector<std::string_view>& pieces);
  static Pieces join(const std::vector<std::string>& pieces);

  std::span<const std::uint8_t> span() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  }
  Parsed parse() const { return parse_pieces(span(), bounds); }
  std::optional<Parsed> parse_at_most(std::size_t max_ops) const {
    return parse_pieces_at_most(span(), bounds, max_ops);
  }
  // The piece's bytes without its separator; empty at the end past the last.
  std::pair<std::uint64_t, std::uint64_t> range(std::size_t piece) const;
  std::size_t piece_of(std::uint64_t offset) const;
  std::pair<std::size_t, std::size_t> pieces_of(const Op& op) const;
  std::vector<std::pair<bool, bool>> comment_edges(const Parsed& parsed) const;
  // Applies edits (ascending by start) and returns one new byte string per
  // piece; bytes outside every edit are copied unchanged. A replacement goes
  // into the piece holding the last byte it replaces (an insertion: the
  // piece of its place).
  std::vector<std::string> splice(const std::vector<Edit>& edits) const;
};

// Appends the operator in content-stream syntax.
void write_op(const Op& op, quarn_cos::Buffer& out);
quarn_cos::Buffer serialize_ops(const std::vector<Op>& ops);

}  // namespace quarn_content
