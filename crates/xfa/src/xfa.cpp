#include "quarn_xfa/xfa.hpp"
