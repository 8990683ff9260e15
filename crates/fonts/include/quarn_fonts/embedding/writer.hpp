#pragma once
// Writing whole font programs into a document as composite fonts, and
// recognising the ones written before so that they are reused.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/error.hpp"

namespace quarn_fonts::embedding {

// Whether document streams hold exactly one program, with the answers
// remembered per reference and at most 16 streams decoded.
class ProgramMatch {
 public:
  explicit ProgramMatch(std::span<const std::uint8_t> program) : program_(program) {}
  bool is(const quarn_cos::document::Document& doc, std::uint32_t num, std::uint16_t generation,
          const quarn_cos::object::Object& object);
  std::size_t decodes() const { return decodes_; }

 private:
  std::span<const std::uint8_t> program_;
  std::unordered_map<quarn_cos::object::ObjRef, bool> verdicts_;
  std::size_t decodes_ = 0;
};

// A font resource written by embed_mapping, read back.
struct Written {
  std::string resource;
  quarn_cos::object::Dict font;
  quarn_cos::object::Dict descendant;
  quarn_cos::object::Dict descriptor;
  quarn_cos::object::Object program_ref;
};

std::optional<Written> written(const quarn_cos::document::Document& doc, std::string_view key,
                               const quarn_cos::object::Object& value);

// Adds an unfiltered stream with an empty dictionary; gives its reference.
quarn_cos::object::Object stream(quarn_cos::document::Document& doc, std::span<const std::uint8_t> bytes);
// Whether the object resolves to a stream whose data is exactly `expected`.
bool stream_is(const quarn_cos::document::Document& doc, const quarn_cos::object::Object* object,
               std::span<const std::uint8_t> expected);

using Mapping = std::vector<std::pair<std::string, std::uint32_t>>;  // (text, glyph); pair i has code i + 1

std::expected<std::string, FontError> embed_mapping(quarn_cos::document::Document& doc,
                                                    quarn_cos::object::Dict& resources, Program program,
                                                    std::string_view name, const Mapping& mapping);
// One code for every character the face's character map shows.
std::expected<std::string, FontError> embed(quarn_cos::document::Document& doc, quarn_cos::object::Dict& resources,
                                             Program program, std::string_view name);

struct TextEmbedding {
  std::string resource;
  std::map<char32_t, std::pair<std::uint16_t, double>> codes;  // character -> (code, width in em)
};
std::expected<TextEmbedding, FontError> embed_for_text(quarn_cos::document::Document& doc,
                                                       quarn_cos::object::Dict& resources, Program program,
                                                       std::string_view text);

}  // namespace quarn_fonts::embedding
