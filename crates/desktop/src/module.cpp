// The desktop library's modules live in the folders beside this file.
