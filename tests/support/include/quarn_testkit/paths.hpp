#pragma once
// Where a test program finds what it reads and runs: the source tree, the
// tests folder of its crate, the programs it starts, the recognition models.
// The build writes these answers into one small source of each test program
// (see quarn_tests in cmake/quarn.cmake) rather than onto every compile line,
// so the test sources compile the same in any clone and the compiler cache
// serves a clone in another folder. A program that asks for a path its build
// does not give it fails to link.
//
// The shared PDF collection is `quarn_testkit::corpus_dir()` (corpus.hpp).

namespace quarn_testkit::paths {

const char* source_dir();      // the checkout's root
const char* test_data_dir();   // the tests folder of the crate under test
const char* cli_exe();         // the built quarn-cli
const char* cli_hooked_exe();  // quarn-cli with the test hooks linked in
const char* quarn_exe();       // the built desktop program
const char* models_dir();      // the fetched recognition models
const char* artefact_dir();    // where a window test leaves its pictures

}  // namespace quarn_testkit::paths
