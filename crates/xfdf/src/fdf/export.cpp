/*
 * Writes a document's field values and comments as a complete FDF file. export_fdf builds the
 * catalog as text and gives each comment a numbered slot, while FdfCopy copies the values the
 * comments hold and queues the objects they refer to. drain then works off that queue, and only
 * after it are the objects and the cross-reference table written. Slot p of FdfCopy::objects
 * becomes object p + 2, as object 1 is the catalog. Values and data are charged against shared
 * counters on the way, and running out ends the export with an error instead of a shortened file.
 */
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "../fields.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_xfdf/fdf.hpp"

namespace quarn_xfdf::fdf {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// These texts only word the error. The limits are separate numbers, such as kExportObjects and
// kExportNesting, so a changed limit needs its text changed too.
constexpr std::string_view kValuesCap = "100,000 values";
constexpr std::string_view kDataCap = "64 MiB data";
constexpr std::string_view kObjectsCap = "100,000 objects";
constexpr std::string_view kCommentsCap = "100,000 comments";
constexpr std::string_view kNestingCap = "64 direct nesting levels";
constexpr std::string_view kTypeCap = "64 Type reference levels";

DataError cap(std::string_view name) { return DataError::too_large(std::string(name)); }

// Sticks at the largest value instead of wrapping, so that a huge size cannot turn into a small
// charge. The test for zero keeps the division defined.
std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}
// The test subtracts from the maximum because a + b itself could already have wrapped.
std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The annotation kinds that travel as comments; popups, links and widgets stay.
constexpr std::array<std::string_view, 17> kCommentKinds{
    "Text",   "FreeText", "Line",  "Square", "Circle",         "Polygon", "PolyLine", "Highlight", "Underline",
    "Squiggly", "StrikeOut", "Stamp", "Caret", "Ink", "FileAttachment", "Sound", "Redact"};

// Entries that point into the document's structure or carry data that does
// not travel with a comment.
constexpr std::array<std::string_view, 7> kLeftBehind{"P", "AP", "FS", "IRT", "Sound", "Popup", "Parent"};

// A comment picked for export; page is the 0-based position in the page list, and dict is a copy
// that does not depend on the resolved annotation staying alive.
struct Comment {
  std::size_t page = 0;
  std::optional<ObjRef> ref;  // when it stood in /Annots as a reference
  Dict dict;
};

