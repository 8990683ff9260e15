// The translation unit the shared precompiled headers are made with; the
// headers are the whole of it.
