#pragma once
// Print tickets and print capabilities (Print Schema documents): the job's
// own ticket, the paper the printer offers for a sheet size, and the checks
// that the printer's merged ticket kept what the sheets need.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weft_print/job.hpp"

namespace weft_print::ticket {

inline constexpr std::string_view kPsf = "http://schemas.microsoft.com/windows/2003/08/printing/printschemaframework";
inline constexpr std::string_view kPsk = "http://schemas.microsoft.com/windows/2003/08/printing/printschemakeywords";
inline constexpr std::string_view kXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema";

// Most elements one ticket or capabilities document may hold.
inline constexpr std::size_t kMaxNodes = 100000;
inline constexpr std::size_t kMaxBytes = std::size_t{8} << 20;

struct Attr {
  std::string ns, local, value;
};

struct Element {
  std::string ns, local;
  std::vector<Attr> attrs;
  std::vector<std::pair<std::string, std::string>> declared;  // (prefix, uri) on this start tag
  std::vector<std::unique_ptr<Element>> children;
  std::string text;
  const Element* parent = nullptr;
  std::size_t start = 0;  // byte offset of the start tag's "<" in the parsed text

  bool is(std::string_view ns_, std::string_view local_) const { return ns == ns_ && local == local_; }
  const Attr* attr(std::string_view local_) const;  // an attribute without namespace
  // The namespace `prefix` names in this element's scope.
  std::optional<std::string_view> resolve(std::string_view prefix) const;
};

struct Document {
  std::unique_ptr<Element> root;
};

// Parses a ticket or capabilities document: no document type declarations
// or entities, at most kMaxNodes elements and kMaxBytes of text. The error
// is the reader's description.
std::expected<Document, std::string> parse(std::string_view text);

// A deep copy of the element under `parent`.
std::unique_ptr<Element> clone(const Element& element, const Element* parent);

// Writes the element (and below) back as XML, with the declarations it holds.
std::string serialize(const Element& element);

bool named(const Element& element, std::string_view keyword);
std::optional<std::uint32_t> integer(const Element& element, std::string_view kind, std::string_view keyword);
const Element* feature(const Element& root, std::string_view keyword);
const Element* selected(const Element* feature);

enum class Offered : std::uint8_t { Yes, No, Unknown };
enum class Sides : std::uint8_t { OneSided, TwoSided, Unknown };

// The paper (micrometres) the merged ticket states, or why it is refused.
std::expected<std::pair<std::uint32_t, std::uint32_t>, Error> verify_ticket(std::string_view ticket,
                                                                             std::uint32_t width_um,
                                                                             std::uint32_t height_um,
                                                                             bool landscape);
std::expected<void, Error> verify_job_options(std::string_view ticket, const Job& job, std::size_t sheets,
                                              Offered two_sided, Offered grayscale, Offered collation);
Sides one_job_sides(std::string_view ticket);
bool offered(const Element& root, std::initializer_list<std::string_view> features,
             bool (*test)(const Element& option));

// The three offers of a capabilities document: two-sided, grayscale,
// collation; all Unknown when it cannot be read.
struct Offers {
  Offered two_sided = Offered::Unknown, grayscale = Offered::Unknown, collation = Offered::Unknown;
};
Offers offers(std::string_view capabilities);
// Whether the capabilities offer a two-sided option (false when they cannot
// be read).
std::optional<bool> two_sided(std::string_view capabilities);

struct Paper {
  std::optional<std::string> display_name;
  std::uint32_t width_um = 0, height_um = 0;
  bool keyword = false;
  const Element* option = nullptr;  // in the capabilities document
};
std::vector<Paper> papers(const Element& capabilities_root);
// The driver paper for a sheet of w × h points, if any (position in the list).
std::optional<std::size_t> matching_paper(const std::vector<Paper>& papers, double width, double height);
std::uint32_t micrometres(double points);

// The job's own ticket text.
std::string job_ticket(const Job& job, bool landscape);

// The job's ticket with the chosen paper (a copy of the capabilities'
// option) and the driver's own "no scaling" option put in.
std::expected<std::string, Error> with_paper(std::string_view job_ticket, const Element& capabilities_root,
                                             const Paper& paper);

// Re-spelling a merged ticket in the printer's own prefixes: some drivers
// compare prefixed names in values literally, so each vendor namespace gets
// the prefix the printer's default ticket gives it. Every doubt leaves the
// ticket exactly as it came.
std::vector<std::pair<std::string, std::string>> vendor_prefixes(const Document& document);
std::vector<std::pair<std::size_t, std::string>> declared_prefixes(std::string_view text, std::size_t tag_start);
bool is_qname_value(const Element& element);
bool prefixes_resolve(const Document& document);
std::string respell(std::string_view merged, std::string_view printer_default);

// The empty ticket whose merge gives the printer's default ticket.
std::string empty_ticket();

}  // namespace weft_print::ticket
