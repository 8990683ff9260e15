#pragma once
// The toolkit facade every widget draws through.

#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/input.hpp"
#include "weft_ui/tk/layer.hpp"
#include "weft_ui/tk/memory.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/style.hpp"
#include "weft_ui/tk/ui.hpp"
