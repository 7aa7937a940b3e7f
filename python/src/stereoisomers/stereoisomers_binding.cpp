// Stereoisomers from Python. The options are a writable parameter class
// whose `random_source` holds any object, resolved only when an enumeration
// starts: a StereoisomerRandomSource is used as it is (a seed copied, a bit
// provider shared), a random.Random instance draws through getrandbits, and
// anything else seeds a new random.Random. Integers cross between Python and
// the library as raw little-endian bytes, never as text. An exception that a
// Python bit source raised is kept in an error slot and hung at the end of
// the cause chain of the enumeration error that reaches the caller.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ops/stereoisomers_op.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/callback_bridges.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/stereoisomers/stereoisomers_binding.hpp"

namespace tarvex::py {
namespace {

// big_unsigned_object and integer_seed view the limb array as plain bytes. On a big-endian machine
// the eight bytes of each limb would lie in the opposite order and the numbers would be wrong.
static_assert(std::endian::native == std::endian::little,
              "limbs are handed to Python as little-endian bytes");

using conformers::BigUnsigned;
using conformers::SharedRandomBits;

// ---- integers ----

Ref big_unsigned_object(const BigUnsigned& value) {
  // Limbs run from low to high, so their memory is one long little-endian number: limbs 0 and 1
  // give 16 bytes and the value 2^64. The last two arguments say little-endian and unsigned; with
  // a signed reading, a top limb with its high bit set would come out negative.
  const std::vector<std::uint64_t> limbs = value.limbs();
  return Ref::steal(_PyLong_FromByteArray(reinterpret_cast<const unsigned char*>(limbs.data()),
                                          limbs.size() * sizeof(std::uint64_t), 1, 0));
}

// Any object with an integer index, of any size and sign.
std::optional<conformers::IntegerSeed> integer_seed(PyObject* value) {
  // Accepts int and whatever defines __index__; a float such as 3.0 raises TypeError. Each empty
  // return below leaves the Python error set for the caller.
  Ref index = Ref::steal(PyNumber_Index(value));
  if (!index) return std::nullopt;
  conformers::IntegerSeed seed;
  // Sign and magnitude are split because the bytes are exported unsigned below. For -5 this gives
  // negative = true and a magnitude of 5.
  seed.negative = _PyLong_Sign(index.get()) < 0;
  Ref magnitude = seed.negative ? Ref::steal(PyNumber_Absolute(index.get())) : index;
  if (!magnitude) return std::nullopt;
  const std::size_t bits = _PyLong_NumBits(magnitude.get());
  // The all-ones value is the error return of _PyLong_NumBits, not a size; it must be caught
  // before it enters the rounding below.
  if (bits == static_cast<std::size_t>(-1)) return std::nullopt;
  // Rounds up to whole 64-bit limbs: 64 bits need (64 + 63) / 64 = 1 limb, 65 bits need 2, and
  // zero has 0 bits and so none. The next test then skips the export for zero.
  std::vector<std::uint64_t> limbs((bits + 63) / 64);
  if (!limbs.empty() &&
      _PyLong_AsByteArray(reinterpret_cast<PyLongObject*>(magnitude.get()),
                          reinterpret_cast<unsigned char*>(limbs.data()),
                          limbs.size() * sizeof(std::uint64_t), 1, 0) < 0) {
    return std::nullopt;
  }
  seed.magnitude = BigUnsigned::from_limbs(limbs);
  return seed;
}

// ---- StereoisomerRandomSource ----

struct RandomSourceValue {
  conformers::StereoisomerRandomSource source;
  SharedErrorSlot slot;  // set for a bit provider
};

// Wraps a Python object as a library bit provider. The lambda holds the bridge and the bridge
// holds the object, so the Python source lives as long as some copy of the provider does. The slot
// is shared between the bridge and the returned value: that is how an exception raised deep inside
// the library reaches raise_with_slot. Mode::call calls the object itself, Mode::method goes
// through its getrandbits.
RandomSourceValue provider_source(Ref object, RandomBitsBridge::Mode mode) {
  auto slot = std::make_shared<CallbackErrorSlot>();
  auto bridge = std::make_shared<RandomBitsBridge>(std::move(object), mode, slot);
  auto provider = std::make_shared<conformers::RandomBitsProvider>(
      [bridge](std::uint64_t bits) -> std::expected<BigUnsigned, std::string> {
        auto limbs = (*bridge)(bits);
        // The library gets only the message text; the Python exception object itself travels
        // through the slot.
        if (!limbs) return std::unexpected(std::move(limbs.error()));
        // Only the low `bits` bits decide a configuration: the words above
        // them are left out, so that a source returning a huge integer costs
        // the enumeration no more than one returning what it was asked for.
        const std::size_t words = bits / 64 + (bits % 64 != 0);
        // For 64 bits `words` is 1, for 65 it is 2, for 0 it is 0. The min is needed because a
        // source may return fewer words than asked for, and first() must not go past the end of
        // the span.
        return BigUnsigned::from_limbs(std::span(*limbs).first(std::min(limbs->size(), words)));
      });
  return {conformers::StereoisomerRandomSource::from_random_bits(std::move(provider)),
          std::move(slot)};
}

PyObject* from_integer_seed(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"value"};
  PyObject* value = nullptr;
  if (!bind_arguments({"StereoisomerRandomSource.from_integer_seed", kNames, 1, 1}, args, nargs,
                      kwnames, {&value, 1})) {
    return nullptr;
  }
  auto seed = integer_seed(value);
  // integer_seed has already set the error; the note adds which argument it concerns.
  if (!seed) {
    note_argument("value");
    return nullptr;
  }
  // The slot stays null because a seed is fully converted here and runs no Python code later.
  RandomSourceValue source{conformers::StereoisomerRandomSource::from_integer_seed(std::move(*seed)),
                           nullptr};
  return create_object(stereoisomer_random_source_cell(), std::move(source)).release();
}

PyObject* from_random_bits(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"value"};
  PyObject* value = nullptr;
  if (!bind_arguments({"StereoisomerRandomSource.from_random_bits", kNames, 1, 1}, args, nargs,
                      kwnames, {&value, 1})) {
    return nullptr;
  }
  // The argument is only lent for the duration of the call, so the provider needs a reference of
  // its own, which Ref::borrow takes.
  return create_object(stereoisomer_random_source_cell(),
                       provider_source(Ref::borrow(value), RandomBitsBridge::Mode::call))
      .release();
}

