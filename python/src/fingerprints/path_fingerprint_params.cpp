// The settings classes of the layered, pattern, topological path, MACCS and
// Avalon fingerprints, and the two bit-mask holders LayeredFingerprintLayers
// and AvalonFingerprintFlags. The classes check Python types and widths
// only; the engine judges the values when a fingerprint is computed.
//
// AvalonFingerprintParams holds any width and mask; the fingerprint checks
// them when it runs. AvalonFingerprintFlags keeps a mask as given.
#include <cstdio>
#include <string>

#include "python/src/fingerprints/field_kinds.hpp"
#include "python/src/fingerprints/fingerprint_classes.hpp"
#include "python/src/fingerprints/path_fingerprint_classes.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"

namespace tarvex::py {
namespace {

namespace fp = tarvex::fingerprints;

// Maps the fingerprint settings records to Python classes. Each Spec struct names its record and
// declares a table of fields with a signature text, and ParameterClassBinding turns that into the
// type cell returned by the accessors at the end. The method wrappers use those cells to check an
// argument's type before reading its record. The two mask holders take another route: both store a
// FlagMask and share method templates, but each has its own hand-written ClassDescription.
// Declarations, descriptions and the two mask cells are function-local statics, built on first use
// and then shared.
constexpr const char* kBranchedDoc =
    "Whether branched subgraphs, not just linear paths, are included.";
constexpr const char* kWidthDoc = "Logical width of the fingerprint in bits.";

// ---- LayeredFingerprintParams ----

bool store_set_only_bits(PyObject* value, fp::LayeredFingerprintParams& record) {
  // None clears a mask stored earlier, so assigning it to the attribute returns the record to its
  // state without a projection.
  if (value == Py_None) {
    record.set_only_bits.reset();
    return true;
  }
  auto fingerprint = downcast(value, fingerprint_cell());
  if (!fingerprint) {
    // The failed downcast carries its error as a value. raise() sets it as the Python exception,
    // and the record keeps its previous mask.
    fingerprint.error().raise();
    return false;
  }
  // The width is not compared with fp_size here: a 1024-bit mask is stored even while fp_size is
  // 2048, and the mismatch is left to the engine call.
  record.set_only_bits = fingerprint_value(*fingerprint);
  return true;
}

Ref load_set_only_bits(const fp::LayeredFingerprintParams& record) {
  if (!record.set_only_bits) return Ref::borrow(Py_None);
  // Each read wraps the stored mask in a new Python object, so two reads need not give the same
  // object.
  return fingerprint_object(*record.set_only_bits);
}

// Every Spec has this shape: a Record alias and a static declaration(), the two names a binding
// can rely on for any settings class.
struct LayeredSpec {
  using Record = fp::LayeredFingerprintParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Each lambda captures nothing, so it can be a template argument, and it returns a reference,
    // so one accessor can serve both reading and writing. set_only_bits holds a fingerprint
    // object, not a number, flag or list, and therefore names its own store and load functions.
    static const ParameterField<R> fields[] = {
        u32_field_at<R, [](R& r) -> auto& { return r.layers; }>(
            "layers", "Layer flags. Unknown high bits are retained and emit no components."),
        u32_field_at<R, [](R& r) -> auto& { return r.min_path; }>(
            "min_path", "Minimum number of bonds in an enumerated fingerprint path."),
        u32_field_at<R, [](R& r) -> auto& { return r.max_path; }>(
            "max_path", "Maximum number of bonds in an enumerated fingerprint path."),
        u32_field_at<R, [](R& r) -> auto& { return r.fp_size; }>(
            "fp_size", "Number of bins/bits in the folded fingerprint."),
        optional_list_field<R, [](R& r) -> auto& { return r.atom_counts; }>(
            "atom_counts",
            "Return atom-indexed feature participation counts, or None if this sink was not "
            "allocated."),
        {"set_only_bits", "Optional projection mask, which must have exactly ``fp_size`` bits.",
         &store_set_only_bits, &load_set_only_bits},
        flag_field_at<R, [](R& r) -> auto& { return r.branched_paths; }>("branched_paths",
                                                                         kBranchedDoc),
        optional_list_field<R, [](R& r) -> auto& { return r.from_atoms; }>("from_atoms",
                                                                          kFromAtomsDoc),
    };
    // The defaults in this text are written by hand and do not set anything. They must be kept
    // equal to the record's own initial values, which plain uses through R{}. The layers value
    // 4294967295 is 2^32 - 1, all 32 bits set.
    static const ParameterClass<R> declaration{
        "LayeredFingerprintParams",
        "LayeredFingerprintParams(*, layers=4294967295, min_path=1, max_path=7, fp_size=2048, "
        "atom_counts=None, set_only_bits=None, branched_paths=True, from_atoms=None)\n--\n\n"
        "Writable configuration for layered fingerprint generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

// ---- PatternFingerprintParams ----

struct PatternSpec {
  using Record = fp::PatternFingerprintParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // n_bits is a 64-bit field here, while the layered and topological fp_size fields are 32-bit,
    // so the accepted range differs between the classes.
    static const ParameterField<R> fields[] = {
        u64_field_at<R, [](R& r) -> auto& { return r.n_bits; }>("n_bits", kWidthDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.tautomeric; }>(
            "tautomeric", "Whether single, double, and aromatic bonds use tautomer-aware hashing."),
    };
    static const ParameterClass<R> declaration{
        "PatternFingerprintParams",
        "PatternFingerprintParams(*, n_bits=2048, tautomeric=False)\n--\n\nWritable "
        "configuration for Pattern fingerprint generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

// ---- TopologicalFingerprintParams ----

struct TopologicalSpec {
  using Record = fp::TopologicalFingerprintParams;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The names in this table are the public ones. A new field needs an entry here and a matching
    // keyword in the signature text below, since neither is derived from the other.
    static const ParameterField<R> fields[] = {
        u32_field_at<R, [](R& r) -> auto& { return r.min_path; }>(
            "min_path", "Minimum number of bonds in an enumerated fingerprint path."),
        u32_field_at<R, [](R& r) -> auto& { return r.max_path; }>(
            "max_path", "Maximum number of bonds in an enumerated fingerprint path."),
        u32_field_at<R, [](R& r) -> auto& { return r.fp_size; }>(
            "fp_size", "Number of bins/bits in the folded fingerprint."),
        u32_field_at<R, [](R& r) -> auto& { return r.num_bits_per_feature; }>(
            "num_bits_per_feature", "Number of hashed bit positions generated per path feature."),
        flag_field_at<R, [](R& r) -> auto& { return r.use_hs; }>(
            "use_hs", "Whether explicit graph hydrogens participate in fingerprint paths."),
        float_field_at<R, [](R& r) -> auto& { return r.target_density; }>(
            "target_density", "Target on-bit density for optional iterative fingerprint folding."),
        u32_field_at<R, [](R& r) -> auto& { return r.min_size; }>(
            "min_size", "Minimum folded fingerprint width."),
        flag_field_at<R, [](R& r) -> auto& { return r.branched_paths; }>("branched_paths",
                                                                         kBranchedDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.use_bond_order; }>(
            "use_bond_order", "Whether bond-order weights are included in the calculation."),
        optional_list_field<R, [](R& r) -> auto& { return r.atom_invariants; }>(
            "atom_invariants", "Atom-indexed invariants used for path fingerprint hashing."),
        optional_list_field<R, [](R& r) -> auto& { return r.from_atoms; }>("from_atoms",
                                                                          kFromAtomsDoc),
    };
    // As in the other declarations, the signature text repeats the record's defaults, so a changed
    // default has to be changed in both places.
    static const ParameterClass<R> declaration{
        "TopologicalFingerprintParams",
        "TopologicalFingerprintParams(*, min_path=1, max_path=7, fp_size=2048, "
        "num_bits_per_feature=2, use_hs=True, target_density=0.0, min_size=128, "
        "branched_paths=True, use_bond_order=True, atom_invariants=None, from_atoms=None)\n--\n\n"
        "Writable configuration for topological path fingerprint "
        "generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

// ---- TopologicalFingerprintOutputRequest ----

struct RequestSpec {
  using Record = TopologicalOutputRequest;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // Each text covers two meanings of one name: the flag that asks for the data, which is what
    // this class holds, and the data itself.
    static const ParameterField<R> fields[] = {
        flag_field_at<R, [](R& r) -> auto& { return r.atom_bits; }>(
            "atom_bits",
            "Atom-indexed fingerprint bit participation, or request flag enabling that sink."),
        flag_field_at<R, [](R& r) -> auto& { return r.bit_info; }>(
            "bit_info",
            "Map from fingerprint bit indices to contributing paths, or request flag enabling that sink."),
    };
    // This record reaches the engine only through the "request" argument of the topological method
    // with output and parameters; topological_call passes its two flags on separately.
    static const ParameterClass<R> declaration{
        "TopologicalFingerprintOutputRequest",
        "TopologicalFingerprintOutputRequest(*, atom_bits=False, bit_info=False)\n--\n\nFlags "
        "selecting atom-to-bit participation and bit-path metadata for a topological "
        "fingerprint.",
        fields,
        0};
    return declaration;
  }
};

// ---- MaccsFingerprintParams ----

struct MaccsSpec {
  using Record = MaccsParamsRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // The 64-bit field lets a width such as 167 or 2^32 be stored and read back unchanged. It is
    // turned down only when a fingerprint is computed, after maccs_width has mapped it to 0.
    static const ParameterField<R> fields[] = {
        u64_field_at<R, [](R& r) -> auto& { return r.n_bits; }>("n_bits", kWidthDoc),
    };
    static const ParameterClass<R> declaration{
        "MaccsFingerprintParams",
        "MaccsFingerprintParams(*, n_bits=166)\n--\n\nWritable configuration for MACCS key "
        "generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0};
    return declaration;
  }
};

// ---- AvalonFingerprintParams ----

std::string avalon_text(const AvalonParamsRecord& r) {
  // The longest text is "0x", eight hex digits and the terminator, 11 bytes in all, so 16 is
  // enough for any 32-bit mask.
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%x", r.bit_flags);
  // The flag is spelled in lower case, not as Python's True or False. The documented defaults give
  // "n_bits=512, is_query=false, bit_flags=0xf07fff", since 15761407 is 0xf07fff.
  return "n_bits=" + std::to_string(r.n_bits) + ", is_query=" + (r.is_query ? "true" : "false") +
         ", bit_flags=" + flags;
}

struct AvalonSpec {
  using Record = AvalonParamsRecord;
  static const ParameterClass<Record>& declaration() {
    using R = Record;
    // All three values are stored without judging them, so an unsupported width raises nothing
    // until the fingerprint is computed.
    static const ParameterField<R> fields[] = {
        u32_field_at<R, [](R& r) -> auto& { return r.n_bits; }>("n_bits", kWidthDoc),
        flag_field_at<R, [](R& r) -> auto& { return r.is_query; }>(
            "is_query", "Whether Avalon interprets the input as a query structure."),
        u32_field_at<R, [](R& r) -> auto& { return r.bit_flags; }>("bit_flags",
                                                                "Avalon feature-selection mask."),
    };
    // avalon_text is passed by position, so the null and zero before it must stay in place even
    // though they carry no setting. The other declarations stop earlier and supply no text
    // function.
    static const ParameterClass<R> declaration{
        "AvalonFingerprintParams",
        "AvalonFingerprintParams(*, n_bits=512, is_query=False, bit_flags=15761407)\n--\n\n"
        "Writable configuration for Avalon fingerprint generation." TARVEX_WRITABLE_PARAMS_NOTE,
        fields,
        0,
        nullptr,
        0,
        &avalon_text};
    return declaration;
  }
};

// ---- LayeredFingerprintLayers, AvalonFingerprintFlags ----

struct FlagMask {
  // Both mask classes store this same struct, so the C++ type cannot tell them apart; only the
  // Python type cell does.
  std::uint32_t bits = 0;
};

// The cell is a template parameter because a method table entry has no room for extra data. Each
// mask class thus gets its own function, which borrows under the right class description.
template <ClassTypeCell& (*Cell)()>
PyObject* mask_bits(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, Cell().description());
  if (!borrow.ok()) return nullptr;
  // The integer is converted while the borrow is still held, so the mask cannot change during the
  // read.
  return to_python(instance_value<FlagMask>(self).bits).release();
}

template <ClassTypeCell& (*Cell)()>
PyObject* from_bits_retain(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // A static inside a template exists once per Cell, so each class keeps its own name, such as
  // "LayeredFingerprintLayers.from_bits_retain". It also keeps the pointer from c_str() valid for
  // the binding call.
  static const std::string function =
      std::string(Cell().description().name) + ".from_bits_retain";
  static const char* const kNames[] = {"bits"};
  PyObject* given[1] = {};
  if (!bind_arguments({function.c_str(), kNames, 1, 1}, args, nargs, kwnames, given)) {
    return nullptr;
  }
  auto bits = to_u32(given[0]);
  // A value that does not convert to 32 unsigned bits ends here, with the argument's name added to
  // the error.
  if (!bits) {
    note_argument("bits");
    return nullptr;
  }
  // The mask is not compared with the known flags, so a bit that no layer or feature uses is kept
  // and comes back from bits().
  return create_object(Cell(), FlagMask{*bits}).release();
}

PyObject* avalon_flags_repr(PyObject* self) {
  SharedBorrow borrow(self, avalon_fingerprint_flags_cell().description());
  if (!borrow.ok()) return nullptr;
  // The cast matches the unsigned int that %x reads from a variable argument list. A mask of 255
  // prints as AvalonFingerprintFlags(0xff).
  return PyUnicode_FromFormat("AvalonFingerprintFlags(0x%x)",
                              static_cast<unsigned int>(instance_value<FlagMask>(self).bits));
}

// METH_STATIC is joined to the flags that end the TARVEX_FASTCALL expansion, so that macro must
// keep the flags last. The null entry closes the table, because Python finds the end of a type's
// method list by it and takes no length.
#define TARVEX_MASK_METHODS(cell)                                                            \
  {"from_bits_retain", TARVEX_FASTCALL((from_bits_retain<&cell>)) | METH_STATIC,              \
   "from_bits_retain(bits)\n--\n\nConstruct a flag value preserving all supplied integer "   \
   "bits."},                                                                                 \
      {"bits", TARVEX_NOARGS(mask_bits<&cell>),                                               \
       "bits($self)\n--\n\nReturn the underlying unsigned integer bit mask."},               \
  {                                                                                          \
    nullptr, nullptr, 0, nullptr                                                             \
  }

// The tables take only the address of the cell function and do not call it, so building a cell
// from a description that names this table does not loop back. Python's method objects point into
// these entries, so the arrays must live as long as the type.
PyMethodDef kLayersMethods[] = {TARVEX_MASK_METHODS(layered_fingerprint_layers_cell)};
PyMethodDef kAvalonFlagsMethods[] = {TARVEX_MASK_METHODS(avalon_fingerprint_flags_cell)};

#undef TARVEX_MASK_METHODS

// The zero slot marks the end of the list. Only the Avalon flags add a repr this way; the layers
// description names no slots.
PyType_Slot kAvalonFlagsSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(avalon_flags_repr)},
    {0, nullptr},
};

const ClassDescription& layers_description() {
  // The description is static because the cell is built from it once and the methods later read it
  // again through Cell().description().
  static const ClassDescription kDescription{
      "LayeredFingerprintLayers",
      "tarvex",
      "Bit mask selecting topology, bond order, atom type, ring size and aromaticity layers for "
      "layered fingerprints.",
      instance_layout<FlagMask, InstanceKind::mutable_value>(),
      false,
      ClassItems{kLayersMethods},
      ClassItems{}};
  return kDescription;
}

const ClassDescription& avalon_flags_description() {
  // It differs from the layers description in passing kAvalonFlagsSlots as the fourth item, so the
  // two nulls before it must stay to keep its position.
  static const ClassDescription kDescription{
      "AvalonFingerprintFlags",
      "tarvex",
      "Avalon feature-family bit mask. from_bits_retain() preserves the supplied mask without "
      "silently selecting additional features.",
      instance_layout<FlagMask, InstanceKind::mutable_value>(),
      false,
      ClassItems{kAvalonFlagsMethods, nullptr, nullptr, kAvalonFlagsSlots},
      ClassItems{}};
  return kDescription;
}

}  // namespace

// Each Spec gives a separate binding and so a separate cell. An accessor paired with the wrong
// Spec would still compile, but the argument check would then accept one class and read it as
// another's record.
ClassTypeCell& layered_fingerprint_params_cell() { return ParameterClassBinding<LayeredSpec>::cell(); }
ClassTypeCell& pattern_fingerprint_params_cell() { return ParameterClassBinding<PatternSpec>::cell(); }
ClassTypeCell& topological_fingerprint_params_cell() {
  return ParameterClassBinding<TopologicalSpec>::cell();
}
// with_params names this cell directly for its "request" argument, while the cells of the settings
// classes reach it as a template parameter.
ClassTypeCell& topological_output_request_cell() { return ParameterClassBinding<RequestSpec>::cell(); }
ClassTypeCell& maccs_fingerprint_params_cell() { return ParameterClassBinding<MaccsSpec>::cell(); }
ClassTypeCell& avalon_fingerprint_params_cell() { return ParameterClassBinding<AvalonSpec>::cell(); }

ClassTypeCell& layered_fingerprint_layers_cell() {
  // The cell is built on the first call, and later calls return the same object. Creating a mask,
  // borrowing it and reading its class name must all go through this one cell.
  static ClassTypeCell cell(layers_description());
  return cell;
}

ClassTypeCell& avalon_fingerprint_flags_cell() {
  // Construction of a function-local static is guarded by the language, so first calls from two
  // threads still build one cell.
  static ClassTypeCell cell(avalon_flags_description());
  return cell;
}

}  // namespace tarvex::py
