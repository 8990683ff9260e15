#pragma once
// The data of an XFA form as a file of its own: exported as plain XML data
// or as an XDP package, imported from either (or from a bare data file),
// and pictures stored in the data of image fields. Import and pictures go
// through the datasets writer; export only reads. Password values never
// leave in an export.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/import_node.hpp"
#include "quarn_xfa/data/located.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_xfa::data::import {

inline constexpr std::string_view kXdpPdfNs = "http://ns.adobe.com/xdp/pdf/";
inline constexpr std::size_t kMaxDataFileBytes = 16'777'216;
inline constexpr std::size_t kMaxDataFileDepth = 64;
inline constexpr std::size_t kMaxImageBytes = 8'388'608;

// What one data file may still spend while it is read.
struct ImportBudget {
  std::size_t nodes = 1'000'000;
  std::size_t bytes = 67'108'864;
};

struct Imported {
  std::vector<std::string> warnings;
  std::size_t nodes = 0;  // every imported element, nested ones included
  quarn_cos::object::ObjRef written;
};

// The form's data file: an XDP package when `xdp`, else the bare data XML;
// `file_name` names the source document in an XDP package.
std::expected<std::string, XfaError> export_data(const quarn_cos::document::Document& document, bool xdp,
                                                 std::string_view file_name);
// The datasets packet's text (the whole XDP when the form keeps one stream).
std::expected<std::optional<std::string>, quarn_cos::CosError> datasets_packet(
    const quarn_cos::document::Document& document);
// The element's markup with the namespace declarations it relies on added.
std::optional<std::string> element_markup(std::string_view source, const located::Tree& tree,
                                          std::size_t element);

std::expected<Imported, XfaError> import_data(quarn_cos::document::Document& document, std::string_view text,
                                              std::optional<std::string_view> root_name,
                                              std::optional<quarn_cos::object::ObjRef> hint);
// The nodes to put in the data element.
std::expected<std::vector<ImportNode>, XfaError> parse_data_file(std::string_view text,
                                                                 std::optional<std::string_view> root_name);
std::expected<ImportNode, XfaError> import_node(const located::Tree& tree, std::size_t element,
                                                std::size_t depth, ImportBudget& budget);

std::expected<write::DatasetsWrite, XfaError> write_data_image(quarn_cos::document::Document& document,
                                                               const DataPath& path,
                                                               std::string_view content_type,
                                                               const std::vector<std::uint8_t>& bytes,
                                                               std::optional<quarn_cos::object::ObjRef> hint);

}  // namespace quarn_xfa::data::import
