#pragma once
// Putting a laid-out form into its document: the generated pages replace the
// page tree's pages, the generated fields join the AcroForm with the fonts
// their appearance strings name, signed signatures and embedded pictures of
// an earlier layout carry over, the layout's record goes into the AcroForm
// and the usage rights, which a changed form voids, come out.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/layout/items.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace quarn_xfa::pdf {

struct Written {
  std::vector<std::string> warnings;  // the emitter's notes, in the order they arose
  std::uint32_t pages = 0;
  std::uint32_t fields = 0;  // widgets written as fields or as kids of a field group
  bool usage_rights_removed = false;
};

// Bounds on what is read of the document before writing: page references and
// picture digests scanned, field dictionaries visited and how deep.
inline constexpr std::size_t kMaxScannedPages = 10000;
inline constexpr std::size_t kMaxFieldsVisited = 20000;
inline constexpr std::size_t kMaxFieldDepth = 32;

// Changes `document` in place. On an error what was already added stays:
// callers work on a copy of the document.
std::expected<Written, XfaError> write_form(quarn_cos::document::Document& document,
                                            const layout::items::Form& form);

}  // namespace quarn_xfa::pdf
