#include "shell_native.hpp"

#include <X11/Xlib.h>

// GLFW's native access for X11 (glfw3native.h, whose X11 part also wants
// the XRandR headers, which nothing here uses).
extern "C" {
Display* glfwGetX11Display(void);
Window glfwGetX11Window(GLFWwindow* window);
}

namespace weft_ui::shell {

void cancel_window_attention(GLFWwindow* window) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (display == nullptr || handle == 0) return;
  // The same _NET_WM_STATE message GLFW sends to ask, with "remove" for "add".
  XEvent event{};
  event.type = ClientMessage;
  event.xclient.window = handle;
  event.xclient.format = 32;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  constexpr long kRemove = 0;
  constexpr long kFromApplication = 1;
  event.xclient.data.l[0] = kRemove;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False));
  event.xclient.data.l[3] = kFromApplication;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XFlush(display);
}

}  // namespace weft_ui::shell
