#pragma once
// New data elements as XML text, grown along the data paths of wanted values,
// and the text helpers every data writer shares: escaping values, making
// element names of field names, and collecting the fields that could not be
// written into a few short notes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/data/want.hpp"

namespace quarn_xfa::data::build {

inline constexpr std::size_t kMaxPathSteps = 64;
inline constexpr std::uint32_t kMaxIndex = 10000;

inline constexpr std::string_view kTooDeep =
    "XFA data not written for fields whose data path is too deep or repeats too often";
inline constexpr std::string_view kCharsLeftOut = "Characters XML can't hold were left out of the XFA data of";

// What one call or batch may still create; shared by all its paths so that
// hostile paths stay bounded.
struct Budget {
  std::size_t nodes = 20000;
  std::size_t name_bytes = 4'194'304;
};

// One element being built.
struct Build {
  std::string name;   // already a valid element name
  std::string value;  // unescaped
  std::vector<Build> children;
  // For each element name, the positions in `children` of that name, in
  // creation order: the n-th entry is the child with same-name index n.
  std::map<std::string, std::vector<std::size_t>, std::less<>> index;

  // The element at `path`, creating what is missing within `budget`; null
  // when the path is too long, an index is above kMaxIndex, or the budget
  // would be exceeded (steps made before the refusal stay).
  Build* at(const DataPath& path, Budget& budget);
  // Appends the XML of the children: an element with children writes only
  // them, a leaf its escaped value.
  void write_children(std::string& out) const;
};

// The XML of the new top-level elements for `wants`, a later value for the
// same path replacing an earlier one; fields not written, or written with
// characters left out, are noted under kTooDeep and kCharsLeftOut.
std::string build_children(const std::vector<values::Want>& wants, std::vector<std::string>& notes);

struct Escaped {
  std::string text;
  bool left_out = false;  // characters XML 1.0 cannot carry were dropped
};
Escaped escape(std::string_view text);

// `name` as an XML element name: every character XML 1.0 allows in names is
// kept (the colon aside, which would make a prefix), others become "_", and
// a name that cannot start one gets a leading "_".
std::string xml_name(std::string_view name);

// Lists `label` under `message`: one note per message naming at most five
// labels and then ", …", and no new note once there are 20.
void skipped(std::vector<std::string>& notes, std::string_view message, std::string_view label);

}  // namespace quarn_xfa::data::build
