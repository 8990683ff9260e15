// The XML reader over arbitrary text, with the encoding as declared and as
// UTF-8, under small limits: it reads or fails with a cause, never crashes,
// and the handler sees balanced elements no deeper than the limit.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quarn_xml/reader.hpp"

namespace {

struct Balance : quarn_xml::Handler {
  std::size_t depth = 0, deepest = 0, events = 0;
  bool start(quarn_xml::Name, std::span<const quarn_xml::Attribute> attributes) override {
    deepest = std::max(deepest, ++depth);
    events += 1 + attributes.size();
    return true;
  }
  bool end(quarn_xml::Name) override {
    if (depth == 0) __builtin_trap();
    --depth;
    return true;
  }
  bool text(std::string_view t) override {
    events += t.size();
    return true;
  }
  bool namespace_declared(std::string_view, std::string_view) override { return ++events < 100000; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto encoding : {quarn_xml::Encoding::Declared, quarn_xml::Encoding::Utf8}) {
    quarn_xml::Options options;
    options.limits.max_depth = 64;
    options.limits.max_bytes = 1u << 20;
    options.encoding = encoding;
    Balance handler;
    const auto read = quarn_xml::read(text, handler, options);
    if (handler.deepest > options.limits.max_depth) __builtin_trap();
    // A document that read to its end closed every element it opened.
    if (read && handler.depth != 0) __builtin_trap();
    if (read.has_value() != quarn_xml::check(text, options).has_value()) __builtin_trap();
  }
  return 0;
}
