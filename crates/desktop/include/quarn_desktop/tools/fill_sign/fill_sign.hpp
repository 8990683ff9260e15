#pragma once
// Fill & Sign: the edits that put marks, text and the saved signature or
// initials on a page at a click. Nothing here changes a document; each
// function yields at most one edit for the application to apply.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/tool_states/type_box.hpp"
#include "quarn_desktop/tools/tool_rows.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_desktop::tools::fill_sign {

using tool_states::fill_sign::TextStyle;
using tool_states::fill_sign::TypeBox;

using tool_rows::FillTool;
using SavedSig = prefs::SavedSig;
using quarn_engine::edit::Edit;

// A drawn signature's pad width is this many points on the page; a typed
// one is at most this wide.
inline constexpr double kPadPoints = 150;
inline constexpr double kSignatureHeight = 32;
inline constexpr double kInitialsHeight = 24;

// A check, cross or dot in a 12 × 12 box centred on the point, or a line of
// 36 × 4 (4 × 36 on a page turned a quarter); none for the other tools and
// for a point that is not finite.
std::optional<Edit> mark_at(FillTool tool, std::size_t page, double x, double y, std::uint16_t rotation,
                            std::string author);
// The drawn strokes at the anchor: the pad's left edge on it, the ink
// centred on it vertically, turned with the page; none without a point.
std::optional<Edit> signature_at(std::size_t page, double x, double y, const prefs::Strokes& strokes,
                                 std::uint16_t rotation, std::string author);
// The saved signature (or initials) at the anchor; none when it can't be
// placed there.
std::optional<Edit> place(std::size_t page, const quarn_render::inspect::model::PageInfo& info, double x, double y,
                          const SavedSig& sig, bool initials, std::string author);

// Fill & Sign text (the Text and Date tools) at the anchor, sized to the
// text: a border counts only from above 0 to 12 points, a text colour only
// with every component from 0 to 1 (else black).
Edit typed_with(std::size_t page, double x, double y, std::string text, double size, std::uint16_t rotation,
                std::string author, const TextStyle& style);
// The typed box as its edit; none when its text is blank.
std::optional<Edit> typed_box(const TypeBox& box, std::uint16_t rotation);
// The anchor of a click: moved up the page as it is shown by 0.6 × the
// text size, so the text's first line sits on the click.
std::pair<double, double> text_anchor(double x, double y, double size, std::uint16_t rotation);

// Whether two saved values are the same: coordinates compared as numbers,
// so a drawing holding NaN never equals anything, not even itself.
bool same(const SavedSig& a, const SavedSig& b);

}  // namespace quarn_desktop::tools::fill_sign
