#pragma once
// Changing comments in place. Every edit addresses a comment by its page
// index and its position in the page's /Annots (both from 0), checks all its
// refusals before it writes anything, stamps /M from the edit's metadata,
// writes the annotation back under its own reference and redraws its
// appearance; when the redraw fails the previous dictionary is put back.
// Locked comments (flag 128) refuse geometry and style changes and deletion,
// but accept text changes, replies and state changes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::types {
// Declared with annotation creation; this header only passes them on, so
// that its users need not see creation's shape types.
struct Meta;
struct Style;
}  // namespace quarn_annot::types

namespace quarn_annot::modify {

using Colour = std::array<double, 3>;
// Four corners of a marked run of text, in /QuadPoints order.
using Quad = std::array<double, 8>;

// Coordinates, offsets and colour components from callers stay below this
// magnitude.
inline constexpr double kMaxCoordinate = 10'000'000;
// The most points a point list of a caller (or an erased drawing) may hold.
inline constexpr std::size_t kMaxPoints = 100'000;

// ---- Shared rules ----

// A number for content streams and dictionaries: at most three decimals,
// trailing zeros and point dropped; magnitudes below 0.0005, negative zero
// and values that are not finite are written "0".
std::string n(double value);

// The annotation's /F flags: an integer, or a finite integral real
// (saturated to the 64-bit range); 0 for anything else. 128 is Locked.
std::int64_t flags(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef annotation);

// Stamps /M with the date (as a PDF text string) when one is given.
void touch(quarn_cos::object::Dict& annotation, std::optional<std::string_view> date);
void touch(quarn_cos::object::Dict& annotation, const types::Meta& meta);

// Stores only the opacities a reader could not infer: /CA unless the stroke
// is 1, /ca unless the fill equals the stroke, /TQTextOpacity unless the
// text equals the fill.
void set_part_keys(quarn_cos::object::Dict& annotation, double stroke, double fill, double text);

// Refuses to replace an existing appearance that shows text the standard
// fonts cannot draw (a generated one, marked by /TQUndrawn, may be
// replaced).
std::expected<void, AnnotError> refuse_foreign_text(const quarn_cos::document::Document& document,
                                                    const quarn_cos::object::Dict& annotation);

// The key's direct array read as (x, y) pairs, non-numbers skipped; none
// unless it gives at least two pairs, an even count and finite numbers.
std::optional<std::vector<quarn_geom::Point>> pair_points(const quarn_cos::object::Dict& annotation,
                                                          std::string_view key);

// ---- Moving and resizing ----

std::expected<void, AnnotError> move_annotation(quarn_cos::document::Document& document, std::size_t page,
                                                std::size_t annotation, double dx, double dy,
                                                const types::Meta& meta);
// Fits a drawing, stamp, rectangle, oval or text box to `rect` (corners in
// any order).
std::expected<void, AnnotError> set_rect(quarn_cos::document::Document& document, std::size_t page,
                                         std::size_t annotation, const quarn_geom::Rect& rect,
                                         const types::Meta& meta);
// Replaces the points of a line, polygon or polyline.
std::expected<void, AnnotError> set_points(quarn_cos::document::Document& document, std::size_t page,
                                           std::size_t annotation, std::span<const quarn_geom::Point> points,
                                           const types::Meta& meta);

// ---- Text-box geometry ----
// The text box is the inner rectangle a text-box comment keeps its text in;
// /RD holds the insets from /Rect to it.

std::optional<quarn_geom::Rect> text_box_of(const quarn_cos::object::Dict& annotation);
// (width, height) of /Contents wrapped for Helvetica at the /DA size.
std::pair<double, double> text_extent(const quarn_cos::object::Dict& annotation, double max_width);
// The smallest box around the text, centred on `box`.
quarn_geom::Rect snug_text_box(const quarn_cos::object::Dict& annotation, const quarn_geom::Rect& box,
                               double border_width, double max_width);
std::optional<quarn_geom::Rect> snug_refit(const quarn_cos::document::Document& document,
                                           quarn_cos::object::ObjRef annotation);
// Whether a circle text box follows its text.
bool is_snug(const quarn_cos::object::Dict& annotation);
// The box's length along the text direction.
double displayed_sides(const quarn_cos::object::Dict& annotation, const quarn_geom::Rect& box);
// The box `text` needs, keeping the current top-left corner.
std::optional<quarn_geom::Rect> fitted_box(const quarn_cos::document::Document& document,
                                           quarn_cos::object::ObjRef annotation, std::string_view text);
// Sets /Rect, /RD and /TQBorderShape for the text box drawn with the shape.
void shape_text_box(quarn_cos::object::Dict& annotation, const quarn_geom::Rect& box,
                    types::BorderShape shape, double border_width);
// Gives the annotation a new text box with everything that depends on it
// (its outline, a callout's line). `force` draws the appearance even over
// text the standard fonts cannot draw.
std::expected<void, AnnotError> apply_text_box(quarn_cos::document::Document& document,
                                               quarn_cos::object::ObjRef annotation,
                                               const quarn_geom::Rect& box, const types::Meta& meta,
                                               bool force);

// ---- Text-box text and look ----

// "{r} {g} {b} rg [{R} {G} {B} RG ]/Helv {size} Tf".
std::string free_text_da(const Colour& text, std::optional<Colour> border, double size);
// Rewrites /DS and /RC from /Contents, /DA and /Q.
void rich_text(quarn_cos::object::Dict& annotation);
std::expected<void, AnnotError> set_contents(quarn_cos::document::Document& document, std::size_t page,
                                             std::size_t annotation, std::string_view text,
                                             const types::Meta& meta);
std::expected<void, AnnotError> set_font_size(quarn_cos::document::Document& document, std::size_t page,
                                              std::size_t annotation, double size, const types::Meta& meta);
std::expected<void, AnnotError> set_border_color(quarn_cos::document::Document& document, std::size_t page,
                                                 std::size_t annotation, std::optional<Colour> colour,
                                                 const types::Meta& meta);
std::expected<void, AnnotError> set_border_shape(quarn_cos::document::Document& document, std::size_t page,
                                                 std::size_t annotation, types::BorderShape shape,
                                                 const types::Meta& meta);

// ---- Style, fill, opacity and lock ----

std::expected<void, AnnotError> set_style(quarn_cos::document::Document& document, std::size_t page,
                                          std::size_t annotation, std::optional<Colour> colour,
                                          std::optional<double> opacity, std::optional<double> width,
                                          std::optional<std::vector<types::LineEnding>> endings,
                                          const types::Meta& meta);
// No colour removes the fill.
std::expected<void, AnnotError> set_fill(quarn_cos::document::Document& document, std::size_t page,
                                         std::size_t annotation, std::optional<Colour> colour,
                                         const types::Meta& meta);
std::expected<void, AnnotError> set_part_opacity(quarn_cos::document::Document& document, std::size_t page,
                                                 std::size_t annotation, std::optional<double> fill,
                                                 std::optional<double> text, const types::Meta& meta);
// Allowed whatever the current lock; changes neither /M nor the appearance.
std::expected<void, AnnotError> set_locked(quarn_cos::document::Document& document, std::size_t page,
                                           std::size_t annotation, bool locked);

// ---- Replies, states, deletion ----

using Thread = std::unordered_set<quarn_cos::object::ObjRef>;

// The start, its pop-up and every entry of the page whose /IRT or /Parent
// leads to a member, transitively, with their pop-ups. Direct entries are
// keyed by their /Popup reference. Empty without a start.
Thread with_replies_and_popups(const quarn_cos::document::Document& document,
                               std::span<const quarn_cos::object::Object> entries,
                               std::optional<quarn_cos::object::ObjRef> start);
// Whether a page entry is removed together with the thread.
bool goes_with(const quarn_cos::object::Object& entry, const Thread& thread);

// Adds a reply (with a review state when one is given) and answers its
// position in the page's /Annots.
std::expected<std::size_t, AnnotError> reply(quarn_cos::document::Document& document, std::size_t page,
                                             std::size_t annotation, std::string_view text,
                                             std::string_view author, const types::Meta& meta,
                                             std::optional<types::ReviewState> state);
std::expected<std::size_t, AnnotError> add_reply(quarn_cos::document::Document& document, std::size_t page,
                                                 std::size_t annotation, std::string_view text,
                                                 std::string_view author, const types::Meta& meta);
std::expected<std::size_t, AnnotError> set_review_state(quarn_cos::document::Document& document,
                                                        std::size_t page, std::size_t annotation,
                                                        types::ReviewState state, std::string_view author,
                                                        const types::Meta& meta);
std::expected<std::size_t, AnnotError> set_marked(quarn_cos::document::Document& document, std::size_t page,
                                                  std::size_t annotation, bool marked,
                                                  std::string_view author, const types::Meta& meta);

// Succeeds when the annotation may be deleted: it exists, it is not locked,
// and no annotation deleted with it (its pop-up and its whole reply thread)
// is locked.
std::expected<void, AnnotError> deletable(const quarn_cos::document::Document& document, std::size_t page,
                                          std::size_t annotation);
// Takes the annotation and its thread off the page (the objects stay in the
// file, listed on no page). Does not check locks.
std::expected<void, AnnotError> lift_annotation(quarn_cos::document::Document& document, std::size_t page,
                                                std::size_t annotation);
std::expected<void, AnnotError> delete_annotation(quarn_cos::document::Document& document, std::size_t page,
                                                  std::size_t annotation);

// A strike-out over the old text (`quads`, /QuadPoints order) and a caret
// holding `text`, each with its own style and metadata. Answers the
// strike-out's position in the page's /Annots.
std::expected<std::size_t, AnnotError> add_text_replacement(
    quarn_cos::document::Document& document, std::size_t page, std::span<const Quad> quads,
    std::string_view text, std::string_view author, const types::Style& strike_style,
    const types::Style& caret_style, const types::Meta& strike_meta, const types::Meta& caret_meta);

// ---- Ink erasing ----

// Removes what a round eraser of `radius` passes over along `path`; a
// drawing erased completely is deleted with its thread. Answers whether
// anything was erased.
std::expected<bool, AnnotError> erase_ink(quarn_cos::document::Document& document, std::size_t page,
                                          std::size_t annotation, std::span<const quarn_geom::Point> path,
                                          double radius, const types::Meta& meta);

}  // namespace quarn_annot::modify
