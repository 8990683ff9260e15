#include "quarn_create/error.hpp"
