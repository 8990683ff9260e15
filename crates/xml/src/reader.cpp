/*
 * Drives expat over a text held in memory and passes its callbacks to a Handler. read() puts a
 * State on its stack and gives expat a pointer to it; the static callbacks recover it and go
 * through State::call, which guards every handler call. Whatever ends reading early is recorded in
 * State first, then expat is told to abort, and read() turns the record into an XmlError or
 * rethrows the handler's exception once expat has returned.
 */
#include "quarn_xml/reader.hpp"

#include <expat.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace quarn_xml {

namespace {

// Joins namespace URI and local name in expat's expanded names; a character
// no XML name or URI may hold.
constexpr char kSep = '\x01';

// "urn:any\x01field" splits into "urn:any" and "field"; a name in no namespace comes without the
// separator and is all local. Both views point into expat's memory and are good only during the
// callback.
Name split(const XML_Char* expanded) {
  std::string_view s(expanded);
  const auto at = s.rfind(kSep);
  if (at == std::string_view::npos) return {{}, s};
  return {s.substr(0, at), s.substr(at + 1)};
}

struct ParserFree {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

struct State {
  XML_Parser parser = nullptr;
  Handler* handler = nullptr;
  Limits limits;
  std::size_t depth = 0;
  // Refilled for each start tag and kept here so that its storage is reused.
  std::vector<Attribute> attributes;
  // Why reading stopped, when we stopped it rather than expat.
  std::optional<XmlError::Kind> stop_kind;
  std::string stop_text;
  // An exception from a handler, carried past expat's C frames.
  std::exception_ptr fault;

  // The first reason wins, so a later stop can't hide the cause. XML_FALSE makes the abort final:
  // XML_Parse then returns an error, which leads read() to look at stop_kind.
  void stop(XmlError::Kind kind, std::string text = {}) {
    if (!stop_kind) {
      stop_kind = kind;
      stop_text = std::move(text);
    }
    XML_StopParser(parser, XML_FALSE);
  }
  // Runs one handler call; false, a throw or an earlier stop ends reading.
  template <typename F>
  void call(F&& f) {
    // Expat may still deliver a callback or two after XML_StopParser, such as the end of an empty
    // element, and the handler must not see them.
    if (stop_kind) return;
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    HandlerAccess::set_offset(*handler, at < 0 ? 0 : static_cast<std::uint64_t>(at));
    try {
      if (!f()) stop(XmlError::Kind::Stopped);
    } catch (...) {
      // Unwinding through expat's C code is not allowed, so the exception waits here until read()
      // rethrows it.
      fault = std::current_exception();
      stop(XmlError::Kind::Stopped);
    }
  }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& s = *static_cast<State*>(data);
  // Counted before the check: with a limit of 1,024 the 1,024th open element passes and the next
  // one stops reading before the handler sees it.
  if (++s.depth > s.limits.max_depth) return s.stop(XmlError::Kind::TooDeep, std::to_string(s.limits.max_depth));
  s.call([&] {
    s.attributes.clear();
    // Expat passes names and values alternately, ended by a null pointer, hence the step of two.
    for (std::size_t i = 0; attrs[i] != nullptr; i += 2) s.attributes.push_back({split(attrs[i]), attrs[i + 1]});
    return s.handler->start(split(name), s.attributes);
  });
}

void XMLCALL on_end(void* data, const XML_Char* name) {
  auto& s = *static_cast<State*>(data);
  --s.depth;
  s.call([&] { return s.handler->end(split(name)); });
}

void XMLCALL on_text(void* data, const XML_Char* text, int len) {
  auto& s = *static_cast<State*>(data);
  s.call([&] { return s.handler->text(std::string_view(text, static_cast<std::size_t>(len))); });
}

void XMLCALL on_comment(void* data, const XML_Char* text) {
  auto& s = *static_cast<State*>(data);
  s.call([&] { return s.handler->comment(text); });
}

void XMLCALL on_instruction(void* data, const XML_Char* target, const XML_Char* body) {
  auto& s = *static_cast<State*>(data);
  s.call([&] { return s.handler->instruction(target, body); });
}

void XMLCALL on_namespace(void* data, const XML_Char* prefix, const XML_Char* uri) {
  auto& s = *static_cast<State*>(data);
  // Expat gives a null prefix for a default namespace and a null URI when xmlns="" withdraws one;
  // a string_view can't be built from null.
  s.call([&] { return s.handler->namespace_declared(prefix ? prefix : "", uri ? uri : ""); });
}

// A document type declaration is where entities are declared, expanded and
// fetched from outside; nothing we read needs one, so it ends reading.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<State*>(data)->stop(XmlError::Kind::Doctype);
}

// Entity declarations stand inside a document type declaration, so this gives the same kind as
// on_doctype and it doesn't matter which stops first.
void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
  static_cast<State*>(data)->stop(XmlError::Kind::Doctype);
}

