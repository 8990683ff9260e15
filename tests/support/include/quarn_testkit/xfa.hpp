#pragma once
// Small XFA form documents for tests: template, datasets and other packets
// given as short texts, kept under the form dictionary's XFA entry either as
// an array of named packets or as one XDP stream, in UTF-8 or UTF-16 with or
// without a byte-order mark.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_testkit::xfa {

inline constexpr std::string_view kTemplateNs = "http://www.xfa.org/schema/xfa-template/3.3/";
inline constexpr std::string_view kDataNs = "http://www.xfa.org/schema/xfa-data/1.0/";
inline constexpr std::string_view kFormNs = "http://www.xfa.org/schema/xfa-form/2.8/";
inline constexpr std::string_view kXdpNs = "urn:quarn:test:xdp";

// "<template xmlns=...>" body "</template>".
std::string template_packet(std::string_view body);
// "<xfa:datasets ...><xfa:data>" data "</xfa:data></xfa:datasets>".
std::string datasets_packet(std::string_view data);
// "<form xmlns=...>" body "</form>": the state a viewer saved.
std::string form_packet(std::string_view body);

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16LeBom, Utf16Be, Utf16BeBom };
// The UTF-8 text's bytes in `encoding`.
std::string encoded(std::string_view utf8, Encoding encoding);

struct Packet {
  std::string name;
  std::string text;  // UTF-8; written in the form's encoding
};

struct Form {
  // Between the XDP preamble and postamble, which the builder adds unless bare.
  std::vector<Packet> packets;
  bool one_stream = false;  // one XDP stream instead of the packet array
  bool bare = false;        // no preamble and postamble: the packets alone, side by side
  std::string declaration;  // written before the preamble ("<?xml ...?>")
  Encoding encoding = Encoding::Utf8;
  bool flate = true;
  std::optional<bool> needs_rendering;       // in the catalog
  std::optional<bool> form_needs_rendering;  // in the form dictionary
  bool usage_rights = false;                 // a /Perms /UR3 signature dictionary
  std::vector<std::string> fields;           // static text fields listed in /Fields
};

// The whole XDP text: declaration, preamble, each packet, postamble.
std::string xdp_text(const Form& form);
Bytes build(const Form& form);
quarn_cos::document::Document open(const Form& form);

}  // namespace quarn_testkit::xfa
