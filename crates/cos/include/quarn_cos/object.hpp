#pragma once
// The value types of PDF objects. They are plain data: no object knows the
// document it came from, and no accessor here follows a reference.
//
// Byte strings (names, dictionary keys, string contents) are held in
// std::string as raw bytes: short ones then need no heap allocation.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_filters/error.hpp"
#include "quarn_filters/filter.hpp"

namespace quarn_cos::object {

class Object;
using ObjectPtr = std::shared_ptr<const Object>;

struct Null {
  bool operator==(const Null&) const { return true; }
};

// A name's bytes, without the leading slash.
struct Name {
  std::string bytes;
  bool operator==(const Name&) const = default;
};

struct PdfString {
  std::string bytes;
  // Read from (or to be written in) hexadecimal form.
  bool hex = false;

  // Printable ASCII (with tab, LF, CR) stays as it is; anything else becomes
  // UTF-16BE with a byte-order mark.
  static PdfString text(std::string_view utf8);
  // Reads a PDF text string (UTF-16 with its byte-order mark in either
  // order, UTF-8 with or without a mark, or PDFDocEncoding); never fails.
  std::string to_text() const;

  bool operator==(const PdfString&) const = default;
};

using Array = std::vector<Object>;

// A dictionary keeping its entries in insertion order; searched linearly
// until it grows past 31 entries, when a hash index is added.
class Dict {
 public:
  using Entry = std::pair<std::string, Object>;

  Dict() = default;
  Dict(const Dict& other);
  Dict(Dict&&) noexcept;
  Dict& operator=(const Dict& other);
  Dict& operator=(Dict&&) noexcept;
  ~Dict();

  std::optional<std::size_t> position(std::string_view key) const;
  // Pointers and views into the dictionary are taken from a named holder
  // only: one taken from a temporary dangles at the end of the statement.
  const Object* get(std::string_view key) const&;
  const Object* get(std::string_view key) const&& = delete;
  Object* get_mut(std::string_view key);
  bool contains(std::string_view key) const { return position(key).has_value(); }
  // The value's as_int (an Integer, or a finite integral Real); a Reference
  // gives none.
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<std::string_view> name(std::string_view key) const&;
  std::optional<std::string_view> name(std::string_view key) const&& = delete;
  std::optional<ObjRef> reference(std::string_view key) const;

  // Replaces an existing key's value in place, otherwise appends.
  void set(std::string key, Object value);
  std::optional<Object> remove(std::string_view key);

  const std::vector<Entry>& iter() const { return entries_; }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;
  std::size_t size() const;
  bool empty() const;
  bool has_index() const { return index_ != nullptr; }
  void reserve(std::size_t n);

  bool operator==(const Dict& other) const;

 private:
  using Index = std::unordered_map<std::string, std::size_t>;
  std::vector<Entry> entries_;
  std::unique_ptr<Index> index_;
};

class Stream {
 public:
  Stream() = default;
  Stream(Dict dict, bytes::Bytes data);

  // Takes both; the data becomes a new buffer viewed whole. /Length is left
  // as it is: the serialiser writes the true length.
  static Stream from_raw(Dict dict, Buffer data);
  // Flate-compresses `data` (zlib, level 6) and sets /Filter /FlateDecode.
  static Stream flate(Dict dict, std::span<const std::uint8_t> data);

  // Decoding, each capped at 1 GiB of output. Tolerant forms return what
  // could be decoded from damaged data; strict forms fail on it.
  std::expected<Buffer, CosError> decoded() const;
  std::expected<Buffer, CosError> decoded_within(std::uint64_t limit) const;
  std::expected<Buffer, CosError> decoded_strict() const;
  std::expected<Buffer, CosError> decoded_strict_within(std::uint64_t limit) const;
  std::expected<Buffer, CosError> decoded_first_filter_strict(std::uint64_t limit) const;
  std::expected<Buffer, CosError> decoded_spending(std::uint64_t limit, std::uint64_t& budget) const;

  // Counted forms: the bytes with what the decode spent, or the filter
  // error with what it spent before failing.
  struct Spent {
    Buffer bytes;
    std::uint64_t spent = 0;
  };
  struct Failed {
    quarn_filters::FilterError error;
    std::uint64_t spent = 0;
  };
  using Counted = std::expected<Spent, Failed>;
  Counted decoded_within_counted(std::uint64_t limit) const;
  Counted decoded_strict_within_counted(std::uint64_t limit) const;

