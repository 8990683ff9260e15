#include "shell_native.hpp"

#include <X11/Xatom.h>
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

namespace {

// Whether the running window manager lists `atom` in _NET_SUPPORTED; none
// runs, or it lists nothing, counts as no.
bool supported(Display* display, Atom atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // At most 4096 entries: the list of a window manager is a few hundred.
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                         False, XA_ATOM, &type, &format, &count, &after, &data) != Success)
    return false;
  bool found = false;
  if (data != nullptr && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == atom;
  }
  if (data != nullptr) XFree(data);
  return found;
}

}  // namespace

bool start_window_move_resize(GLFWwindow* window, long direction) {
  Display* display = glfwGetX11Display();
  const ::Window handle = glfwGetX11Window(window);
  if (display == nullptr || handle == 0) return false;
  const Atom move_resize = XInternAtom(display, "_NET_WM_MOVERESIZE", False);
  if (!supported(display, move_resize)) return false;
  ::Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, handle, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
  // The press gave this client the pointer; the window manager can take it
  // only once it is let go.
  XUngrabPointer(display, CurrentTime);
  XEvent event{};
  event.type = ClientMessage;
  event.xclient.window = handle;
  event.xclient.format = 32;
  event.xclient.message_type = move_resize;
  constexpr long kFromApplication = 1;
  event.xclient.data.l[0] = root_x;
  event.xclient.data.l[1] = root_y;
  event.xclient.data.l[2] = direction;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = kFromApplication;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XFlush(display);
  return true;
}

}  // namespace weft_ui::shell