// Reads the value without a borrow, since the class is declared immutable below; the iterator's
// methods, whose value changes, do take one.
PyObject* random_source_repr(PyObject* self) {
  const auto& value = instance_value<RandomSourceValue>(self);
  const std::string text = "StereoisomerRandomSource(" + conformers::debug_string(value.source) + ")";
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyMethodDef kRandomSourceMethods[] = {
    {"from_integer_seed", TARVEX_FASTCALL(from_integer_seed) | METH_STATIC,
     "from_integer_seed(value)\n--\n\nConstruct a reproducible stereoisomer random source from an "
     "integer seed."},
    {"from_random_bits", TARVEX_FASTCALL(from_random_bits) | METH_STATIC,
     "from_random_bits(value)\n--\n\nConstruct a stereoisomer random source from a callable "
     "accepting a bit count and returning a nonnegative integer."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot kRandomSourceSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(random_source_repr)},
    {0, nullptr},
};

// Filled by a lambda that runs while the library is loaded, as the items are assigned one by one.
// InstanceKind::immutable fits a value that is set at creation and only read afterwards.
const ClassDescription kRandomSource = [] {
  ClassItems declared;
  declared.methods = kRandomSourceMethods;
  declared.slots = kRandomSourceSlots;
  return ClassDescription{
      "StereoisomerRandomSource",
      "tarvex",
      "Source-defined seed or shared random-bits provider.\n\nCloning a seed does not share an "
      "advanced generator. Cloning a provider\nretains its identity and state without locking or "
      "drawing any bits.",
      instance_layout<RandomSourceValue, InstanceKind::immutable>(),
      false,
      declared,
      ClassItems{}};
}();

// ---- StereoisomerOptions ----

struct OptionsRecord {
  bool try_embedding = false;
  bool only_unassigned = true;
  std::uint64_t max_isomers = 1024;
  Ref random_source;  // any object, or null for None
  bool unique = true;
  bool only_stereo_groups = false;
};

// Converts first and writes last, so a value that does not fit an unsigned 64-bit integer, such as
// -1, leaves the record as it was and the Python error set.
bool store_max_isomers(PyObject* value, OptionsRecord& record) {
  auto converted = to_u64(value);
  if (!converted) return false;
  record.max_isomers = *converted;
  return true;
}
Ref load_max_isomers(const OptionsRecord& record) { return to_python(record.max_isomers); }

// Accepts anything without checking it, so an unsuitable object is only noticed when an
// enumeration resolves it. None is stored as null and load_random_source turns it back, so a
// getter returns what was assigned.
bool store_random_source(PyObject* value, OptionsRecord& record) {
  record.random_source = value == Py_None ? Ref() : Ref::borrow(value);
  return true;
}
Ref load_random_source(const OptionsRecord& record) {
  return record.random_source ? record.random_source : Ref::borrow(Py_None);
}

// The stored object may refer back to the options, as when obj.opts = options and
// options.random_source = obj. Reporting the reference lets Python's garbage collector find such a
// cycle, and drop_options breaks it. Py_VISIT skips null, returns early on a nonzero result and
// needs the parameters to be named visit and arg.
int visit_options(const OptionsRecord& record, visitproc visit, void* arg) {
  Py_VISIT(record.random_source.get());
  return 0;
}
void drop_options(OptionsRecord& record) { record.random_source = Ref(); }

// A set random source shows as "..." and its own repr is not called, so printing the options runs
// no code of that object and cannot recurse through a cycle.
std::string options_debug(const OptionsRecord& r) {
  auto flag = [](bool value) { return value ? "true" : "false"; };
  return std::string("try_embedding=") + flag(r.try_embedding) +
         ", only_unassigned=" + flag(r.only_unassigned) +
         ", max_isomers=" + std::to_string(r.max_isomers) +
         ", random_source=" + (r.random_source ? "..." : "None") + ", unique=" + flag(r.unique) +
         ", only_stereo_groups=" + flag(r.only_stereo_groups);
}

// Declared ahead to untie a circle: the method table needs this address, the spec needs the table,
// and the body needs the binding made from the spec.
PyObject* options_default(PyObject*, PyObject*);

PyMethodDef kOptionsMethods[] = {
    {"default", TARVEX_NOARGS(options_default) | METH_STATIC,
     "default()\n--\n\nReturn a new StereoisomerOptions value with the standard enumeration "
     "defaults."},
    {nullptr, nullptr, 0, nullptr},
};

// Differs from a spec of plain flags in two ways: two fields bring their own store and load
// functions, and the record owns a Python object, so the visit and drop hooks are given as well.
struct OptionsSpec {
  using Record = OptionsRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The rows stand in the order of the signature, which has no `*` and so documents positional
    // use; keep both orders alike when adding a field.
    static const ParameterField<R> fields[] = {
        flag_field<R, &R::try_embedding>(
            "try_embedding",
            "Whether candidate stereoisomers are embedded to reject infeasible configurations."),
        flag_field<R, &R::only_unassigned>(
            "only_unassigned", "Whether enumeration changes only currently unspecified stereocenters."),
        {"max_isomers",
         "Maximum number of stereoisomers to produce; zero requests exhaustive enumeration.",
         &store_max_isomers, &load_max_isomers},
        {"random_source",
         "Seeded or callback-based random source used when stereoisomer sampling is required.",
         &store_random_source, &load_random_source},
        flag_field<R, &R::unique>("unique", "Whether equivalent stereoisomers are deduplicated."),
        flag_field<R, &R::only_stereo_groups>(
            "only_stereo_groups", "Whether enumeration is restricted to enhanced stereo groups."),
    };
    static const ParameterClass<R> declaration{
        "StereoisomerOptions",
        "StereoisomerOptions(try_embedding=False, only_unassigned=True, max_isomers=1024, "
        "random_source=None, unique=True, only_stereo_groups=False)\n--\n\n"
        "Writable configuration for stereoisomer enumeration and sampling.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.",
        fields,
        6,
        kOptionsMethods,
        0,
        &options_debug,
        nullptr,
        &visit_options,
        &drop_options};
    return declaration;
  }
};
using OptionsBinding = ParameterClassBinding<OptionsSpec>;

