#pragma once
// File names the workflows give what they write.

#include <string>
#include <string_view>

namespace quarn_desktop::workflows::files {

// The file name an attachment is opened or saved under.
std::string attachment_file_name(std::string_view name);

}  // namespace quarn_desktop::workflows::files
