// Compiled only to build a set of precompiled headers (cmake/TarvexPch.cmake).