// The empty braces give a record with its member initialisers, so every call returns an
// independent object with the defaults.
PyObject* options_default(PyObject*, PyObject*) { return OptionsBinding::create({}).release(); }

// The library options with the random source resolved; `slot` receives the
// error slot of a Python bit source. False with the Python error set.
bool resolve_options(const OptionsRecord& record, conformers::StereoisomerOptions& options,
                     SharedErrorSlot& slot, bool with_random_source) {
  options.try_embedding = record.try_embedding;
  options.only_unassigned = record.only_unassigned;
  options.max_isomers = record.max_isomers;
  options.unique = record.unique;
  options.only_stereo_groups = record.only_stereo_groups;
  // Without a source the library's own default in `options` stays. With with_random_source false,
  // a stored source is ignored altogether: it is neither seeded nor advanced.
  if (!with_random_source || !record.random_source) return true;
  PyObject* object = record.random_source.get();
  PyTypeObject* source_type = stereoisomer_random_source_cell().get_or_create();
  if (source_type == nullptr) return false;
  // Tested before random.Random, so a ready source is not mistaken for a seed. For a bit provider
  // the slot is the one made with it, hence shared by all enumerations that use this same source
  // object.
  if (PyObject_TypeCheck(object, source_type)) {
    const auto& value = instance_value<RandomSourceValue>(object);
    options.random_source = value.source;
    slot = value.slot;
    return true;
  }
  Ref random = Ref::steal(PyImport_ImportModule("random"));
  if (!random) return false;
  Ref random_class = get_attribute(random.get(), "Random");
  if (!random_class) return false;
  // The result has three states: 1, 0, or -1 with an error set, as a class may run Python code for
  // this check.
  const int is_random = PyObject_IsInstance(object, random_class.get());
  if (is_random < 0) return false;
  // A random.Random instance is used itself, so its state moves on from one enumeration to the
  // next. With random_source=42 a new random.Random(42) is made each time, so two enumerations
  // start from the same sequence. An object that Random rejects as a seed ends here with its
  // error.
  Ref generator = is_random ? record.random_source
                            : Ref::steal(PyObject_CallOneArg(random_class.get(), object));
  if (!generator) return false;
  RandomSourceValue resolved = provider_source(std::move(generator), RandomBitsBridge::Mode::method);
  options.random_source = std::move(resolved.source);
  slot = std::move(resolved.slot);
  return true;
}

