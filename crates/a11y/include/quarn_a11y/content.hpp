#pragma once
// The page-level half of the checker: the content walk that finds untagged
// painting, fonts, text and images on the pages under check, and the rules
// that turn what it found, with the pages' annotations and fields, into
// findings. Read-only.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarn_a11y/rules.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page.hpp"

namespace quarn_a11y::content {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// What the walk found on the pages of one check.
struct Scan {
  // Page index → painting operators outside tagged or artifact content
  // (entries only above zero).
  std::map<std::size_t, std::uint64_t> untagged;
  // Page index → fonts selected by Tf through an indirect font resource.
  std::map<std::size_t, std::set<ObjRef>> fonts;
  // Pages not read in full because their decode budget ran out.
  std::set<std::size_t> incomplete;
  bool has_text = false;
  bool has_image = false;
};

// The walk of one page: its content and the form XObjects it draws.
struct Walk {
  const Document& doc;
  Scan& scan;
  // Forms being walked; a form already open is not entered again.
  std::unordered_set<ObjRef> open_forms;
  quarn_cos::budget::DecodeBudget& budget;
  std::size_t page = 0;

  // Walks one content stream; `covered` when it is drawn from inside tagged
  // or artifact content; depth 0 for the page's own content.
  void content(std::span<const std::uint8_t> bytes, const Dict& resources, bool covered, std::uint32_t depth);

  // The entry, resolved, as a dictionary (a stream's counts); empty otherwise.
  static Dict sub(const Document& doc, const Dict& dict, std::string_view key);
};

// A string entry's text, trimmed; none when missing, not a string or blank.
std::optional<std::string> text_of(const Document& doc, const Dict& dict, std::string_view key);
// Follows references through chains without looping; null on a cycle or
// after 32 references.
Object resolved(const Document& doc, const Object& object);
// One whole-document finding whose template and text are `text`.
std::vector<Finding> doc_finding(std::string_view text);

// The annotation's /Rect as (x0, y0, x1, y1) when it is four finite numbers
// and not degenerate.
std::optional<Box> annotation_rect(const Document& doc, const Dict& annotation);

// Findings of TaggedContent, TaggedAnnotations, TabOrder, CharacterEncoding,
// TaggedMultimedia, TaggedFormFields and FieldDescriptions; empty for any
// other rule.
std::vector<Finding> page_rule(const Document& doc, Rule rule, const std::vector<quarn_model::Page>& pages,
                               const std::vector<std::size_t>& selected, const Scan& scan,
                               bool has_structure_tree);

}  // namespace quarn_a11y::content