void append(quarn_cos::Buffer& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

std::vector<std::uint8_t> pdf_string(std::string_view text) {
  // Always the literal form, also for UTF-16BE, where the serializer would
  // choose hexadecimal: every reader takes raw bytes inside parentheses.
  const auto string = quarn_cos::object::PdfString::text(text);
  quarn_cos::Buffer out;
  out.reserve(string.bytes.size() + 2);
  out.push_back('(');
  for (const char c : string.bytes) {
    // The escape works on bytes, also inside UTF-16BE, because a reader removes escapes before it
    // decodes the text. U+5C0F has the bytes 5C 0F and is written as 5C 5C 0F.
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    // A reader takes a bare carriage return inside a literal string for a line feed, so it has to
    // be written as an escape.
    if (c == '\r') {
      append(out, "\\r");
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(c));
  }
  out.push_back(')');
  return out;
}

// Takes the whole amount or nothing: an amount equal to the rest still passes, and a refused one
// leaves the counter as it was.
std::expected<void, DataError> FdfCopy::charge_values(std::uint64_t amount) {
  if (values_left < amount) return std::unexpected(cap(kValuesCap));
  values_left -= amount;
  return {};
}

// Callers charge estimates before the bytes are written, so the counter bounds the size of the
// output rather than measuring it.
std::expected<void, DataError> FdfCopy::charge_data(std::uint64_t amount) {
  if (data_left < amount) return std::unexpected(cap(kDataCap));
  data_left -= amount;
  return {};
}

// Gives a source object its number in the new file before its content is known. The slot holds a
// null object until drain fills it from the pending entry.
std::expected<std::uint32_t, DataError> FdfCopy::reserve(ObjRef ref) {
  if (objects.size() >= kExportObjects) return std::unexpected(cap(kObjectsCap));
  if (auto charged = charge_data(100); !charged) return std::unexpected(charged.error());
  const std::size_t position = objects.size();
  objects.emplace_back();
  // Slot 0 is object 2, since number 1 belongs to the catalog; export_fdf relies on the same
  // offset when it writes the objects.
  const auto number = static_cast<std::uint32_t>(position + 2);
  // Entered before anything is copied, so that objects referring to each other in a circle find
  // this number instead of being queued again.
  numbers.emplace(ref, number);
  pending.emplace_back(ref, position);
  return number;
}

// Tells page tree nodes apart, so that a comment's link to a page does not pull the page and all
// it refers to into the export. /Type may itself be a reference, which is followed to its end.
std::expected<bool, DataError> FdfCopy::is_page(const Dict& dict) const {
  const Object* type = dict.get("Type");
  if (type == nullptr) return false;
  quarn_cos::object::ObjectPtr held;
  const Object* at = type;
  std::unordered_set<ObjRef> followed;
  std::size_t steps = 0;
  while (at->is_ref()) {
    const ObjRef ref = *at->as_ref();
    // An outdated generation or a circle of references leads to no name, so the dictionary counts
    // as no page.
    if (source->generation(ref.num) != ref.generation || !followed.insert(ref).second) return false;
    if (++steps > kTypeReferences) return std::unexpected(cap(kTypeCap));
    // held keeps the object alive while at points into it; ref was copied out before the previous
    // holder is replaced.
    held = source->get(ref);
    at = held.get();
  }
  const auto name = at->as_name();
  return name && (*name == "Page" || *name == "Pages");
}

// Copies a value for the new file, with direct contents copied in depth and references swapped for
// new numbers. It does not load what a reference points at, so long chains of objects do not
// deepen the recursion.
std::expected<Object, DataError> FdfCopy::copy(const Object& value, std::uint32_t level) {
  if (level > kExportNesting) return std::unexpected(cap(kNestingCap));
  if (values_left == 0) return std::unexpected(cap(kValuesCap));
  --values_left;
  // At least 330 must be left for the subtraction to stay above zero; the two numbers have to
  // change together.
  if (data_left <= 329) return std::unexpected(cap(kDataCap));
  data_left -= 330;
  switch (value.kind()) {
    case Object::Kind::Null:
    case Object::Kind::Boolean:
    case Object::Kind::Integer:
    case Object::Kind::Real:
      return value;
    case Object::Kind::String: {
      // Four bytes for each source byte cover even an octal escape such as \053.
      if (auto c = charge_data(sat_mul(4, value.as_string()->bytes.size())); !c) return std::unexpected(c.error());
      return value;
    }
    case Object::Kind::Name: {
      // A name byte takes at most three characters, written as # and two hexadecimal digits.
      if (auto c = charge_data(sat_mul(3, value.as_name()->size())); !c) return std::unexpected(c.error());
      return value;
    }
    case Object::Kind::Array: {
      const Array& items = *value.as_array();
      // Refuses before reserving memory, since each item will cost at least one value anyway.
      if (items.size() > values_left) return std::unexpected(cap(kValuesCap));
      Array out;
      out.reserve(items.size());
      for (const Object& item : items) {
        auto copied = copy(item, level + 1);
        if (!copied) return std::unexpected(copied.error());
        out.push_back(std::move(*copied));
      }
      return Object(std::move(out));
    }
    case Object::Kind::Dictionary: {
      auto page = is_page(*value.as_dict());
      if (!page) return std::unexpected(page.error());
      // A page becomes null. Through a reference it still gets a number of its own, and drain
      // stores null under it, so the reference stays valid.
      if (*page) return Object();
      auto copied = dict(*value.as_dict(), level + 1);
      if (!copied) return std::unexpected(copied.error());
      return Object(std::move(*copied));
    }
    case Object::Kind::Stream:
      // Streams may stand only as indirect objects, and drain handles those itself before it calls
      // copy.
      return std::unexpected(DataError::unreadable("FDF export encountered a direct stream"));
    case Object::Kind::Reference: {
      const ObjRef ref = *value.as_ref();
      // An object met twice keeps one number, so shared objects stay shared and links between
      // comments hold. New objects all have generation 0.
      if (const auto found = numbers.find(ref); found != numbers.end()) return Object(ObjRef{found->second, 0});
      auto number = reserve(ref);
      if (!number) return std::unexpected(number.error());
      return Object(ObjRef{*number, 0});
    }
  }
  return Object();
}

// The level given is that of the entries, not of the dictionary, so callers add the one for
// nesting.
std::expected<Dict, DataError> FdfCopy::dict(const Dict& source_dict, std::uint32_t level) {
  if (source_dict.size() > values_left) return std::unexpected(cap(kValuesCap));
  Dict out;
  out.reserve(source_dict.size());
  for (const auto& [key, item] : source_dict) {
    if (auto entry = dict_entry(out, key, item, level); !entry) return std::unexpected(entry.error());
  }
  return out;
}

std::expected<void, DataError> FdfCopy::dict_entry(Dict& target, std::string_view key, const Object& value,
                                                   std::uint32_t level) {
  // The key is charged like a name, with two bytes more: Rect costs 3 * 4 + 2 = 14.
  if (auto c = charge_data(sat_add(sat_mul(3, key.size()), 2)); !c) return c;
  auto copied = copy(value, level);
  if (!copied) return std::unexpected(copied.error());
  target.set(std::string(key), std::move(*copied));
  return {};
}

std::expected<void, DataError> FdfCopy::drain() {
  // Copying may reserve more; the list grows while it is worked through.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    // Taken as copies, because the copying below can append to pending and move its elements.
    const auto [ref, position] = pending[i];
    Object copied;
    // An outdated reference loads nothing, and its slot gets null.
    if (source->generation(ref.num) == ref.generation) {
      auto loaded = source->try_get(ref.num);
      if (!loaded) {
        // A reference to a missing object means null in PDF, so only other failures end the
        // export.
        if (loaded.error().kind() != quarn_cos::CosError::Kind::Missing) return std::unexpected(DataError::cos(loaded.error()));
      } else if (const auto* stream = (*loaded)->as_stream()) {
        if (auto c = charge_data(stream->data.view_length()); !c) return c;
        if (stream->dict.size() > values_left) return std::unexpected(cap(kValuesCap));
        // The data is taken over as it stands, but the dictionary is rebuilt, since its references
        // must carry the new numbers.
        quarn_cos::object::Stream out = *stream;
        out.dict = Dict();
        for (const auto& [key, item] : stream->dict) {
          if (auto entry = dict_entry(out.dict, key, item, 1); !entry) return entry;
        }
        copied = Object(std::move(out));
      } else {
        auto plain = copy(**loaded, 0);
        if (!plain) return std::unexpected(plain.error());
        copied = std::move(*plain);
      }
    }
    if (position >= objects.size()) return std::unexpected(DataError::unreadable("FDF object slot is missing"));
    objects[position] = std::move(copied);
  }
  return {};
}