std::optional<OptionsRecord> options_argument(PyObject* object) {
  return OptionsBinding::read_argument(object, "options");
}

// Raises the operation error with the exception a Python bit source raised,
// if any, as the cause of its cause: OperationError, then the
// EnumerationRunError that says what failed, then the exception of the
// Python code, which takes the place of the EnumerationError the run error
// otherwise carries (it says no more than the run error's own text). An
// operation error without a cause takes the held exception itself. A
// KeyboardInterrupt raised by the source (Ctrl-C while Python code draws the
// bits) is no failure of the enumeration: it propagates as itself.
PyObject* raise_with_slot(const ops::OperationError& error, const SharedErrorSlot& slot) {
  // The held exception is taken out first, because it decides whether the library error is raised
  // at all. Enumerations with a seed have no slot and raise the library error unchanged.
  Ref held = slot ? slot->take() : Ref();
  if (held && PyErr_GivenExceptionMatches(held.get(), PyExc_KeyboardInterrupt)) {
    PyErr_SetRaisedException(held.release());
    return nullptr;
  }
  Ref exception = exception_from_error(error);
  if (held && exception) {
    // PyException_GetCause returns a new reference, which the Ref must own, while
    // PyException_SetCause takes over the one it is given, hence release().
    Ref cause = Ref::steal(PyException_GetCause(exception.get()));
    PyException_SetCause(cause ? cause.get() : exception.get(), held.release());
  }
  PyErr_SetRaisedException(exception.release());
  return nullptr;
}

