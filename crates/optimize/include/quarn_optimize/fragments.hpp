#pragma once
// Joining of page pictures drawn as stacked strips: runs of at least four
// image strips forming one vertical stack in a page's content are painted
// into one new image drawn in their place.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_optimize/options.hpp"
#include "quarn_optimize/survey.hpp"

namespace quarn_optimize::fragments {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// One q cm… Do Q group of the operator list.
struct Group {
  std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
  std::size_t next = 0;  // index just after the group's Q
  std::string name;      // the XObject name given to Do
};

struct FragmentImage {
  Object color_space;
  ObjRef image;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t components = 0;
};

struct Fragment {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ObjRef image;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::optional<Group> group_at(std::span<const quarn_content::Op> ops, std::size_t index);
std::optional<FragmentImage> fragment_image(const Document& document, const Dict& xobjects,
                                            std::string_view name);
// Whether the fragments form one vertical stack; sorts them top first.
bool stacked(std::vector<Fragment>& fragments);
// Enters name → image in the page's own resources (see merge_page).
std::expected<void, quarn_cos::CosError> add_xobject(Document& document, ObjRef page, const Dict& effective,
                                                     const std::string& name, ObjRef image);

// Merges the page's runs of stacked image fragments into one image each;
// returns how many fragments were replaced. When the content is left as it
// was, `read` (if given) receives it as read, for the survey.
std::expected<std::uint64_t, OptimizeError> merge_page(Document& document, ObjRef page,
                                                       OptimizeReport& report, const Progress& progress,
                                                       quarn_cos::budget::ImageBudget& budget,
                                                       std::optional<images::ReadContent>* read = nullptr);

}  // namespace quarn_optimize::fragments
