#pragma once
// Reading XML from files we do not trust, as events: the one adapter over
// expat. Document type declarations are refused (so no entity is declared,
// expanded or fetched), the text size and the element depth are capped, and
// a failure names its cause and where it happened. Names come split into
// namespace URI and local name.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_platform/error.hpp"

namespace quarn_xml {

struct Name {
  std::string_view ns;  // namespace URI, empty when none
  std::string_view local;
};

struct Attribute {
  Name name;
  std::string_view value;  // entities and character references resolved
};

// What the reader hands on, in document order. Views live for the call only.
// Any call may answer false to stop reading; read() then reports Stopped, and
// the handler keeps its own reason.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual bool start(Name name, std::span<const Attribute> attributes) = 0;
  virtual bool end(Name) { return true; }
  // Character data, CDATA included; one run of text may come in pieces.
  virtual bool text(std::string_view) { return true; }
  virtual bool comment(std::string_view) { return true; }
  virtual bool instruction(std::string_view /*target*/, std::string_view /*data*/) { return true; }
  // A namespace declaration of the element whose start() comes next; the
  // prefix is empty for a default namespace. Readers of qualified names in
  // attribute values or text (print tickets) need the prefixes in scope.
  virtual bool namespace_declared(std::string_view /*prefix*/, std::string_view /*uri*/) { return true; }

  // During a call: the byte offset in the text where the event begins (the
  // "<" of a start tag), for readers that edit the text in place.
  std::uint64_t event_offset() const { return event_offset_; }

 private:
  friend struct HandlerAccess;
  std::uint64_t event_offset_ = 0;
};

// How the reader sets the event offset; not for handlers.
struct HandlerAccess {
  static void set_offset(Handler& h, std::uint64_t offset) { h.event_offset_ = offset; }
};

struct Limits {
  std::size_t max_bytes = std::size_t{64} << 20;
  std::size_t max_depth = 1024;  // elements open at once
};

enum class Encoding : std::uint8_t {
  Declared,  // as the XML declaration or byte-order mark says, UTF-8 otherwise
  Utf8,      // always UTF-8, whatever the declaration says
};

struct Options {
  Limits limits;
  Encoding encoding = Encoding::Declared;
};

enum class XmlErrorKind : std::uint8_t {
  Syntax,    // not well-formed; the text holds the reader's own words
  Doctype,   // a document type declaration
  TooLarge,  // text longer than the byte limit
  TooDeep,   // elements nested past the depth limit
  Stopped,   // the handler asked to stop
  NoReader,  // the reader could not be set up (memory)
};

class XmlError : public quarn_platform::Error<XmlErrorKind> {
 public:
  using Kind = XmlErrorKind;

  // text(): Syntax: the reader's description; TooLarge and TooDeep: the limit.
  XmlError(Kind kind, std::string text, std::uint64_t line = 0, std::uint64_t column = 0, std::uint64_t offset = 0)
      : Error(kind, std::move(text)), line_(line), column_(column), offset_(offset) {}

  // Where reading stopped: 1-based line, 0-based column, byte offset.
  std::uint64_t line() const { return line_; }
  std::uint64_t column() const { return column_; }
  std::uint64_t offset() const { return offset_; }

  std::string message() const;

  bool operator==(const XmlError&) const = default;

 private:
  std::uint64_t line_ = 0;
  std::uint64_t column_ = 0;
  std::uint64_t offset_ = 0;
};

// Reads `text` to its end, handing each event to `handler`. Events already
// handed on before a failure stand; what they are worth is the caller's call.
std::expected<void, XmlError> read(std::string_view text, Handler& handler, const Options& options = {});

// Whether `text` reads to its end without an error (no handler needed).
std::expected<void, XmlError> check(std::string_view text, const Options& options = {});

}  // namespace quarn_xml
