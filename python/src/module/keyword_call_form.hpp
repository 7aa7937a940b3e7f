// The dispatch of a keyword call form in native code. A short method with
// keyword call forms is called far more often without configuration than
// with it; a Python wrapper on every call costs more than many of the
// methods themselves. The native form decides per call, in a few pointer
// comparisons, whether the call is a configured one: if not, it passes the
// arguments as they came to the native short form; if so, it builds the
// parameter objects and calls the configured form by a plan made once per
// call shape, or leaves the call to the Python wrapper.
#pragma once

#include "python/src/machinery/ref.hpp"

namespace tarvex::py {

// The type of native call forms, created once per process: called as
// `form(short, configured_call, trigger_keywords, configuration_classes)`
// it makes a form that runs `configured_call` when a keyword of the
// frozenset `trigger_keywords` is given or a positional argument is an
// instance of one of the tuple `configuration_classes`, and `short`
// otherwise. An optional fifth argument `(configured, arity, slots)`, with
// `slots` a tuple of (position, class) pairs, sends a configured call of
// exactly `arity` positional arguments and no keywords, an instance of the
// class at every slot's position, to `configured` instead of
// `configured_call`. An optional sixth argument, a callable `planner`,
// lays out the other configured calls: called once per shape as
// `planner(count, names)` (the number of positional arguments and the
// tuple of keyword names) it gives None (calls of that shape go to
// `configured_call`) or `(constants, steps, final)`: each step
// `(class, indices, names)` makes a parameter object and `final`
// `(callable, indices, names)` makes the call, from a table of values that
// holds the call's arguments (positional, then keyword values), the
// constants, then the objects made; the last `len(names)` indices of a
// step go by those keyword names. A form binds as a method does and
// carries an attribute dict (for the attributes a function wrapper
// copies). Null with the Python exception set.
PyObject* keyword_call_form_type();

}  // namespace tarvex::py
