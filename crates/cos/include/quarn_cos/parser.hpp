#pragma once
// The one tokenizer and object parser of the object layer.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::parser {

inline constexpr std::uint32_t kMaxDepth = 128;
inline constexpr std::size_t kMaxObjects = 0x400000;

inline bool is_white(std::uint8_t c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}
inline bool is_delimiter(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
inline bool is_regular(std::uint8_t c) { return !is_white(c) && !is_delimiter(c); }

// Takes an array or dictionary that starts at `position` and lies past the
// nesting limit, for a caller that reads it apart: the reference that
// stands for it where it was written, or none to leave it out.
struct Splitter {
  std::optional<object::ObjRef> (*fn)(void* ctx, std::size_t position) = nullptr;
  void* ctx = nullptr;
};

// A cursor over bytes the caller keeps alive for the lexer's whole life.
class Lexer {
 public:
  Lexer(std::span<const std::uint8_t> bytes, std::size_t start)
      : bytes(bytes), end(bytes.size()), position(start < bytes.size() ? start : bytes.size()) {}
  Lexer(std::string_view text, std::size_t start)
      : Lexer(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size()),
              start) {}

  // Skips white space and comments.
  void skip_white();
  // The run of regular characters at the position (possibly empty); does not
  // skip white space first.
  std::string_view token();
  // Skips white space, then matches `keyword` followed by the end, white
  // space or a delimiter.
  bool eat_keyword(std::string_view keyword);
  // Resets the object count and parses one object at depth 0.
  std::expected<object::Object, CosError> object();
  std::expected<object::Object, CosError> object_depth(std::uint32_t depth);
  std::expected<object::Object, CosError> dict_body(std::uint32_t depth);
  std::string name_body();
  std::expected<object::PdfString, CosError> literal_string();
  std::expected<object::PdfString, CosError> hex_string();
  CosError err(std::size_t at) const;

  bool at_end() const { return position >= end; }
  std::uint8_t peek() const { return bytes[position]; }

  std::span<const std::uint8_t> bytes;
  std::size_t end = 0;
  std::size_t position = 0;
  std::size_t count = 0;
  // What was left out over the lexer's life: values nested deeper than
  // kMaxDepth (array elements included), and dictionary values that could
  // not be read, each of which failed its dictionary; and the key of the
  // top-level dictionary's entry that held the first of them (empty when
  // no such entry did).
  std::size_t too_deep = 0;
  std::size_t unreadable = 0;
  // Arrays never closed that were ended where the entries of the
  // dictionary around them begin.
  std::size_t cut_short = 0;
  std::string left_out_key;
  // Dictionaries being read around the position, and whether an array just
  // read was ended where that dictionary's entries begin.
  std::uint32_t open_dicts = 0;
  bool cut_pending = false;
  // With a function set, a container past the nesting limit is handed to
  // it and replaced by the reference it gives, instead of being left out.
  Splitter splitter;

 private:
  std::expected<object::Object, CosError> array(std::uint32_t depth);
  void skip_dropped();
  std::expected<object::Object, CosError> number_or_ref();
  std::expected<object::Object, CosError> keyword();
};

// The positions of every "endstream" in one source, found by one scan on
// first use and shared by every stream parse of that source.
class EndstreamIndex {
 public:
  const std::vector<std::uint64_t>& positions(std::span<const std::uint8_t> bytes);

 private:
  std::once_flag once_;
  std::vector<std::uint64_t> positions_;
};

// The first "endstream" at or after `from`.
std::optional<std::uint64_t> find_endstream(std::span<const std::uint8_t> bytes, std::uint64_t from,
                                            EndstreamIndex* index);

// Answers the value of an indirect /Length; none when it cannot be known.
struct LengthResolver {
  std::optional<std::int64_t> (*fn)(void* ctx, std::uint32_t num, std::uint16_t gen) = nullptr;
  void* ctx = nullptr;

  std::optional<std::int64_t> operator()(std::uint32_t num, std::uint16_t gen) const {
    return fn ? fn(ctx, num, gen) : std::nullopt;
  }
  static LengthResolver none() { return {}; }
};

struct Indirect {
  std::uint32_t num = 0;
  std::uint16_t generation = 0;
  object::Object object;
  // What the parse left out (as Lexer counts it).
  std::size_t too_deep = 0;
  std::size_t unreadable = 0;
  std::size_t cut_short = 0;
  std::string left_out_key;
};

// Parses "num gen obj <object>" at `offset`, with a stream body when one
// follows. With `source` given (the same bytes, shared), stream data views it
// instead of being copied.
std::expected<Indirect, CosError> parse_indirect_in(std::span<const std::uint8_t> bytes,
                                                    const SharedBuffer* source, std::uint64_t offset,
                                                    LengthResolver length,
                                                    EndstreamIndex* endstreams, Splitter splitter = {});

// Parses an unsigned decimal with an optional leading "+".
std::optional<std::uint64_t> parse_unsigned(std::string_view token);

}  // namespace quarn_cos::parser
