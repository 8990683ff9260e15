#pragma once
// The spooler's own reader and writer of the print-ready PDF. That file's
// pages already are the physical sheets; the spooler reads them back to
// check their paper, to plan quarter turns, and to append one incremental
// update per job (turned sheets, or a page tree of collated copies). It
// needs nothing but the bytes: every walk of them is bounded by a budget,
// and every irregularity gives nothing until the entry point names it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace weft_print::sheets {

using Bytes = std::vector<std::uint8_t>;
using Text = std::string;  // raw bytes as read

struct Obj;
// One key and its value. A plain aggregate rather than std::pair, whose
// constructors ask about Obj while Obj is still being defined.
struct Pair;
using Pairs = std::vector<Pair>;

struct Ref {
  std::uint32_t num = 0;
  std::uint16_t gen = 0;
  bool operator==(const Ref&) const = default;
};

// One object as written: numbers and strings keep their source bytes, so a
// dictionary copied back reproduces them exactly.
struct Obj {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  struct Number {
    Text text;
    bool operator==(const Number&) const = default;
  };
  struct Name {
    Text text;  // escapes decoded, no "/"
    bool operator==(const Name&) const = default;
  };
  struct String {
    Text text;  // delimiters included
    bool operator==(const String&) const = default;
  };
  using Array = std::vector<Obj>;
  struct Dict {
    Pairs pairs;
    bool operator==(const Dict&) const = default;
  };
  std::variant<Null, bool, Number, Name, String, Array, Dict, Ref> value;

  bool operator==(const Obj&) const = default;
  std::optional<std::int64_t> int_value() const;
  const Pairs* dict() const { return std::holds_alternative<Dict>(value) ? &std::get<Dict>(value).pairs : nullptr; }
  const Array* array() const { return std::get_if<Array>(&value); }
  const Ref* ref() const { return std::get_if<Ref>(&value); }
  bool is_name(std::string_view n) const {
    auto* v = std::get_if<Name>(&value);
    return v && v->text == n;
  }
  bool is_null() const { return std::holds_alternative<Null>(value); }
};

struct Pair {
  Text first;
  Obj second;
  bool operator==(const Pair&) const = default;
};

// The first value under `key`, or none.
const Obj* get(const Pairs& dict, std::string_view key);

// Counters that bound one whole reading of a file.
struct ParseBudget {
  static constexpr std::uint64_t kEntries = 500000;
  static constexpr std::uint64_t kDecoded = 33554432;
  static constexpr std::uint64_t kObjects = 250000;
  static constexpr std::uint64_t kTokenBytes = 16777216;
  std::uint64_t entries = 0;
  std::uint64_t decoded = 0;
  std::uint64_t objects = 0;
  std::uint64_t token_bytes = 0;
  bool over = false;
  bool exceeded() const {
    return entries > kEntries || decoded > kDecoded || objects > kObjects || token_bytes > kTokenBytes;
  }
};

class Lexer {
 public:
  Lexer(std::string_view data, std::size_t position, std::uint64_t max_objects, std::uint64_t max_bytes)
      : data_(data), pos_(position), max_objects_(max_objects), max_bytes_(max_bytes) {}

  std::optional<Obj> object(int depth);
  std::optional<Pairs> dict_body(int depth);
  // A name at the position ("/" and its word, "#xx" decoded).
  std::optional<Text> name();
  bool keyword(std::string_view text);
  std::optional<std::uint64_t> unsigned_number();
  std::string_view word();
  void skip_space();

  std::size_t position() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }
  std::uint64_t objects() const { return objects_; }
  std::uint64_t bytes() const { return bytes_; }
  bool over() const { return over_; }

 private:
  bool charge(std::size_t n);
  std::string_view data_;
  std::size_t pos_;
  std::uint64_t objects_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t max_objects_;
  std::uint64_t max_bytes_;
  bool over_ = false;
};

