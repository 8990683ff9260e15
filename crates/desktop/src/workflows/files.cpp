#include "quarn_desktop/workflows/files.hpp"

#include "quarn_render/inspect/resources.hpp"

namespace quarn_desktop::workflows::files {

std::string attachment_file_name(std::string_view name) { return quarn_render::inspect::resources::safe_file_name(name); }

}  // namespace quarn_desktop::workflows::files
