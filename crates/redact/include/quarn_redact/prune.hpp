#pragma once
// Unlinking what rewritten content no longer draws: XObject names, property
// lists and patterns, and the doomed objects wherever else they are linked.
//
// A name stays whenever any content reading the same resources still uses
// it: the content itself, a form without resources of its own that it
// draws, or the glyph procedures of a Type 3 font without resources of its
// own that it selects (those read the resources of the text that shows
// them). What can't be read completely is refused, never guessed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"

namespace quarn_redact::interp::prune {

// A content: its streams' decoded bytes, joined in order.
using Content = std::vector<std::string>;

// Whether a content draws an XObject name.
enum class Draws : std::uint8_t { NotDrawn = 0, Drawn = 1, Unknown = 2 };

inline constexpr std::size_t kMaxOps = 2'000'000;
inline constexpr std::size_t kMaxVisited = 2'000'000;
inline constexpr std::uint64_t kFormDecodeLimit = 1ULL << 30;
inline constexpr unsigned kMaxDrawDepth = 50;
inline constexpr std::size_t kMaxTreeNodes = 1'000'000;
inline constexpr std::size_t kMaxSharedForms = 1'000'000;

// A resource category of `resources` resolved to a copy; empty when absent
// or not a dictionary.
quarn_cos::object::Dict category(const quarn_cos::document::Document& document,
                                 const quarn_cos::object::Dict& resources, std::string_view key);

// The operators of `ops` followed by those of everything they draw that
// reads the same resources (forms without usable resources, glyph
// procedures of Type 3 fonts without usable resources), to any depth.
// Refuses with `message` what can't be read completely or passes the caps.
std::expected<std::vector<quarn_content::Op>, quarn_cos::CosError> with_inherited_ops(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
    std::vector<quarn_content::Op> ops, std::string_view message);

// The operators of the content and of what it draws that reads the same
// resources.
std::expected<std::vector<quarn_content::Op>, quarn_cos::CosError> resource_ops(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
    const Content& content);

// Whether the content draws `name` through `xobjects`, looking into forms
// without Resources drawn through the same dictionary and, when `resources`
// is given, into the glyph procedures of Type 3 fonts without Resources that
// it selects. `visited` is shared by the recursion.
Draws content_draws(const quarn_cos::document::Document& document, const Content& content,
                    const quarn_cos::object::Dict& xobjects, std::string_view name, unsigned depth,
                    std::unordered_set<quarn_cos::object::ObjRef>& visited,
                    const quarn_cos::object::Dict* resources = nullptr);

// Removes from the XObject category dictionary each of `names` that no Do of
// the content (or of the forms it draws that read the same resources) draws.
// A name whose use can't be established stays.
void prune(const quarn_cos::document::Document& document, quarn_cos::object::Dict& xobjects,
           const std::vector<std::string>& names, const Content& content);
// As above, also keeping names that glyph procedures of Type 3 fonts without
// resources of their own, selected from `resources`, draw.
void prune(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
           quarn_cos::object::Dict& xobjects, const std::vector<std::string>& names, const Content& content);
// Drops the Properties entries the content no longer names; gives their
// values.
std::expected<std::vector<quarn_cos::object::Object>, quarn_cos::CosError> prune_properties(
    const quarn_cos::document::Document& document, quarn_cos::object::Dict& resources,
    const Content& content);
// Drops the XObject entries the content no longer draws (an emptied XObject
// dictionary stays in place).
std::expected<void, quarn_cos::CosError> prune_form_resources(const quarn_cos::document::Document& document,
                                                              quarn_cos::object::Dict& resources,
                                                              const Content& content);

// Drops the Shading entries no sh of the content (or of what it draws that
// reads the same resources) paints any more: a shading cut from under a
// mark must not stay in the file through its resource entry. Gives the
// references of the entries dropped, for unlinking them from resources
// other pages share.
std::expected<std::vector<quarn_cos::object::ObjRef>, quarn_cos::CosError> prune_shadings(
    const quarn_cos::document::Document& document, quarn_cos::object::Dict& resources, const Content& content);
// Drops those of `names` from Properties that none of the contents (each
// read with `resources`) uses; gives whether anything went.
std::expected<bool, quarn_cos::CosError> prune_retired_properties(
    const quarn_cos::document::Document& document, quarn_cos::object::Dict& resources,
    const std::vector<std::string>& names, const std::vector<Content>& contents);
// Unlinks the removed XObjects and retired property values from every
// resource dictionary that still names them but whose content no longer
// draws them.
std::expected<void, RedactError> unlink_doomed(quarn_cos::document::Document& document,
                                               std::span<const quarn_cos::object::ObjRef> doomed,
                                               std::span<const quarn_cos::object::Object> retired);
// The shared-form half of unlink_doomed: every form reached from `roots`
// (resource dictionaries) through XObject resources, to any depth.
std::expected<void, RedactError> unlink_from_forms(
    quarn_cos::document::Document& document, std::vector<quarn_cos::object::Dict> roots,
    const std::unordered_set<quarn_cos::object::ObjRef>& doomed,
    std::span<const quarn_cos::object::Object> retired);
std::expected<void, RedactError> unlink_pruned_patterns(quarn_cos::document::Document& document,
                                                        std::span<const quarn_cos::object::ObjRef> patterns);

}  // namespace quarn_redact::interp::prune
