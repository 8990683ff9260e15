#pragma once
// The few window calls GLFW lacks, made on the window system directly. Kept
// apart so that the window system's headers and their macros stay out of
// the shell.

struct GLFWwindow;

namespace weft_ui::shell {

// Takes back a request for the user's attention: the inverse of
// glfwRequestWindowAttention. Does nothing where the window system is not X11.
void cancel_window_attention(GLFWwindow* window);

}  // namespace weft_ui::shell
