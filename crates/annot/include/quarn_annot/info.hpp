#pragma once
// Reading annotations for property sheets and the comment list: the
// editable properties of one annotation, one summary per comment of a
// document, and the small readers they share.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_annot/error.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_annot::info {

using Colour = std::array<double, 3>;

struct Props {
  std::string subtype;
  std::string author;   // /T, empty when absent
  std::string subject;  // /Subj, empty when absent
  std::optional<std::string> modified;  // /M as written
  std::optional<Colour> color;
  std::optional<double> width;
  std::optional<Colour> fill;
  std::optional<double> font_size;
  std::optional<Colour> border_color;
  double opacity = 1;
  std::optional<double> fill_opacity;
  std::optional<double> text_opacity;
  std::optional<std::vector<types::LineEnding>> line_endings;
  bool restylable = false;
  bool locked = false;
  bool fillable = false;
  std::optional<types::BorderShape> border_shape;
  std::optional<types::NoteIcon> icon;
};

// The properties of the annotation at `index` of the page's /Annots; none
// when there is no such annotation or it has no /Subtype name.
std::optional<Props> props(const quarn_cos::document::Document& document, std::size_t page, std::size_t index);

// A text entry cleaned up: NULs and white space taken off both ends
// (typewriter text keeps its white space); none when absent, not text or
// blank.
std::optional<std::string> text_value(const quarn_cos::document::Document& document,
                                      const quarn_cos::object::Dict& annotation, std::string_view key);

// Two endings for a Line or PolyLine, one for a callout text box.
std::optional<std::vector<types::LineEnding>> line_endings_of(const quarn_cos::object::Dict& annotation);

// Whether annotations of this subtype are comments (links, pop-ups, widgets
// and the like are not).
bool is_comment_subtype(std::string_view subtype);

// Writes the author (/T), subject (/Subj) and sticky-note icon (/Name) that
// are given, and stamps /M with the date when one is given. Refuses a
// locked comment, and an icon for anything but a sticky note.
std::expected<void, AnnotError> set_info(quarn_cos::document::Document& document, std::size_t page,
                                         std::size_t index, std::optional<std::string_view> author,
                                         std::optional<std::string_view> subject,
                                         std::optional<types::NoteIcon> icon,
                                         std::optional<std::string_view> date);

// Follows a reference that names another reference, at most eight steps.
quarn_cos::object::ObjRef final_ref(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef ref);

// One comment of the comment list.
struct Summary {
  std::size_t page = 0;
  std::size_t index = 0;  // position in the page's /Annots, counting every entry
  std::string subtype;
  std::array<float, 4> rect{};  // min x, min y, max x, max y
  std::vector<std::array<float, 8>> quads;
  std::vector<std::pair<float, float>> points;
  std::optional<std::array<float, 3>> color;
  std::optional<std::string> author;
  std::optional<std::string> contents;  // line breaks as line feeds
  std::optional<std::string> modified;  // /M as written
  std::optional<std::string> name;
  std::optional<std::pair<std::size_t, std::size_t>> reply_to;  // (page, index) of /IRT
  std::optional<std::string> reply_to_name;
  std::optional<std::string> state;
  std::optional<std::string> intent;
  bool is_group = false;
  bool locked = false;
  bool fill_sign = false;
  bool no_rotate = false;
  // The entry's object as /Annots names it; for a dictionary written straight
  // into the list, none, and the fingerprint of that dictionary instead.
  std::optional<quarn_cos::object::ObjRef> object;
  std::uint64_t fingerprint = 0;
};

// Every comment of the document, by page and, within a page, from the top
// down (ties keep their /Annots order). Never fails.
std::vector<Summary> summaries(const quarn_cos::document::Document& document);

}  // namespace quarn_annot::info