// ---- StereoisomerIterator ----

struct IteratorValue {
  std::optional<ops::StereoisomerSource> source;
  std::uint64_t yielded = 0;
  SharedErrorSlot slot;
};

PyObject* iterator_step(PyObject* self, bool stop_iteration) {
  // Exclusive because a step changes the source and may call a Python bit source. If that code
  // calls next() on the same iterator, the second borrow fails with an error and does not enter a
  // half-done step.
  ExclusiveBorrow borrow(self, stereoisomer_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  auto& value = instance_value<IteratorValue>(self);
  // Serves two conventions. For tp_iternext, null without an error set means StopIteration; an
  // ordinary method may not return that, so next() gives None. Resetting again on an ended
  // iterator does no harm.
  auto end = [&]() -> PyObject* {
    value.source.reset();
    if (stop_iteration) return nullptr;
    Py_RETURN_NONE;
  };
  if (!value.source) return end();
  std::optional<std::expected<ops::Molecule, ops::OperationError>> output;
  // Embedding an isomer may run long.
  const InterruptWatch watch;
  try {
    // Three outcomes are nested here: an empty optional means exhausted, an unexpected value means
    // the step failed, and otherwise there is a molecule.
    output = value.source->next();
  } catch (...) {
    // A step that ran out of memory leaves a state no later step may trust:
    // the enumeration ends, as after any failed step.
    value.source.reset();
    throw;
  }
  // A Ctrl-C ends the enumeration with KeyboardInterrupt: the isomer being
  // embedded is not dropped as one that cannot be.
  if (watch.interrupted()) {
    value.source.reset();
    return nullptr;
  }
  if (!output) return end();
  if (!*output) {
    // Moved into a local first, then the source is dropped so that later calls report the end. The
    // slot lives in the iterator's value and not in the source, so it is still there for the
    // raise.
    const ops::OperationError error = std::move(output->error());
    value.source.reset();
    return raise_with_slot(error, value.slot);
  }
  // Checked before the increment: at 2^64 - 1 one more would wrap the count to 0. The enumeration
  // ends with an error instead.
  if (value.yielded == ~std::uint64_t{0}) {
    value.source.reset();
    return raise_operation_error(ops::OperationError::OperationContract{
        "enumerate_stereoisomers_with_options", "yielded_count", "overflow", 0, 0});
  }
  // Counts before the Python object is made, so an isomer whose wrapping fails is still included.
  ++value.yielded;
  return molecule_object(std::move(**output)).release();
}

// The two entry points differ only in how the end is told: None here, StopIteration through
// tp_iternext.
PyObject* iterator_next_method(PyObject* self, PyObject*) { return iterator_step(self, false); }
PyObject* iterator_iternext(PyObject* self) {
  // A Ctrl-C that came between two steps, with no handler of ours in place,
  // is Python's to raise: a loop over the iterator in C (list(), say) would
  // never let it.
  if (PyErr_CheckSignals() < 0) return nullptr;
  return iterator_step(self, true);
}

// Returns the iterator itself with a new reference, so a second for loop continues where the first
// one stopped and does not start again.
PyObject* iterator_iter(PyObject* self) {
  SharedBorrow borrow(self, stereoisomer_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  Py_INCREF(self);
  return self;
}

// Needs the borrow because the count changes during a step; read from inside a bit callback of
// this iterator, it fails with an error.
PyObject* iterator_yielded(PyObject* self, void*) {
  SharedBorrow borrow(self, stereoisomer_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  return to_python(instance_value<IteratorValue>(self).yielded).release();
}

// After three results the text is StereoisomerIterator(yielded_count=3).
PyObject* iterator_repr(PyObject* self) {
  SharedBorrow borrow(self, stereoisomer_iterator_cell().description());
  if (!borrow.ok()) return nullptr;
  const std::string text = "StereoisomerIterator(yielded_count=" +
                           std::to_string(instance_value<IteratorValue>(self).yielded) + ")";
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyMethodDef kIteratorMethods[] = {
    {"next", TARVEX_NOARGS(iterator_next_method),
     "next($self)\n--\n\nReturn the next stereoisomer, or None when enumeration is exhausted."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kIteratorGetsets[] = {
    {"yielded_count", TARVEX_GETTER(iterator_yielded), nullptr,
     "Number of stereoisomers already yielded by this iterator.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot kIteratorSlots[] = {
    {Py_tp_iter, TARVEX_SLOT(iterator_iter)},
    {Py_tp_iternext, TARVEX_SLOT(iterator_iternext)},
    {Py_tp_repr, TARVEX_SLOT(iterator_repr)},
    {0, nullptr},
};

// InstanceKind::mutable_value goes with the borrows taken in each method above; a new method that
// touches the value has to take one too.
const ClassDescription kIterator = [] {
  ClassItems declared;
  declared.methods = kIteratorMethods;
  declared.getsets = kIteratorGetsets;
  declared.slots = kIteratorSlots;
  return ClassDescription{
      "StereoisomerIterator",
      "tarvex",
      "Lazy iterator over source-ordered stereoisomers.\n\n"
      "Construction performs the source-defined preprocessing and candidate\n"
      "discovery. Configuration application, uniqueness, optional embedding, and\n"
      "their errors are deferred until ``next()`` requests an output.",
      instance_layout<IteratorValue, InstanceKind::mutable_value>(),
      false,
      declared,
      ClassItems{}};
}();

// ---- Molecule methods ----

PyObject* start_enumeration(PyObject* self, const conformers::StereoisomerOptions& options,
                            SharedRandomBits provider, SharedErrorSlot slot) {
  // May already fail with an exception held from a Python bit source, so the error goes through
  // raise_with_slot, as in later steps. The callers hold the borrow on self while the molecule is
  // read.
  auto source = ops::enumerate_stereoisomers_op(molecule_value(self), options, std::move(provider));
  if (!source) return raise_with_slot(source.error(), slot);
  IteratorValue value{std::move(*source), 0, std::move(slot)};
  return create_object(stereoisomer_iterator_cell(), std::move(value)).release();
}

PyObject* enumerate_stereoisomers(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Uses the defaults of the library's options struct, not those of OptionsRecord, so the two sets
  // must be kept equal for this to match StereoisomerOptions().
  return start_enumeration(self, {}, nullptr, nullptr);
}

PyObject* enumerate_stereoisomers_with_options(PyObject* self, PyObject* const* args,
                                               Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"options"};
  PyObject* given = nullptr;
  if (!bind_arguments({"Molecule.enumerate_stereoisomers_with_options", kNames, 1, 1}, args, nargs,
                      kwnames, {&given, 1})) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto record = options_argument(given);
  if (!record) return nullptr;
  conformers::StereoisomerOptions options;
  SharedErrorSlot slot;
  // Resolved on every call, so later changes to the options object do not affect an iterator that
  // already exists.
  if (!resolve_options(*record, options, slot, true)) return nullptr;
  // The slot moves into the iterator; the provider is null because the source, if there is one,
  // sits inside `options`.
  return start_enumeration(self, options, nullptr, std::move(slot));
}

PyObject* enumerate_stereoisomers_with_random_bits(PyObject* self, PyObject* const* args,
                                                   Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"options", "callback"};
  PyObject* given[2] = {nullptr, nullptr};
  if (!bind_arguments({"Molecule.enumerate_stereoisomers_with_random_bits", kNames, 2, 2}, args,
                      nargs, kwnames, {given, 2})) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto record = options_argument(given[0]);
  if (!record) return nullptr;
  conformers::StereoisomerOptions options;
  SharedErrorSlot unused;
  // The false flag makes resolve_options stop after the plain fields, so `unused` stays empty and
  // the callback is the only Python source of bits.
  if (!resolve_options(*record, options, unused, false)) return nullptr;
  RandomSourceValue callback = provider_source(Ref::borrow(given[1]), RandomBitsBridge::Mode::call);
  // std::get throws if the variant holds something else; here provider_source has just built it
  // through from_random_bits. This takes a shared pointer of its own, so the provider outlives the
  // local `callback`.
  auto provider = std::get<SharedRandomBits>(callback.source.kind);
  return start_enumeration(self, options, std::move(provider), std::move(callback.slot));
}

// The count comes back as a big integer because it grows exponentially: 70 independent centres
// with two settings each already give 2^70, more than 64 bits hold.
PyObject* count_with(PyObject* self, bool only_unassigned, bool only_stereo_groups) {
  auto count = ops::stereoisomer_count_op(molecule_value(self), only_unassigned, only_stereo_groups);
  if (!count) {
    raise_library_error(count.error());
    return nullptr;
  }
  return big_unsigned_object(*count).release();
}

PyObject* stereoisomer_count(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  // Unassigned centres only and no restriction to stereo groups, the same values that
  // OptionsRecord starts with.
  return count_with(self, true, false);
}

PyObject* stereoisomer_count_with_options(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                          PyObject* kwnames) {
  static const char* const kNames[] = {"options"};
  PyObject* given = nullptr;
  if (!bind_arguments({"Molecule.stereoisomer_count_with_options", kNames, 1, 1}, args, nargs,
                      kwnames, {&given, 1})) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_cell().description());
  if (!borrow.ok()) return nullptr;
  auto record = options_argument(given);
  if (!record) return nullptr;
  // Only these two fields matter for the count. max_isomers does not cap it, and the random source
  // is not resolved, so none of its code runs.
  return count_with(self, record->only_unassigned, record->only_stereo_groups);
}

#define TARVEX_ENUMERATE_DOC \
  "Return molecules for the allowed stereoisomers using StereoisomerOptions; leave the source " \
  "unchanged."
#define TARVEX_COUNT_DOC \
  "Return the estimated number of stereoisomers for the configured enumeration scope."

// Sized by the array and returned as a span, so there is no all-null end row, while the class
// tables above need one.
const PyMethodDef kStereoisomerMethods[] = {
    {"enumerate_stereoisomers", TARVEX_NOARGS(enumerate_stereoisomers),
     "enumerate_stereoisomers($self)\n--\n\n" TARVEX_ENUMERATE_DOC},
    {"enumerate_stereoisomers_with_options", TARVEX_FASTCALL(enumerate_stereoisomers_with_options),
     "enumerate_stereoisomers_with_options($self, options)\n--\n\n" TARVEX_ENUMERATE_DOC
     " Uses the supplied configuration object."},
    {"enumerate_stereoisomers_with_random_bits",
     TARVEX_FASTCALL(enumerate_stereoisomers_with_random_bits),
     "enumerate_stereoisomers_with_random_bits($self, options, callback)\n--\n\nEnumerate "
     "stereoisomers using the supplied random-bit callback for sampling."},
    {"stereoisomer_count", TARVEX_NOARGS(stereoisomer_count),
     "stereoisomer_count($self)\n--\n\n" TARVEX_COUNT_DOC},
    {"stereoisomer_count_with_options", TARVEX_FASTCALL(stereoisomer_count_with_options),
     "stereoisomer_count_with_options($self, options)\n--\n\n" TARVEX_COUNT_DOC
     " Uses the supplied configuration object."},
};

#undef TARVEX_ENUMERATE_DOC
#undef TARVEX_COUNT_DOC

}  // namespace

ClassTypeCell& stereoisomer_options_cell() { return OptionsBinding::cell(); }

// The cell is made on the first call from kRandomSource, which is set up during loading. Do not
// call this from a static initialiser in another source file, where it could run before that
// constant exists; the same goes for the iterator's cell.
ClassTypeCell& stereoisomer_random_source_cell() {
  static ClassTypeCell cell(kRandomSource);
  return cell;
}

ClassTypeCell& stereoisomer_iterator_cell() {
  static ClassTypeCell cell(kIterator);
  return cell;
}

std::span<const PyMethodDef> molecule_stereoisomer_methods() { return kStereoisomerMethods; }

}  // namespace tarvex::py
