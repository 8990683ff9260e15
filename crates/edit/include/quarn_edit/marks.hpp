#pragma once
// Numbers, colours, pictures and text macros as the drawings of added content
// and page marks write them.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/mark_settings.hpp"

namespace quarn_edit::marks {

// At most three decimals, trailing zeros and point removed; magnitudes below
// 0.0005, negative zero and values that are not finite are written "0".
std::string n(double value);
// As the object layer writes a real number object (shortest round trip).
std::string matrix_number(double value);

// The fill-colour operator, each component clamped to 0..1.
std::string rgb(const std::array<double, 3>& colour);

// Draws the picture centred in a w × h box at the origin, scaled, turned
// about the box centre and moved by the offsets.
std::string picture(const Picture& picture, double w, double h, double scale, double rotation, double offset_x,
                    double offset_y);

// The page's XObject resource name of the picture.
std::string picture_name(const Picture& picture);

// Registers the picture under picture_name in a direct copy of the page's
// resources.
std::expected<void, EditError> add_picture_resource(quarn_cos::document::Document& document,
                                                    quarn_cos::object::ObjRef page, const Picture& picture);

// The text with its page-number, date and Bates macros (<<1>>, <<n>>,
// <<yyyy-mm-dd>>, <<Bates Number#6#1##>> ...) filled in.
std::string expand(std::string_view text, std::uint32_t page, std::uint64_t page_count, std::uint64_t bates,
                   const Date& date);

// The text without Unicode white space at either end.
std::string_view trimmed(std::string_view text);

}  // namespace quarn_edit::marks
