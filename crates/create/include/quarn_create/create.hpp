#pragma once
// Everything the creation component offers.

#include "quarn_create/embed.hpp"
#include "quarn_create/error.hpp"
#include "quarn_create/images.hpp"
#include "quarn_create/pages.hpp"
#include "quarn_create/pcx.hpp"
#include "quarn_create/picture.hpp"
#include "quarn_create/source.hpp"
#include "quarn_create/text.hpp"
