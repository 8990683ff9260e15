#pragma once
// Changed form data stored in the document's datasets packet: the packet is
// decoded, edited in place batch by batch, checked, re-encoded the way it
// came and stored as a Flate stream the form points at.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/merge.hpp"
#include "quarn_xfa/data/values.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/model.hpp"
#include "quarn_xfa/packets.hpp"

namespace quarn_xfa::data::write {

using quarn_cos::object::ObjRef;

struct DatasetsWrite {
  std::vector<std::string> warnings;
  std::optional<ObjRef> written;  // the stream now holding the packet
  bool changed = false;           // the AcroForm (or the catalog holding it) was updated
  bool operator==(const DatasetsWrite&) const = default;
};

inline constexpr std::uint32_t kMaxInstancesPerOp = 10000;
inline constexpr std::size_t kMaxInstanceWants = 200000;

// The fields' values stored in the data; `hint` names a stream this caller
// wrote before, which may be overwritten in place.
std::expected<DatasetsWrite, XfaError> write_datasets_with(quarn_cos::document::Document& document,
                                                           const model::Template* form,
                                                           const std::vector<values::FieldDatum>& fields,
                                                           std::optional<ObjRef> hint);
// A script run's data operations stored in the data.
std::expected<DatasetsWrite, XfaError> write_data_ops(quarn_cos::document::Document& document,
                                                      const std::vector<DataOp>& operations,
                                                      std::optional<ObjRef> hint);
std::expected<DatasetsWrite, XfaError> rewrite(quarn_cos::document::Document& document,
                                               const std::vector<DatasetsChange>& batches,
                                               std::optional<ObjRef> hint);
// The datasets stream (or the one XDP stream) the form refers to.
std::optional<ObjRef> datasets_stream_ref(const quarn_cos::document::Document& document);
std::optional<std::pair<std::string, packets::PacketEncoding>> packet_text(
    const quarn_cos::document::Document& document, const quarn_cos::object::Object& packet,
    std::vector<std::string>& warnings);
ObjRef put_stream(quarn_cos::document::Document& document, const quarn_cos::object::Object& packet,
                  std::optional<ObjRef> hint, const std::vector<std::uint8_t>& bytes);

}  // namespace quarn_xfa::data::write
