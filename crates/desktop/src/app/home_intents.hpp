#pragma once
// What a click on the home screen asked for, carried out by the application
// once the frame has drawn.

#include "quarn_desktop/home/home.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::app {

void carry_out(QuarnApp& app, const home::Intent& intent);

}  // namespace quarn_desktop::app
