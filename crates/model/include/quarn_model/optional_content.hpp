#pragma once
// Which optional-content groups a document's default view shows, read once,
// and whether content that names a group or a membership dictionary shows.
// Every list read is capped and visibility expressions are followed to a
// bounded depth and number of steps; what can't be followed is Unknown.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/source.hpp"

namespace quarn_model::optional_content {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_model::Source;

// References taken from one list (/OCGs, /ON, /OFF, a membership's /OCGs).
inline constexpr std::size_t kMaxListed = 65536;
// Limits of one visibility-expression evaluation.
inline constexpr std::size_t kExpressionDepth = 64;
inline constexpr std::uint32_t kExpressionSteps = 4096;
inline constexpr std::size_t kMaxOperands = 4096;

enum class Visibility : std::uint8_t { Off, On, Unknown };

// A part of the settings that could not be read.
struct Gap {
  std::string what;
  std::string reason;
};

// The default view (/OCProperties /D) as read.
struct Configuration {
  bool found = false;  // /D was there and was a dictionary
  bool base_on = true;
  // References as listed, capped: the document's /OCGs and /D's /ON and /OFF.
  std::vector<ObjRef> groups, on, off;
  std::unordered_set<ObjRef> on_set, off_set;
  std::vector<Gap> gaps;

  // Whether the view shows a group: /OFF first, then /ON, then /BaseState;
  // /AS print states, when read, count.
  bool shown(ObjRef group) const;
  // The groups /OCGs lists that the view hides, the list departing from
  // /BaseState deciding alone (a group both lists name shows under OFF):
  // under OFF those of /OCGs not ON, in /OCGs order; under ON those of /OFF
  // that /OCGs lists, in /OFF order.
  std::vector<ObjRef> hidden_groups() const;
};

struct ReadOptions {
  // Accept a stream's dictionary where a dictionary is expected.
  bool stream_dicts = false;
  // Apply the view's /AS entries for the Print event: each group they name
  // prints or not as its /Usage /Print /PrintState says.
  bool print_usage = false;
  // Read nothing more (not /OCGs) when there is no default view.
  bool need_view = false;
};

// Reads the default configuration of an /OCProperties dictionary.
Configuration read_configuration(const Source& source, const Dict& properties, const ReadOptions& options = {});
// The same from a document's catalog; not found when there is none.
Configuration read_configuration(const quarn_cos::document::Document& document, const ReadOptions& options = {});

enum class Policy : std::uint8_t { AnyOn, AllOn, AnyOff, AllOff };

struct MembershipRules {
  // Follow /VE, which then decides alone.
  bool expressions = true;
  // Read an indirect /P.
  bool policy_by_reference = true;
  // What a /P that names none of the four policies means.
  Policy unknown_policy = Policy::AllOn;
};

using Shown = std::function<bool(ObjRef)>;

// The groups a membership dictionary's /OCGs names (one group or an array).
std::vector<ObjRef> member_groups(const Source& source, const Dict& membership);
// Whether a membership dictionary shows its content. Unknown only when its
// /VE can't be followed to the end.
Visibility membership(const Source& source, const Dict& membership, const Shown& shown,
                      const MembershipRules& rules = {});
// A visibility expression: a group, or [/And ...], [/Or ...], [/Not x].
Visibility expression(const Source& source, const Object& node, const Shown& shown);
// An /OC value: a group, a membership dictionary, or anything else (shown).
Visibility visible(const Source& source, const Object& oc, const Shown& shown, const MembershipRules& rules = {});

}  // namespace quarn_model::optional_content
