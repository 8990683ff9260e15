/*
 * Works out what a request costs in bytes of text, which the host charges against its budget, and
 * builds the events for documents and fields.
 */
#include "quarn_js/model.hpp"

#include <limits>
#include <type_traits>

namespace quarn_js::model {
namespace {

// Compares before adding so the sum cannot wrap; a sum too large gives the maximum.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

}  // namespace

std::uint64_t request_cost(const Request& request) {
  return std::visit(
      [](const auto& r) -> std::uint64_t {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, request::ResetForm>) {
          std::uint64_t cost = 0;
          // Each name costs 24 on top of its length, so even empty names use up budget: "ab" and
          // "c" cost 26 + 25 = 51.
          for (const auto& name : r.names) cost = add_sat(cost, add_sat(name.size(), 24));
          return cost;
        } else if constexpr (std::is_same_v<R, request::LaunchUrl> ||
                             std::is_same_v<R, request::SubmitForm>) {
          return r.url.size();
        } else if constexpr (std::is_same_v<R, request::FocusField>) {
          return r.name.size();
        } else {
          // Other kinds of request cost nothing here and are limited by the host's request count
          // alone.
          return 0;
        }
      },
      request);
}

Event Event::doc(std::string name) {
  return Event{.name = std::move(name),
               .type = "Doc",
               .value = {},
               .change = {},
               .target = std::nullopt,
               .will_commit = false};
}

// Unlike a document event, this one has a target and a value and is marked as committing.
Event Event::field(std::string name, std::string target, std::string value) {
  return Event{.name = std::move(name),
               .type = "Field",
               .value = std::move(value),
               .change = {},
               .target = std::move(target),
               .will_commit = true};
}

}  // namespace quarn_js::model