std::uint64_t position(XML_Index index) {
  return index < 0 ? 0 : static_cast<std::uint64_t>(index);
}

}  // namespace

std::string XmlError::message() const {
  switch (kind()) {
    case Kind::Syntax:
      return fmt::format("{} at line {}, column {}", text(), line_, column_);
    case Kind::Doctype:
      return "the file has a document type declaration, which is not accepted";
    case Kind::TooLarge:
      return fmt::format("the XML text is larger than {} bytes", text());
    case Kind::TooDeep:
      return fmt::format("the XML elements nest more than {} deep", text());
    case Kind::Stopped:
      return fmt::format("reading the XML stopped at line {}, column {}", line_, column_);
    case Kind::NoReader:
      return "the XML reader could not start";
  }
  return "the XML could not be read";
}

std::expected<void, XmlError> read(std::string_view text, Handler& handler, const Options& options) {
  // Checked before a parser exists, so this error carries no position.
  if (text.size() > options.limits.max_bytes) {
    return std::unexpected(XmlError(XmlError::Kind::TooLarge, std::to_string(options.limits.max_bytes)));
  }
  // A non-null encoding name overrides the one in the XML declaration; null leaves the choice to
  // expat. The unique_ptr frees the parser on every way out, the rethrow included.
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(
      XML_ParserCreateNS(options.encoding == Encoding::Utf8 ? "UTF-8" : nullptr, kSep));
  if (!parser) return std::unexpected(XmlError(XmlError::Kind::NoReader, {}));

  State state;
  state.parser = parser.get();
  state.handler = &handler;
  state.limits = options.limits;
  XML_SetUserData(parser.get(), &state);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetCommentHandler(parser.get(), on_comment);
  XML_SetStartNamespaceDeclHandler(parser.get(), on_namespace);
  XML_SetProcessingInstructionHandler(parser.get(), on_instruction);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  XML_SetEntityDeclHandler(parser.get(), on_entity);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

  // Fed in slices so that a length above INT_MAX stays correct.
  constexpr std::size_t kSlice = std::size_t{1} << 24;
  std::size_t at = 0;
  bool ok = true;
  // The body runs at least once, so an empty text still gets its final XML_Parse call and fails as
  // Syntax instead of passing. A text of 40 MiB goes in as 16, 16 and 8 MiB, with only the third
  // marked last.
  do {
    const std::size_t len = std::min(kSlice, text.size() - at);
    const bool last = at + len == text.size();
    if (XML_Parse(parser.get(), text.data() + at, static_cast<int>(len), last ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK) {
      ok = false;
      break;
    }
    at += len;
  } while (at < text.size());
  // Comes before the error is built, as call() also recorded Stopped for a throw and the exception
  // would otherwise be lost.
  if (state.fault) std::rethrow_exception(state.fault);
  if (ok) return {};

  const auto line = XML_GetCurrentLineNumber(parser.get());
  const auto column = XML_GetCurrentColumnNumber(parser.get());
  const auto offset = position(XML_GetCurrentByteIndex(parser.get()));
  // Our own reason goes first, since after an abort expat's error code says only that parsing was
  // aborted.
  if (state.stop_kind) return std::unexpected(XmlError(*state.stop_kind, state.stop_text, line, column, offset));
  return std::unexpected(
      XmlError(XmlError::Kind::Syntax, XML_ErrorString(XML_GetErrorCode(parser.get())), line, column, offset));
}

namespace {

// start() is the one pure virtual call; the defaults of the others already answer true, so reading
// goes on to the end or the first error.
struct Nothing : Handler {
  bool start(Name, std::span<const Attribute>) override { return true; }
};

}  // namespace

std::expected<void, XmlError> check(std::string_view text, const Options& options) {
  Nothing nothing;
  return read(text, nothing, options);
}

}  // namespace quarn_xml