  // The filter chain with per-filter parameters; references are not
  // followed. Never fails.
  quarn_filters::Chain filters() const;
  // As filters(), refusing a /Filter that is not a name or array of names.
  std::expected<quarn_filters::Chain, quarn_filters::FilterError> readable_filters() const;

  bool operator==(const Stream& other) const;

  Dict dict;
  bytes::Bytes data;
};

class Object {
 public:
  enum class Kind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    String,
    Name,
    Array,
    Dictionary,
    Stream,
    Reference,
  };
  // In the order of Kind.
  using Value = std::variant<Null, bool, std::int64_t, double, PdfString, Name, Array, Dict,
                             Stream, ObjRef>;

  Object() = default;
  Object(Null) {}
  Object(bool b) : v_(b) {}
  template <typename I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
  Object(I i) : v_(static_cast<std::int64_t>(i)) {}
  Object(double d) : v_(d) {}
  // A C string would silently become a Boolean.
  Object(const char*) = delete;
  Object(PdfString s) : v_(std::move(s)) {}
  Object(Name n) : v_(std::move(n)) {}
  Object(Array a) : v_(std::move(a)) {}
  Object(Dict d) : v_(std::move(d)) {}
  Object(Stream s) : v_(std::move(s)) {}
  Object(ObjRef r) : v_(r) {}

  static Object name(std::string_view bytes) { return Object(Name{std::string(bytes)}); }
  static Object string(std::string_view bytes, bool hex = false) {
    return Object(PdfString{std::string(bytes), hex});
  }
  static Object real(double d) { return Object(d); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_dict() const { return kind() == Kind::Dictionary; }
  bool is_stream() const { return kind() == Kind::Stream; }
  bool is_ref() const { return kind() == Kind::Reference; }

  std::optional<std::int64_t> as_int() const;
  std::optional<double> as_f64() const;
  std::optional<ObjRef> as_ref() const;
  std::optional<bool> as_bool() const;
  // Pointers and views into the object are taken from a named holder only:
  // one taken from a temporary (a fresh copy from the object layer, say)
  // dangles at the end of the statement.
  std::optional<std::string_view> as_name() const&;
  const PdfString* as_string() const& { return std::get_if<PdfString>(&v_); }
  const Array* as_array() const& { return std::get_if<Array>(&v_); }
  Array* as_array_mut() { return std::get_if<Array>(&v_); }
  const Dict* as_dict() const& { return std::get_if<Dict>(&v_); }
  Dict* as_dict_mut() { return std::get_if<Dict>(&v_); }
  const Stream* as_stream() const& { return std::get_if<Stream>(&v_); }
  Stream* as_stream_mut() { return std::get_if<Stream>(&v_); }
  // The dictionary of a Dictionary, or a Stream's dictionary.
  const Dict* dict_or_stream_dict() const&;
  std::optional<std::string_view> as_name() const&& = delete;
  const PdfString* as_string() const&& = delete;
  const Array* as_array() const&& = delete;
  const Dict* as_dict() const&& = delete;
  const Stream* as_stream() const&& = delete;
  const Dict* dict_or_stream_dict() const&& = delete;
  Dict* dict_or_stream_dict_mut();

  const Value& value() const { return v_; }
  Value& value() { return v_; }

  bool operator==(const Object& other) const;

 private:
  Value v_;
};

// Defined here, where Object is complete.
inline Dict::Dict(Dict&&) noexcept = default;
inline Dict& Dict::operator=(Dict&&) noexcept = default;
inline Stream::Stream(Dict d, bytes::Bytes b) : dict(std::move(d)), data(std::move(b)) {}
inline std::vector<Dict::Entry>::const_iterator Dict::begin() const { return entries_.begin(); }
inline std::vector<Dict::Entry>::const_iterator Dict::end() const { return entries_.end(); }
inline std::size_t Dict::size() const { return entries_.size(); }
inline bool Dict::empty() const { return entries_.empty(); }
inline void Dict::reserve(std::size_t n) { entries_.reserve(n); }

// A shared Null, handed out where a read finds nothing.
const ObjectPtr& null_ptr();

}  // namespace quarn_cos::object
