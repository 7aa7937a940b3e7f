// A call made through the generic method frames (molecule_frames.hpp), whose
// result or error is a Python object by the time it returns, with a Ctrl-C
// caught while it ran (interrupts.hpp) raised as KeyboardInterrupt in place
// of either: a computation that an interrupt cut short fails, and its
// failure is the interrupt, not an error of its own.
#pragma once

#include <Python.h>

#include "python/src/machinery/interrupts.hpp"

namespace tarvex::py {

template <class Call>
PyObject* unless_interrupted(Call&& call) {
  const InterruptWatch watch;
  PyObject* given = call();
  if (given == nullptr) {
    PyObject* raised = PyErr_GetRaisedException();
    if (watch.interrupted()) {
      Py_XDECREF(raised);
      return nullptr;
    }
    PyErr_SetRaisedException(raised);
    return nullptr;
  }
  if (watch.interrupted()) {
    Py_DECREF(given);
    return nullptr;
  }
  return given;
}

// A read of a file by path, during which Ctrl-C may end a wait for the
// writer of a FIFO (the library's handler is in place): KeyboardInterrupt
// then replaces what the read returned. A regular file's read is over in
// moments, and an interrupt during it is raised after it.
template <class Read>
PyObject* read_unless_interrupted(Read&& read) {
  return unless_interrupted([&] {
    const InterruptScope scope;
    return read();
  });
}

}  // namespace tarvex::py
