/*
 * Hands the command line to quarn_cli::main and returns its status.
 */
#include "quarn_cli/entry.hpp"

int main(int argc, char** argv) { return quarn_cli::main(argc, argv); }
