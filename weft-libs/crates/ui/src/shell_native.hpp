#pragma once
// The few window calls GLFW lacks, made on the window system directly. Kept
// apart so that the window system's headers and their macros stay out of
// the shell.

struct GLFWwindow;

namespace weft_ui::shell {

// Takes back a request for the user's attention: the inverse of
// glfwRequestWindowAttention. Does nothing where the window system is not X11.
void cancel_window_attention(GLFWwindow* window);

// Hands the pointer to the window manager for an interactive move (`direction`
// 8) or a resize from an edge (0 top-left, 1 top, 2 top-right, 3 right, 4
// bottom-right, 5 bottom, 6 bottom-left, 7 left), started with the primary
// button: the _NET_WM_MOVERESIZE request. False when the window system is not
// X11 or its window manager does not announce that request.
bool start_window_move_resize(GLFWwindow* window, long direction);

}  // namespace weft_ui::shell
