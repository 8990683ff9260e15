#pragma once
// PDF syntax for objects, indirect-object framing, PDF dates and the
// modification-date stamp. Everything appends to a caller-owned buffer and
// never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_cos::writer {

// Old references to the new numbers a full rewrite gives them.
using RenumberMap = std::unordered_map<object::ObjRef, std::uint32_t>;

void serialize(const object::Object& object, Buffer& out);
// The bytes serialize(renumber(object, map)) gives, without building the
// renumbered copy: a reference in the map is written as its new number
// (generation 0), any other as null.
void serialize_renumbered(const object::Object& object, const RenumberMap& map, Buffer& out);
void write_name(std::string_view name, Buffer& out);
void write_dict(const object::Dict& dict, Buffer& out);
void write_indirect(std::uint32_t num, std::uint16_t generation, const object::Object& object,
                    Buffer& out);
// Object `num`, generation 0, holding `object` renumbered through `map`.
void write_indirect_renumbered(std::uint32_t num, const object::Object& object, const RenumberMap& map,
                               Buffer& out);
// Appends a real as written in PDF (shortest round-trip, never an exponent).
void write_real(double value, Buffer& out);
// "D:YYYYMMDDHHMMSSZ" for seconds since 1970 (UTC).
std::string pdf_date(std::int64_t seconds);

// Sets /ModDate of the document information dictionary when `mod_date` is
// given.
void stamp_mod_date(document::Document& document, const std::optional<std::string>& mod_date);
// For the writers' options: anything with a `mod_date` member.
template <typename Options>
  requires requires(const Options& o) { o.mod_date; }
void stamp_mod_date(document::Document& document, const Options& options) {
  stamp_mod_date(document, std::optional<std::string>(options.mod_date));
}

}  // namespace quarn_cos::writer
