// The engine-facing declarations of annot.hpp are defined where they are
// built: appearances and display copies in draw.cpp, lookups in lookup.cpp,
// links in links.cpp.

#include "quarn_annot/annot.hpp"
