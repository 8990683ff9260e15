#pragma once
// What deleting pages leaves behind: page labels shifted so that every kept
// page keeps its label, widgets of removed pages taken out of the field tree,
// named destinations, bookmarks, links and the open action that lead to a
// removed page dropped, and the removed page objects freed.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"

namespace quarn_organize {

using PageList = std::vector<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::Dict>>;

// Runs the four clean-up steps in order after the tree was rebuilt with the
// kept pages: labels (`deleted` sorted, without repeats), fields,
// destinations, freeing of `removed`.
std::expected<void, OrganizeError> clean_up_removed(quarn_cos::document::Document& document,
                                                    const std::vector<std::size_t>& deleted,
                                                    const std::vector<quarn_cos::object::ObjRef>& removed,
                                                    const PageList& kept);

// Moves each label range to where its first page (or the first kept page
// after it) now is. A failure to read the labels skips the step.
std::expected<void, OrganizeError> shift_labels(quarn_cos::document::Document& document,
                                                const std::vector<std::size_t>& deleted);

// Takes the widgets of the removed pages out of their fields' /Kids (or out
// of /AcroForm /Fields), and fields left without kids out in turn.
std::expected<void, OrganizeError> drop_widgets(quarn_cos::document::Document& document,
                                                const std::vector<quarn_cos::object::ObjRef>& removed);

// Drops named destinations, bookmark and link destinations and GoTo actions,
// and the open action, that lead to a removed page.
std::expected<void, OrganizeError> drop_destinations_to(quarn_cos::document::Document& document,
                                                        const std::vector<quarn_cos::object::ObjRef>& removed,
                                                        const PageList& kept);

// Removes the entries of a legacy /Dests dictionary that point at a removed
// page, appending their keys to `removed_names`; whether any was removed.
bool prune_legacy(const quarn_cos::document::Document& document, quarn_cos::object::Dict& dests,
                  const std::vector<quarn_cos::object::ObjRef>& removed, std::vector<std::string>& removed_names);

// Prunes the name tree under one root slot; nodes held by reference are
// stored back. Answers the changed root when the root is a direct
// dictionary that changed.
std::expected<std::optional<quarn_cos::object::Dict>, OrganizeError> prune_tree_slot(
    quarn_cos::document::Document& document, const quarn_cos::object::Object& slot,
    const std::vector<quarn_cos::object::ObjRef>& removed, std::vector<std::string>& removed_names);

// Drops the pairs of one node's /Names that point at a removed page and
// queues its kids (in array order when popped); whether /Names changed.
bool prune_tree_node(const quarn_cos::document::Document& document, quarn_cos::object::Dict& node,
                     const std::vector<quarn_cos::object::ObjRef>& removed, std::vector<std::string>& removed_names,
                     std::vector<quarn_cos::object::ObjRef>& to_visit);

}  // namespace quarn_organize
