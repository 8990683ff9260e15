#pragma once
// Everything of the measurement component in one include.

#include "quarn_measure/annotation.hpp"
#include "quarn_measure/error.hpp"
#include "quarn_measure/point.hpp"
#include "quarn_measure/reading.hpp"
#include "quarn_measure/scale.hpp"
#include "quarn_measure/snap.hpp"