struct Indirect {
  Obj object;
  std::optional<std::string_view> stream;
  std::uint32_t number = 0;
};
std::optional<Indirect> indirect(std::string_view data, std::size_t offset, ParseBudget& budget);

enum class InflateOutcome : std::uint8_t { Complete, TooLarge, Failed };
struct Inflated {
  InflateOutcome outcome = InflateOutcome::Failed;
  Bytes data;
};
Inflated inflate(std::span<const std::uint8_t> input, bool zlib_header, std::size_t limit);
std::optional<Bytes> unpredict(Bytes data, const Pairs* params, std::size_t limit);
std::optional<Bytes> decode(const Pairs& dict, std::string_view raw, ParseBudget& budget);

struct Entry {
  enum class Kind : std::uint8_t { Free, Offset, Compressed };
  Kind kind = Kind::Free;
  std::uint64_t offset = 0;   // Offset
  std::uint32_t stream = 0;   // Compressed
  std::uint32_t index = 0;    // Compressed
};

struct ObjStm {
  Bytes data;
  std::vector<std::pair<std::uint32_t, std::size_t>> objects;
};

struct Rect {
  double left = 0, bottom = 0, right = 0, top = 0;
  double width() const { return right - left; }
  double height() const { return top - bottom; }
  bool operator==(const Rect&) const = default;
};

class Reader {
 public:
  Reader(std::string_view data) : data_(data) {}
  std::map<std::uint32_t, Entry> entries;
  ParseBudget budget;

  // `stream`, when given, is set to whether the object found has stream
  // data (which a dictionary copied back would drop).
  std::optional<Obj> resolve(const Obj& value, bool* stream = nullptr);
  std::optional<Rect> rect(const Obj* value);
  std::string_view data() const { return data_; }

 private:
  const ObjStm* object_stream(std::uint32_t number);
  std::map<std::uint32_t, std::optional<ObjStm>> streams_;
  std::string_view data_;
};

// Adds the entries of one cross-reference stream to the map.
bool xref_stream(const Pairs& dict, std::string_view raw, std::map<std::uint32_t, Entry>& entries,
                 ParseBudget& budget);

struct Sheet {
  Pairs page;
  Rect media_box;
  Rect crop_box;
  std::shared_ptr<const Obj> inherited_resources;
  std::optional<Ref> reference;
  std::uint32_t rotate = 0;
  bool annotations_printable = true;
  bool has_annotations = false;
};

struct Edit {
  std::size_t sheet = 0;
  std::uint32_t rotate = 0;
  bool operator==(const Edit&) const = default;
};

struct Repeat {
  std::uint32_t copies = 1;
  bool two_sided = false;
};

struct Sheets {
  std::vector<Sheet> sheets;
  Pairs trailer;
  Pairs catalog;
  std::string_view data;  // the caller keeps the bytes alive
  std::size_t xref_offset = 0;
  std::uint32_t next_number = 0;
  bool newest_xref_is_stream = false;

  // The job PDF: the file with one update appended, or the file exactly as
  // it came when no sheet changes; none when the copies cannot be written
  // into the file (the caller then sends separate jobs).
  std::expected<std::optional<Bytes>, std::string> write(std::span<const Edit> edits,
                                                         std::optional<Repeat> repeat) const;
};

// Reads the sheets; the error is the whole message.
std::expected<Sheets, std::string> read(std::span<const std::uint8_t> bytes);

// The quarter turns that put every sheet on the paper (points), or why a
// sheet does not fit it.
std::expected<std::vector<Edit>, std::string> plan(const Sheets& sheets, double paper_width, double paper_height);

// Writer helpers.
std::string number(double value);
void write_obj(std::string& out, const Obj& obj);
void write_dict(std::string& out, const Pairs& dict);
void write_name(std::string& out, std::string_view name);
Obj rect_obj(const Rect& rect);

}  // namespace weft_print::sheets