// Order matters here: comments get their numbers, then their contents, then drain follows the
// references. The catalog text can be finished earlier because it names only comment numbers,
// which are fixed by then.
std::expected<std::vector<std::uint8_t>, DataError> export_fdf(const quarn_cos::document::Document& document,
                                                               bool include_comments, bool include_fields,
                                                               std::string_view file_name) {
  FdfCopy state(document);
  if (file_name.size() > kMaxNameBytes) return std::unexpected(cap(kDataCap));
  if (auto c = state.charge_data(sat_mul(8, file_name.size())); !c) return std::unexpected(c.error());

  quarn_cos::Buffer catalog;
  append(catalog, "<< /FDF << ");
  if (include_fields) {
    auto fields = read_fields(document);
    if (!fields) return std::unexpected(fields.error());
    append(catalog, "/Fields [");
    for (const auto& field : *fields) {
      using quarn_forms::FieldKind;
      // Only a list with two or more values is written as an array; a single choice goes out as a
      // plain string, and other kinds write their first value.
      const bool list_array = field.kind == FieldKind::List && field.values.size() >= 2;
      // A list with four values costs 7, any other field 3.
      if (auto c = state.charge_values(list_array ? sat_add(field.values.size(), 3) : 3); !c) return std::unexpected(c.error());
      // One UTF-8 byte gives at most two bytes of UTF-16, each doubled if escaped, so eight per
      // byte leaves room.
      if (auto c = state.charge_data(sat_add(100, sat_mul(8, field.name.size()))); !c) return std::unexpected(c.error());
      for (const auto& value : field.values) {
        if (auto c = state.charge_data(sat_add(100, sat_mul(8, value.size()))); !c) return std::unexpected(c.error());
      }
      append(catalog, "<< /T ");
      const auto name = pdf_string(field.name);
      catalog.insert(catalog.end(), name.begin(), name.end());
      append(catalog, " /V ");
      if (field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio) {
        const auto exported = export_values(document, field);
        // A toggle's /V is a name and holds one state, so the first export value is used, and Off
        // when there is none.
        const std::string text = exported.empty() ? std::string("Off") : exported.front();
        quarn_cos::writer::serialize(Object::name(quarn_forms::name_bytes(text)), catalog);
      } else if (list_array) {
        catalog.push_back('[');
        for (std::size_t i = 0; i < field.values.size(); ++i) {
          if (i > 0) catalog.push_back(' ');
          const auto value = pdf_string(field.values[i]);
          catalog.insert(catalog.end(), value.begin(), value.end());
        }
        catalog.push_back(']');
      } else {
        // A field without a value still gets /V, as an empty string.
        const auto value = pdf_string(field.values.empty() ? std::string() : field.values.front());
        catalog.insert(catalog.end(), value.begin(), value.end());
      }
      append(catalog, " >> ");
    }
    append(catalog, "] ");
  }

  if (include_comments) {
    std::vector<Comment> comments;
    const auto pages = quarn_model::pages(document);
    for (std::size_t page_index = 0; page_index < pages.size(); ++page_index) {
      const Object* annots = pages[page_index].dict.get("Annots");
      if (annots == nullptr) continue;
      const auto list = document.resolve(*annots);
      const auto* array = list->as_array();
      if (array == nullptr) continue;
      for (const Object& element : *array) {
        const auto target = document.resolve(element);
        const Dict* dict = target->dict_or_stream_dict();
        if (dict == nullptr) continue;
        const Object* subtype = dict->get("Subtype");
        const auto kind = subtype ? subtype->as_name() : std::nullopt;
        if (!kind || std::find(kCommentKinds.begin(), kCommentKinds.end(), *kind) == kCommentKinds.end()) continue;
        if (comments.size() >= kExportComments) return std::unexpected(cap(kCommentsCap));
        // The reference is the one standing in /Annots, which is how replies and other comments
        // name this one. A direct annotation has none and cannot be a reply's parent.
        comments.push_back(Comment{page_index, element.as_ref(), *dict});
      }
    }

    // Numbers first, so that comments referring to each other meet the
    // comment's own object instead of a second copy.
    std::unordered_map<ObjRef, std::uint32_t> comment_numbers;
    std::vector<std::uint32_t> numbered;
    numbered.reserve(comments.size());
    // Unlike reserve, this does not add to pending: the loop below fills these slots, and drain
    // must not copy the same annotations again unfiltered.
    for (const Comment& comment : comments) {
      if (state.objects.size() >= kExportObjects) return std::unexpected(cap(kObjectsCap));
      if (auto c = state.charge_data(100); !c) return std::unexpected(c.error());
      state.objects.emplace_back();
      // The slot is already added here, so the size is one more than its position: the first
      // comment sees size 1 and gets number 2.
      const auto number = static_cast<std::uint32_t>(state.objects.size() + 1);
      numbered.push_back(number);
      if (comment.ref) {
        // state.numbers serves references anywhere in copied values, while comment_numbers knows
        // comments alone and decides which reply links survive. In both, the first entry stays if
        // a reference occurs twice.
        state.numbers.emplace(*comment.ref, number);
        comment_numbers.emplace(*comment.ref, number);
      }
    }

    for (std::size_t i = 0; i < comments.size(); ++i) {
      const Comment& comment = comments[i];
      // The comment's dictionary is filtered here rather than passed to copy, so the cost copy
      // takes for a value is charged by hand.
      if (auto c = state.charge_values(1); !c) return std::unexpected(c.error());
      if (auto c = state.charge_data(330); !c) return std::unexpected(c.error());
      if (comment.dict.size() > state.values_left) return std::unexpected(cap(kValuesCap));
      Dict out;
      for (const auto& [key, value] : comment.dict) {
        if (std::find(kLeftBehind.begin(), kLeftBehind.end(), key) != kLeftBehind.end()) continue;
        if (auto entry = state.dict_entry(out, key, value, 1); !entry) return std::unexpected(entry.error());
      }
      // A reply link is restored only if its parent is exported too; otherwise the reply leaves as
      // a comment of its own.
      if (const Object* irt = comment.dict.get("IRT"); irt != nullptr && irt->is_ref()) {
        if (const auto parent = comment_numbers.find(*irt->as_ref()); parent != comment_numbers.end()) {
          out.set("IRT", Object(ObjRef{parent->second, 0}));
        }
      }
      // Set after the copying, so that it replaces any /Page the annotation had. FDF counts pages
      // from 0.
      out.set("Page", Object(static_cast<std::int64_t>(comment.page)));
      // Turns the object number back into its slot: number 2 is slot 0.
      const std::size_t position = numbered[i] - 2;
      if (position >= state.objects.size()) return std::unexpected(DataError::unreadable("FDF comment slot is missing"));
      state.objects[position] = Object(std::move(out));
    }

    append(catalog, "/Annots [");
    for (const std::uint32_t number : numbered) append(catalog, fmt::format("{} 0 R ", number));
    append(catalog, "] ");
  }

  append(catalog, "/F ");
  const auto name = pdf_string(file_name);
  catalog.insert(catalog.end(), name.begin(), name.end());
  append(catalog, " >> >>");

  // Must run after the last comment is copied, as each may queue objects, and before the writing,
  // as it makes the list of objects grow.
  if (auto drained = state.drain(); !drained) return std::unexpected(drained.error());

  quarn_cos::Buffer out;
  // The four bytes above 127 in the second line mark the file as binary for programs that transfer
  // it.
  append(out, "%FDF-1.2\n%\xE2\xE3\xCF\xD3\n");
  std::vector<std::size_t> offsets;
  offsets.reserve(state.objects.size() + 1);
  // Entry k is the position of object k + 1, so objects must be written in rising order without
  // gaps.
  offsets.push_back(out.size());
  append(out, "1 0 obj\n");
  out.insert(out.end(), catalog.begin(), catalog.end());
  append(out, "\nendobj\n");
  for (std::size_t i = 0; i < state.objects.size(); ++i) {
    offsets.push_back(out.size());
    append(out, fmt::format("{} 0 obj\n", i + 2));
    quarn_cos::writer::serialize(state.objects[i], out);
    append(out, "\nendobj\n");
  }
  const std::size_t xref = out.size();
  append(out, fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1));
  for (const std::size_t offset : offsets) append(out, fmt::format("{:010} 00000 n \n", offset));
  // startxref names the byte where the word xref begins, so xref is taken before the table is
  // added.
  append(out, fmt::format("trailer\n<< /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref));
  return out;
}

}  // namespace quarn_xfdf::fdf
