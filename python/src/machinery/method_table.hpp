// Entries of method tables: the fast-call form with keywords, which every
// method taking arguments uses, cast to the table's function type.
#pragma once

#include "machinery/ref.hpp"

// Expands to the function and flags of a PyMethodDef entry:
//   {"name", TARVEX_FASTCALL(entry), "doc"}; add "| METH_STATIC" for static
// methods.
// The entry may be a template instance whose arguments hold commas.
#define TARVEX_FASTCALL(...)                                                   \
  reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&__VA_ARGS__)), \
      METH_FASTCALL | METH_KEYWORDS
