/*
 * Gives quarn_content the MuPDF adapter's inline image reader, only when install_content_reader is
 * called.
 */
#include "quarn_render/content_reader.hpp"

#include "mupdf/adapter.hpp"
#include "quarn_content/inline_image.hpp"

namespace quarn_render {

void install_content_reader() { quarn_content::set_content_reader(&mupdf::read_inline_image); }

}  // namespace quarn_render
