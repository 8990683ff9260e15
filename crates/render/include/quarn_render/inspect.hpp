#pragma once
// The inspector's read-only summary of a document: what the panels, dialogs
// and automation tools read instead of the PDF objects.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_render/inspect/model.hpp"

namespace quarn_render::inspect {

struct DocInfo {
  std::optional<std::string> title;
  std::optional<std::string> author;
  std::optional<std::string> subject;
  std::optional<std::string> keywords;
  std::optional<std::string> creator;
  std::optional<std::string> producer;
  std::vector<std::pair<std::string, std::string>> custom_info;
  std::string version;
  std::vector<model::PageInfo> pages;
  std::vector<model::OutlineItem> outline;
  std::vector<model::Annotation> annotations;
  std::vector<model::Field> fields;
  std::vector<model::Link> links;
  std::vector<model::Layer> layers;
  std::vector<std::vector<model::Ref>> layer_radio_groups;
  std::vector<model::FontInfo> fonts;
  std::vector<model::Attachment> attachments;
  std::vector<model::Transition> transitions;
  std::vector<std::string> warnings;
  std::optional<model::Destination> open_action;
  std::uint64_t file_size = 0;
  bool encrypted = false;
  bool tagged = false;
  bool has_javascript = false;
  bool outline_truncated = false;
  std::optional<bool> xfa_dynamic;

  DocInfo clone() const { return *this; }
  bool operator==(const DocInfo&) const = default;
};

}  // namespace quarn_render::inspect
