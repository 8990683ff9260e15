# Forms: reading a large form's fields, next to qpdf's form listing.
quarn_bench(bench_forms SOURCES ${CMAKE_CURRENT_LIST_DIR}/forms_bench.cpp DEPS quarn_forms)
