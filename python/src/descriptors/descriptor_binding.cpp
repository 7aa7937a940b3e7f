// Descriptors from Python: the read-only descriptor methods of Molecule and
// the result classes CrippenTotals and LabuteAsaContributions.
//
// Every method follows one pattern: bind the arguments by name, take a
// shared borrow of the molecule for the whole call, convert the arguments
// in signature order (a failure keeps its own exception and gains the note
// "while processing '<argument>'"), call the library's descriptor entry and
// convert its result; a failure is raised through the descriptor error
// converter (DescriptorReadError, with the detailed DescriptorError as its
// cause).
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "python/src/descriptors/descriptor_binding.hpp"
#include "descriptors/descriptors.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/sequence_arguments.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

namespace ds = tarvex::descriptors;

// ---- results ------------------------------------------------------------------------------

Ref value_object(std::uint32_t value) { return to_python(value); }
// Overload choice depends on the exact static type of the result: a double becomes a Python float
// here, while a std::uint32_t takes the integer overload above. A library entry that changed its
// return type would silently change the Python type too.
Ref value_object(double value) { return to_python(value); }
// The string is passed as a view of its own buffer, so the conversion has to finish before the
// referenced std::string goes away; finish keeps the result alive for that long.
Ref value_object(const std::string& text) { return to_python(std::string_view(text)); }

// The vector is viewed as a span of const double and turned into a Python list in the same order;
// an empty vector gives an empty list.
Ref value_object(const std::vector<double>& values) {
  return list_object(std::span<const double>(values));
}

// Builds the list by hand from the vector's elements, each converted by the to_python overload
// that fits the element type.
Ref value_object(const ds::MqnVector& values) {
  // PyList_New with a size above zero returns a list whose slots are still null, so the list must
  // not reach Python code until the loop has filled each slot.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < values.size(); ++i) {
    Ref item = to_python(values[i]);
    // Leaving here drops the half-filled list through its Ref. That works because list
    // deallocation skips null slots, and the items stored so far are released with it.
    if (!item) return {};
    // PyList_SET_ITEM steals the reference, hence release() rather than get(): keeping ownership
    // in item would drop the count twice. The macro neither checks bounds nor frees an old entry,
    // so it suits a freshly made list like this one.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Wraps the totals in an instance of the Python class behind crippen_totals_cell. The C++ type
// given here must be the one kCrippenTotals was built for, because the getters read it back with
// instance_value<ds::CrippenTotals>.
Ref value_object(const ds::CrippenTotals& totals) {
  return create_object(crippen_totals_cell(), totals);
}

// Pairs with kLabuteAsaContributions and its getters in the same way: the value type stored here
// and the one read there have to stay identical.
Ref value_object(const ds::LabuteAsaContributions& contributions) {
  return create_object(labute_asa_contributions_cell(), contributions);
}

// Common last step of the methods: turns a library result into a new reference, or into nullptr
// with a Python exception set. The value_object overloads must be declared above this template,
// since argument-dependent lookup searches the namespaces of the result types and not this one; a
// new result type needs its overload up there.
template <class T, class E>
PyObject* finish(const std::expected<T, E>& result) {
  if (!result) {
    raise_library_error(result.error());
    return nullptr;
  }
  // release() hands the reference to the interpreter, which owns a method's return value. If the
  // conversion failed, the Ref is empty and the caller gets nullptr together with the exception
  // that conversion raised.
  return value_object(*result).release();
}

// Looked up on each call instead of being kept in a namespace-scope object, so the Molecule cell
// is not touched during static initialisation.
const ClassDescription& molecule_description() { return molecule_cell().description(); }

// ---- argument conversion ------------------------------------------------------------------

std::optional<bool> flag_argument(PyObject* value, const char* name) {
  // The optional separates failure from the value: the test below asks whether a bool was
  // obtained, not whether it is true. A valid False therefore passes through without a note.
  auto flag = to_flag(value);
  if (!flag) note_argument(name);
  return flag;
}

// Limits the order to what fits in 32 unsigned bits and nothing tighter; an order the library does
// not accept has to come back as an error from molecule_chi. The argument name is fixed because
// order is used by the chi methods alone.
std::optional<std::uint32_t> order_argument(PyObject* value) {
  auto order = to_u32(value);
  if (!order) note_argument("order");
  return order;
}

// None, or any sequence but a str, read as floats in order.
std::optional<std::optional<std::vector<double>>> bins_argument(PyObject* value) {
  // Two levels of optional carry three outcomes: an empty outer one is a failure with the
  // exception set, an empty inner one is None, and a filled inner one is a list of edges. The
  // inner type is spelled out here because returning a bare std::nullopt would build an empty
  // outer optional and report failure for None.
  if (value == Py_None) return std::optional<std::vector<double>>{};
  // A str passes PySequence_Check, so it has to be turned away before that test; otherwise it
  // would be read character by character and fail later with a less helpful message.
  if (PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    note_argument("bins");
    return std::nullopt;
  }
  // Read by index up to the length the sequence gives: a bare iterator
  // (which may never end) is no sequence.
  if (!PySequence_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "'bins' must be a sequence of numbers");
    note_argument("bins");
    return std::nullopt;
  }
  // The length is taken once, along with the element size the vector will need. An empty result is
  // treated as a failure whose exception is already set, so only the note is added.
  const std::optional<Py_ssize_t> length = storable_length(value, sizeof(double));
  if (!length) {
    note_argument("bins");
    return std::nullopt;
  }
  std::vector<double> edges;
  // The length is whatever the object claims, so the up-front allocation is capped: 10 edges
  // reserve 10 slots, while a claimed 1,000,000 reserves 4096 (32,768 bytes) and the vector grows
  // as items really arrive.
  edges.reserve(static_cast<std::size_t>(std::min<Py_ssize_t>(*length, 4096)));
  // The bound stays at the length measured before the loop, even though fetching or converting an
  // item can run Python code that alters the sequence. A list that shrinks meanwhile ends in the
  // IndexError of the failed fetch, and items added meanwhile are not read.
  for (Py_ssize_t i = 0; i < *length; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(value, i));
    // PyFloat_AsDouble reports failure as -1.0, and a failed fetch is given the same value, so one
    // check covers both.
    const double edge = item ? PyFloat_AsDouble(item.get()) : -1.0;
    // -1.0 alone does not prove an error, hence the second condition: for [-1.0, 0.5] the first
    // edge equals the marker, but no exception is pending and it is stored like any other edge.
    if (edge == -1.0 && PyErr_Occurred()) {
      note_argument("bins");
      return std::nullopt;
    }
    edges.push_back(edge);
  }
  // Wraps the edges in the inner optional, so an empty sequence arrives at the library as an
  // engaged, empty vector and stays distinct from None.
  return std::optional<std::vector<double>>(std::move(edges));
}

// Binds `N` required arguments.
template <std::size_t N>
bool bind_named(const char* function, const char* const (&names)[N], PyObject* const* args,
          Py_ssize_t nargs, PyObject* kwnames, std::array<PyObject*, N>& out,
          std::size_t required = N) {
  // N is deduced from both the name array and the output array, so a mismatch between them does
  // not compile. The callers zero-initialise the output array, and mqns, which passes 0 for
  // required, recognises an omitted argument by its null slot.
  return bind_arguments({function, names, N, required}, args, nargs, kwnames, out);
}

// ---- method shapes ------------------------------------------------------------------------

// No arguments.
template <auto Compute>
PyObject* query(PyObject* self, PyObject* /*unused*/) {
  // Compute is a template argument because a method table entry holds a bare function pointer with
  // no room for extra data; each instantiation is its own C function. The borrow object lives
  // until the function returns, so it also covers the conversion of the result.
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  // molecule_value is reached only after the borrow succeeded; keep that order when adding a
  // method, since ok() is the check that precedes reading the molecule.
  return finish(Compute(molecule_value(self)));
}

// One or two bool arguments.
template <auto Compute>
PyObject* one_flag(const char* function, const char* name, PyObject* self, PyObject* const* args,
                   Py_ssize_t nargs, PyObject* kwnames) {
  // The same name serves for binding the keyword and for the note on a failed conversion, so the
  // two cannot drift apart.
  const char* const names[] = {name};
  std::array<PyObject*, 1> bound{};
  // Binding comes before the borrow, so a call with missing or unknown arguments is reported as
  // such whatever the borrow state of the molecule. The bound pointers are borrowed from the
  // caller's argument array and are not released here.
  if (!bind_named(function, names, args, nargs, kwnames, bound)) return nullptr;
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  auto a = flag_argument(bound[0], name);
  if (!a) return nullptr;
  // Compute must be callable with the molecule and one bool. The dereferenced flag is the value
  // itself, the failure case having returned already.
  return finish(Compute(molecule_value(self), *a));
}

// Two-flag counterpart of one_flag. Both flags are plain bools, so the compiler cannot notice a
// swap: first and second have to be listed in the parameter order of Compute.
template <auto Compute>
PyObject* two_flags(const char* function, const char* first, const char* second, PyObject* self,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const char* const names[] = {first, second};
  std::array<PyObject*, 2> bound{};
  if (!bind_named(function, names, args, nargs, kwnames, bound)) return nullptr;
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  // The flags are converted one at a time with a return between them. When both are bad, the first
  // is the one reported, and the second conversion does not run with an exception already pending.
  auto a = flag_argument(bound[0], first);
  if (!a) return nullptr;
  auto b = flag_argument(bound[1], second);
  if (!b) return nullptr;
  return finish(Compute(molecule_value(self), *a, *b));
}

// Bins and force.
template <auto Compute>
PyObject* bins_and_force(const char* function, PyObject* self, PyObject* const* args,
                         Py_ssize_t nargs, PyObject* kwnames) {
  // These names are the keywords Python callers may use and have to agree with the signatures in
  // the docstrings of slogp_vsa_with_params and smr_vsa_with_params.
  const char* const names[] = {"bins", "force"};
  std::array<PyObject*, 2> bound{};
  if (!bind_named(function, names, args, nargs, kwnames, bound)) return nullptr;
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  // Reading the edges may call back into Python, for example through an item's __float__, and does
  // so while the shared borrow is held.
  auto bins = bins_argument(bound[0]);
  if (!bins) return nullptr;
  auto force = flag_argument(bound[1], "force");
  if (!force) return nullptr;
  // Dereferencing bins once removes the failure level and leaves the optional vector. With None
  // that is an empty optional, so slogp_vsa_with_params(None, False) makes the same library call
  // as slogp_vsa().
  return finish(Compute(molecule_value(self), *bins, *force));
}

// One bin of the default binning.
template <auto Compute, std::size_t Bin>
PyObject* vsa_bin(PyObject* self, PyObject* /*unused*/) {
  // Serves the numbered methods such as slogp_vsa_3. It asks the library for the complete default
  // vector and picks one entry, so a caller who wants several bins does better with the method
  // that returns the list.
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  // The empty optional selects the default bins and false is the force flag, matching slogp_of and
  // smr_of, so a numbered method and its list method ask for the same thing.
  auto bins = Compute(molecule_value(self), std::nullopt, false);
  if (!bins) {
    raise_library_error(bins.error());
    return nullptr;
  }
  // Bin counts from zero and is not checked against the size of the vector. The table instantiates
  // 0 to 11 for slogp and 0 to 9 for smr, so the default vectors must hold at least 12 and 10
  // entries.
  return to_python((*bins)[Bin]).release();
}

// ---- the chi families ---------------------------------------------------------------------

constexpr const char* kChiNames[2][5] = {
    {"chi_0_n", "chi_1_n", "chi_2_n", "chi_3_n", "chi_4_n"},
    {"chi_0_v", "chi_1_v", "chi_2_v", "chi_3_v", "chi_4_v"},
};

// Order is a compile-time column of kChiNames and must lie in 0 to 4. The row is the numeric value
// of Family, which requires ChiFamily::N to be 0 and ChiFamily::V to be 1; otherwise the name
// passed on would belong to the other family.
template <ds::ChiFamily Family, std::uint32_t Order>
PyObject* chi_plain(PyObject* self, PyObject* /*unused*/) {
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  // The first false marks the fixed-order form, where chi_order passes true, and the second false
  // is force. The last argument is the name of the method, for instance chi_2_v for family V and
  // order 2.
  return finish(ds::molecule_chi(molecule_value(self), Family, Order, false, false,
                                 kChiNames[static_cast<int>(Family)][Order]));
}

// Same computation as chi_plain, with force taken from the caller instead of fixed to false; the
// argument is required.
template <ds::ChiFamily Family, std::uint32_t Order>
PyObject* chi_with_params(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  // Built once per instantiation, on its first call, and kept for the life of the process, so
  // c_str() stays valid while binding uses it. For family V and order 2 the text is
  // Molecule.chi_2_v_with_params.
  static const std::string function =
      std::string("Molecule.") + kChiNames[static_cast<int>(Family)][Order] + "_with_params";
  const char* const names[] = {"force"};
  std::array<PyObject*, 1> bound{};
  if (!bind_named(function.c_str(), names, args, nargs, kwnames, bound)) return nullptr;
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  auto force = flag_argument(bound[0], "force");
  if (!force) return nullptr;
  // The library receives the short name without the _with_params suffix, so chi_2_v and
  // chi_2_v_with_params identify themselves to it alike.
  return finish(ds::molecule_chi(molecule_value(self), Family, Order, false, *force,
                                 kChiNames[static_cast<int>(Family)][Order]));
}

// Body shared by the four methods that take the order at run time. The family is a template
// argument, while with_force decides whether the method has one parameter or two.
template <ds::ChiFamily Family>
PyObject* chi_order(const char* function, bool with_force, PyObject* self, PyObject* const* args,
                    Py_ssize_t nargs, PyObject* kwnames) {
  const char* const names[] = {"order", "force"};
  std::array<PyObject*, 2> bound{};
  // The name array has two entries, but without force the count, the required count and the output
  // span are all cut to 1. The three must change together: chi_n_n then knows only order and does
  // not recognise a force keyword.
  if (!bind_arguments({function, names, with_force ? 2u : 1u, with_force ? 2u : 1u}, args, nargs,
                      kwnames, std::span<PyObject*>(bound.data(), with_force ? 2 : 1))) {
    return nullptr;
  }
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  auto order = order_argument(bound[0]);
  if (!order) return nullptr;
  // Stays false for the methods without the parameter. In that case bound[1] is still null, so it
  // must not be converted outside the branch below.
  bool force = false;
  if (with_force) {
    auto given = flag_argument(bound[1], "force");
    if (!given) return nullptr;
    force = *given;
  }
  // The name depends on the family alone, and both the plain and the _with_params method use it.
  // The order cannot be turned into a kChiNames entry here, because that table stops at 4 and the
  // order comes from the caller.
  const char* name = Family == ds::ChiFamily::N ? "chi_n_n" : "chi_n_v";
  // The true tells molecule_chi that the order was requested by the caller; the fixed-order
  // methods pass false in this position.
  return finish(ds::molecule_chi(molecule_value(self), Family, *order, true, force, name));
}

// These wrappers exist to give chi_order the exact signature a fastcall table entry needs. The
// text in each call is the name used when binding fails and should match the entry in kMethods.
PyObject* chi_n_n(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return chi_order<ds::ChiFamily::N>("Molecule.chi_n_n", false, self, args, n, kw);
}
PyObject* chi_n_v(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return chi_order<ds::ChiFamily::V>("Molecule.chi_n_v", false, self, args, n, kw);
}
// With with_force set, both order and force are required; there is no default for force in this
// form.
PyObject* chi_n_n_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return chi_order<ds::ChiFamily::N>("Molecule.chi_n_n_with_params", true, self, args, n, kw);
}
PyObject* chi_n_v_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return chi_order<ds::ChiFamily::V>("Molecule.chi_n_v_with_params", true, self, args, n, kw);
}

// ---- computations of the plain methods -----------------------------------------------------

template <ds::AtomCount Count>
ds::DescriptorResult<std::uint32_t> count_of(const ops::Molecule& m) {
  // Count is a template argument, so each counting method becomes a separate function that query
  // can take by address. Adding a count needs a new table entry and no further wrapper.
  return ds::molecule_count(m, Count);
}

template <ds::RingClass Class>
ds::DescriptorResult<std::uint32_t> ring_class_of(const ops::Molecule& m) {
  return ds::molecule_ring_class(m, Class);
}

// compute_kappa works on the topology instead of the molecule, and as_read_error turns its outcome
// into the DescriptorResult the other computations return. A failure then reaches finish with the
// same error type as theirs.
template <ds::KappaIndex Index>
ds::DescriptorResult<double> kappa_of(const ops::Molecule& m) {
  return ds::as_read_error(ds::compute_kappa(m.topology(), Index));
}

// The degree-based indices read the topology directly and take neither a family nor an order, so
// they are separate from chi_0_n and chi_0_v despite the similar names.
ds::DescriptorResult<double> chi_0_of(const ops::Molecule& m) { return ds::chi_0_degree(m.topology()); }
ds::DescriptorResult<double> chi_1_of(const ops::Molecule& m) { return ds::chi_1_degree(m.topology()); }

ds::DescriptorResult<double> alpha_of(const ops::Molecule& m) {
  // The empty optional says that no per-atom output is wanted. hall_kier_alpha_with_contributions
  // calls the same routine with a buffer, so both methods get their alpha from one place.
  return ds::as_read_error(ds::hall_kier_alpha_contribs(m.topology().atoms, std::nullopt));
}

// This and the following functions fix the arguments of the plain methods. The values must be read
// against the parameter names of the matching _with_params method: here false is only_heavy.
ds::DescriptorResult<double> molecular_weight_of(const ops::Molecule& m) {
  return ds::molecule_molecular_weight(m, false);
}
ds::DescriptorResult<double> exact_weight_of(const ops::Molecule& m) {
  return ds::molecule_exact_molecular_weight(m, false);
}
// Both false values are separate_isotopes and abbreviate_h_isotopes, so molecular_formula() equals
// molecular_formula_with_params(False, False).
ds::DescriptorResult<std::string> formula_of(const ops::Molecule& m) {
  return ds::molecule_molecular_formula(m, false, false);
}
// Sulfur and phosphorus are left out by default: the first false is include_sulfur_phosphorus, the
// second is force.
ds::DescriptorResult<double> tpsa_of(const ops::Molecule& m) { return ds::molecule_tpsa(m, false, false); }
// Here the first flag is include_hydrogens and defaults to true, unlike the leading flag of tpsa;
// the second is force. The two Labute functions below use the same pair.
ds::DescriptorResult<ds::CrippenTotals> crippen_of(const ops::Molecule& m) {
  return ds::molecule_crippen_descriptors(m, true, false);
}
ds::DescriptorResult<double> labute_of(const ops::Molecule& m) {
  return ds::molecule_labute_asa(m, true, false);
}
ds::DescriptorResult<ds::LabuteAsaContributions> labute_contributions_of(const ops::Molecule& m) {
  return ds::molecule_labute_asa_contributions(m, true, false);
}
// No bins and no force: the library's default binning is used, the same request vsa_bin makes for
// a single entry.
ds::DescriptorResult<std::vector<double>> slogp_of(const ops::Molecule& m) {
  return ds::molecule_slogp_vsa(m, std::nullopt, false);
}
ds::DescriptorResult<std::vector<double>> smr_of(const ops::Molecule& m) {
  return ds::molecule_smr_vsa(m, std::nullopt, false);
}
// Default leaves the choice of definition to the library, whereas num_rotatable_bonds_with_params
// has the caller name one.
ds::DescriptorResult<std::uint32_t> rotatable_of(const ops::Molecule& m) {
  return ds::molecule_num_rotatable_bonds(m, ds::RotatableBondsOptions::Default);
}

// ---- methods with arguments ----------------------------------------------------------------

#define TARVEX_FLAG_METHOD(method, compute, argument)                                         \
  PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {       \
    return one_flag<compute>("Molecule." #method, argument, self, args, n, kw);               \
  }
// The method name is turned into text for binding errors, so the identifier must equal the Python
// name in kMethods. The two names are given in the order of the bool parameters of compute.
#define TARVEX_TWO_FLAG_METHOD(method, compute, first, second)                                \
  PyObject* method(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {       \
    return two_flags<compute>("Molecule." #method, first, second, self, args, n, kw);         \
  }

// Expands to a function molecular_weight_with_params that binds only_heavy under the name
// Molecule.molecular_weight_with_params. The macros are undefined right after these uses, so
// further flag methods have to be added above that point.
TARVEX_FLAG_METHOD(molecular_weight_with_params, &ds::molecule_molecular_weight, "only_heavy")
TARVEX_FLAG_METHOD(exact_molecular_weight_with_params, &ds::molecule_exact_molecular_weight,
                   "only_heavy")
TARVEX_TWO_FLAG_METHOD(molecular_formula_with_params, &ds::molecule_molecular_formula,
                       "separate_isotopes", "abbreviate_h_isotopes")
TARVEX_TWO_FLAG_METHOD(tpsa_with_params, &ds::molecule_tpsa, "include_sulfur_phosphorus", "force")
TARVEX_TWO_FLAG_METHOD(crippen_descriptors_with_params, &ds::molecule_crippen_descriptors,
                       "include_hydrogens", "force")
TARVEX_TWO_FLAG_METHOD(labute_asa_with_params, &ds::molecule_labute_asa, "include_hydrogens",
                       "force")
TARVEX_TWO_FLAG_METHOD(labute_asa_contributions_with_params,
                       &ds::molecule_labute_asa_contributions, "include_hydrogens", "force")

#undef TARVEX_FLAG_METHOD
#undef TARVEX_TWO_FLAG_METHOD

PyObject* slogp_vsa_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  // Passing the library entry as the template argument leaves the function name as the one other
  // difference from the smr method below.
  return bins_and_force<&ds::molecule_slogp_vsa>("Molecule.slogp_vsa_with_params", self, args, n,
                                                 kw);
}
PyObject* smr_vsa_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  return bins_and_force<&ds::molecule_smr_vsa>("Molecule.smr_vsa_with_params", self, args, n, kw);
}

// The cast takes the registry's number for the member as it is, so the values registered for
// RotatableBondsOptions must equal those of the C++ enum. On failure nothing is noted here; the
// caller adds the argument name.
std::optional<ds::RotatableBondsOptions> rotatable_option(PyObject* value) {
  auto member = enum_like_converted(value, EnumLike::RotatableBondsOptions);
  if (!member) return std::nullopt;
  return static_cast<ds::RotatableBondsOptions>(*member);
}

// Written out instead of using one_flag because the argument is an enum member and not a bool; the
// order of binding, borrowing and converting is the same.
PyObject* num_rotatable_bonds_with_params(PyObject* self, PyObject* const* args, Py_ssize_t n,
                                          PyObject* kw) {
  const char* const names[] = {"params"};
  std::array<PyObject*, 1> bound{};
  if (!bind_named("Molecule.num_rotatable_bonds_with_params", names, args, n, kw, bound)) return nullptr;
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  auto option = rotatable_option(bound[0]);
  if (!option) {
    note_argument("params");
    return nullptr;
  }
  return finish(ds::molecule_num_rotatable_bonds(molecule_value(self), *option));
}

// The one method in this table with an optional argument: mqns(), mqns(True) and mqns(force=True)
// all bind.
PyObject* mqns(PyObject* self, PyObject* const* args, Py_ssize_t n, PyObject* kw) {
  const char* const names[] = {"force"};
  std::array<PyObject*, 1> bound{};
  // The trailing 0 is the number of required arguments. When force is omitted its slot keeps the
  // null it was initialised with, which the check further down relies on.
  if (!bind_named("Molecule.mqns", names, args, n, kw, bound, 0)) return nullptr;
  SharedBorrow borrow(self, molecule_description());
  if (!borrow.ok()) return nullptr;
  // The vector is never cached: `force` is checked and has no effect.
  if (bound[0] != nullptr && !flag_argument(bound[0], "force")) return nullptr;
  // Reached with or without force, after a given value has been converted successfully; a value
  // that is not a valid flag still raises.
  return finish(ds::compute_mqns(molecule_value(self)));
}

// Does not go through query and finish because the result is a pair: the value and the per-atom
// list have to come from the same call.
PyObject* hall_kier_alpha_with_contributions(PyObject* self, PyObject* /*unused*/) {
  // Both results are declared outside the inner block so they outlive the borrow. The block ends
  // the borrow as soon as the numbers are copied out, and the Python objects are built without it.
  std::vector<double> contributions;
  std::expected<double, ds::DescriptorError> alpha;
  {
    // A return from inside the block leaves alpha at its default, a contained 0.0 that nobody
    // reads, since the function exits at once.
    SharedBorrow borrow(self, molecule_description());
    if (!borrow.ok()) return nullptr;
    const auto& atoms = molecule_value(self).topology().atoms;
    // One slot per atom, set to zero first, so the buffer has the size the routine is given and
    // the list matches the atom indices. A molecule without atoms yields an empty list.
    contributions.assign(atoms.size(), 0.0);
    alpha = ds::hall_kier_alpha_contribs(atoms, std::span<double>(contributions));
  }
  if (!alpha) {
    // The routine reports the plain DescriptorError, so it is wrapped by hand in the Algorithm
    // variant of DescriptorReadError; without that step this method would raise through a
    // different error type than its neighbours.
    raise_library_error(ds::DescriptorReadError(ds::DescriptorReadError::Algorithm{alpha.error()}));
    return nullptr;
  }
  // Each object is held by a Ref, so if one of the two conversions fails the other is released on
  // return.
  Ref value = to_python(*alpha);
  Ref list = list_object(std::span<const double>(contributions));
  if (!value || !list) return nullptr;
  // PyTuple_Pack takes references of its own, which is why get() is used and the two Refs still
  // drop theirs at the end.
  return PyTuple_Pack(2, value.get(), list.get());
}

// ---- the result classes ---------------------------------------------------------------------

PyObject* crippen_logp(PyObject* self, void*) {
  // Reads the C++ value stored in the instance. instance_value does its work for the type named in
  // the template, so this getter belongs in the table of the CrippenTotals class and no other.
  return to_python(instance_value<ds::CrippenTotals>(self).logp).release();
}
PyObject* crippen_mr(PyObject* self, void*) {
  return to_python(instance_value<ds::CrippenTotals>(self).mr).release();
}

// A null setter makes an attribute read-only, so assigning to it raises AttributeError. CPython
// walks the table until the entry with a null name, which therefore has to stay last. The Python
// name molar_refractivity maps to the field mr.
PyGetSetDef kCrippenGetSets[] = {
    {"logp", TARVEX_GETTER(crippen_logp), nullptr,
     "Wildman-Crippen octanol/water log partition coefficient.", nullptr},
    {"molar_refractivity", TARVEX_GETTER(crippen_mr), nullptr,
     "Wildman-Crippen molar refractivity.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Each access builds a new list from the stored vector, so changing the returned list leaves the
// result object as it was. Code that loops over the atoms should fetch the attribute once.
PyObject* labute_atoms(PyObject* self, void*) {
  const auto& atoms = instance_value<ds::LabuteAsaContributions>(self).atoms;
  return list_object(std::span<const double>(atoms)).release();
}
PyObject* labute_asa_total(PyObject* self, void*) {
  return to_python(instance_value<ds::LabuteAsaContributions>(self).asa).release();
}
// The hydrogen share is a separate number and is not part of the per-atom list, so summing
// atom_contributions does not account for it.
PyObject* labute_hydrogen(PyObject* self, void*) {
  return to_python(instance_value<ds::LabuteAsaContributions>(self).hydrogen).release();
}

// The Python names differ from the fields: atom_contributions reads atoms and
// hydrogen_contribution reads hydrogen. Renaming an entry changes the public attribute without
// touching the C++ type.
PyGetSetDef kLabuteGetSets[] = {
    {"atom_contributions", TARVEX_GETTER(labute_atoms), nullptr,
     "Per-atom contributions in atom-index order.",
     nullptr},
    {"asa", TARVEX_GETTER(labute_asa_total), nullptr,
     "Total Labute approximate accessible surface area.",
     nullptr},
    {"hydrogen_contribution", TARVEX_GETTER(labute_hydrogen), nullptr,
     "Hydrogen contribution to the total Labute accessible surface area.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Ties the C++ value type, the Python class name and the getter table together. The getter table
// has static storage and so remains valid as long as the class that uses it.
const ClassDescription kCrippenTotals = value_class<ds::CrippenTotals>(
    "CrippenTotals", "Wildman-Crippen logP and molar-refractivity scalar results.",
    {.getsets = kCrippenGetSets});
const ClassDescription kLabuteAsaContributions = value_class<ds::LabuteAsaContributions>(
    "LabuteAsaContributions",
    "Total Labute accessible surface area plus atom-indexed and hydrogen contributions.",
    {.getsets = kLabuteGetSets});

// ---- the method table -----------------------------------------------------------------------

#define READ_ONLY "\n\nThis is a read-only molecular query; the source graph and coordinates are unchanged."
// Begins with a space because it is pasted straight after the sentence of the description by
// literal concatenation.
#define WITH_PARAMS " Uses the explicit arguments shown in the signature."
// The first line, the name with its parameters, followed by a line of two dashes and a blank line,
// is the form CPython splits off as __text_signature__ for help() and inspect.signature. The
// signature must start with the method's own name, or it stays part of the visible text.
#define DOC(signature, text) signature "\n--\n\n" text READ_ONLY
// Used for the methods with explicit arguments. The names in the signature are documentation only;
// binding uses the arrays in the functions, so both have to be edited together.
#define DOC_PARAMS(signature, text) signature "\n--\n\n" text WITH_PARAMS READ_ONLY
// Takes the name and adds ($self) itself, unlike DOC. The text must not end in a full stop,
// because the sentence goes on after a semicolon.
#define RING_DOC(name, text) \
  name "($self)\n--\n\n" text "; use the current perceived ring state without modifying the graph."
// The preprocessor splits arguments at commas that are not inside parentheses, and angle brackets
// do not count. A function such as chi_plain<ds::ChiFamily::V, 0> must therefore be wrapped in
// parentheses, as the table does.
#define NOARGS(name, function, doc) {name, TARVEX_NOARGS(function), doc}
// For functions that receive an argument array, a count and the keyword names, the shape shared by
// the wrappers above; a NOARGS function has only two parameters and cannot be put here.
#define FAST(name, function, doc) {name, TARVEX_FASTCALL(function), doc}

// The description texts are shared by a plain method and its _with_params form, so one edit
// changes both docstrings.
#define MW "Return the average molecular weight in g/mol, including implicit hydrogens."
#define EXACT "Return the monoisotopic molecular mass, respecting explicit isotope labels."
#define FORMULA "Return the molecular formula using the selected isotope and element-count formatting."
#define TPSA "Return the topological polar surface area using the selected sulfur/phosphorus inclusion policy."
#define CRIPPEN "Return Wildman-Crippen logP and molar refractivity as CrippenTotals."
#define LABUTE "Return the Labute approximate accessible surface area."
#define LABUTE_C "Return total Labute surface area, per-atom contributions and the hydrogen contribution as LabuteAsaContributions."
#define SLOGP "Return the 12 surface-area bins grouped by atomic Wildman-Crippen logP contributions."
#define SMR "Return the 10 surface-area bins grouped by atomic Wildman-Crippen molar-refractivity contributions."
#define ROTB "Return the rotatable bond count using the selected RotatableBondsOptions definition."
// The Python names count from 1 and the template index from 0: SLOGP_BIN(12) makes slogp_vsa_12,
// which reads entry 11. The comma at the end is part of the macro, so uses in the table follow
// each other without one.
#define SLOGP_BIN(n)                                                                           \
  NOARGS("slogp_vsa_" #n, (vsa_bin<&ds::molecule_slogp_vsa, n - 1>),                           \
         "slogp_vsa_" #n "($self)\n--\n\nReturn bin " #n                                       \
         " of the logP-weighted accessible-surface-area descriptor."),
// Same numbering for the smr bins: SMR_BIN(1) reads entry 0 and SMR_BIN(10) reads entry 9. A wider
// range than the default vector would read past its end, since vsa_bin does not check.
#define SMR_BIN(n)                                                                             \
  NOARGS("smr_vsa_" #n, (vsa_bin<&ds::molecule_smr_vsa, n - 1>),                               \
         "smr_vsa_" #n "($self)\n--\n\nReturn bin " #n                                         \
         " of the molar-refractivity-weighted accessible-surface-area descriptor."),

// The table has no closing null entry; its length travels in the span returned by
// molecule_descriptor_methods. CPython keeps pointers to method definitions, so the array needs
// its static storage. The function behind each entry must match the calling convention chosen by
// NOARGS or FAST.
const PyMethodDef kMethods[] = {
    NOARGS("molecular_weight", query<&molecular_weight_of>, DOC("molecular_weight($self)", MW)),
    FAST("molecular_weight_with_params", molecular_weight_with_params,
         DOC_PARAMS("molecular_weight_with_params($self, only_heavy)", MW)),
    NOARGS("exact_molecular_weight", query<&exact_weight_of>,
           DOC("exact_molecular_weight($self)", EXACT)),
    FAST("exact_molecular_weight_with_params", exact_molecular_weight_with_params,
         DOC_PARAMS("exact_molecular_weight_with_params($self, only_heavy)", EXACT)),
    NOARGS("molecular_formula", query<&formula_of>, DOC("molecular_formula($self)", FORMULA)),
    FAST("molecular_formula_with_params", molecular_formula_with_params,
         DOC_PARAMS("molecular_formula_with_params($self, separate_isotopes, abbreviate_h_isotopes)",
                    FORMULA)),
    NOARGS("num_heavy_atoms", query<&count_of<ds::AtomCount::HeavyAtoms>>,
           DOC("num_heavy_atoms($self)", "Return the number of non-hydrogen graph atoms.")),
    NOARGS("total_atom_count", query<&count_of<ds::AtomCount::TotalAtoms>>,
           DOC("total_atom_count($self)",
               "Return the total atom count including graph atoms and implicit hydrogens.")),
    NOARGS("lipinski_hba", query<&count_of<ds::AtomCount::LipinskiHba>>,
           DOC("lipinski_hba($self)", "Return the Lipinski hydrogen-bond acceptor count.")),
    NOARGS("lipinski_hbd", query<&count_of<ds::AtomCount::LipinskiHbd>>,
           DOC("lipinski_hbd($self)", "Return the Lipinski hydrogen-bond donor count.")),
    NOARGS("fraction_csp3", query<&ds::molecule_fraction_csp3>,
           DOC("fraction_csp3($self)", "Return the fraction of carbon atoms with sp3 hybridization.")),
    NOARGS("num_heteroatoms", query<&count_of<ds::AtomCount::Heteroatoms>>,
           DOC("num_heteroatoms($self)", "Return the number of graph atoms other than carbon and hydrogen.")),
    NOARGS("num_hba", query<&count_of<ds::AtomCount::Hba>>,
           DOC("num_hba($self)",
               "Return the hydrogen-bond acceptor count using the descriptor SMARTS definitions.")),
    NOARGS("num_hbd", query<&count_of<ds::AtomCount::Hbd>>,
           DOC("num_hbd($self)",
               "Return the hydrogen-bond donor count using the descriptor SMARTS definitions.")),
    NOARGS("num_amide_bonds", query<&count_of<ds::AtomCount::AmideBonds>>,
           DOC("num_amide_bonds($self)", "Return the number of amide bonds.")),
    NOARGS("num_atom_stereo_centers", query<&count_of<ds::AtomCount::AtomStereoCenters>>,
           DOC("num_atom_stereo_centers($self)",
               "Return the number of specified and unspecified atom stereocenters.")),
    NOARGS("num_unspecified_atom_stereo_centers",
           query<&count_of<ds::AtomCount::UnspecifiedAtomStereoCenters>>,
           DOC("num_unspecified_atom_stereo_centers($self)",
               "Return the number of atom stereocenters without a specified configuration.")),
    NOARGS("num_rotatable_bonds", query<&rotatable_of>, DOC("num_rotatable_bonds($self)", ROTB)),
    FAST("num_rotatable_bonds_with_params", num_rotatable_bonds_with_params,
         DOC_PARAMS("num_rotatable_bonds_with_params($self, params)", ROTB)),
    FAST("mqns", mqns,
         DOC("mqns($self, force=False)",
             "Return all 42 molecular quantum numbers in their defined component order.")),
    NOARGS("num_rings", query<&count_of<ds::AtomCount::Rings>>,
           RING_DOC("num_rings", "Return the number of perceived rings")),
    NOARGS("num_heterocycles", query<&ring_class_of<ds::RingClass::Heterocycles>>,
           RING_DOC("num_heterocycles", "Return the number of heterocyclic rings")),
    NOARGS("num_aromatic_rings", query<&ring_class_of<ds::RingClass::AromaticRings>>,
           RING_DOC("num_aromatic_rings", "Return the number of aromatic rings")),
    NOARGS("num_saturated_rings", query<&ring_class_of<ds::RingClass::SaturatedRings>>,
           RING_DOC("num_saturated_rings", "Return the number of fully saturated rings")),
    NOARGS("num_aliphatic_rings", query<&ring_class_of<ds::RingClass::AliphaticRings>>,
           RING_DOC("num_aliphatic_rings", "Return the number of non-aromatic rings")),
    NOARGS("num_aromatic_heterocycles", query<&ring_class_of<ds::RingClass::AromaticHeterocycles>>,
           RING_DOC("num_aromatic_heterocycles",
                    "Return the number of aromatic rings containing a heteroatom")),
    NOARGS("num_aromatic_carbocycles", query<&ring_class_of<ds::RingClass::AromaticCarbocycles>>,
           RING_DOC("num_aromatic_carbocycles", "Return the number of all-carbon aromatic rings")),
    NOARGS("num_aliphatic_heterocycles",
           query<&ring_class_of<ds::RingClass::AliphaticHeterocycles>>,
           RING_DOC("num_aliphatic_heterocycles",
                    "Return the number of non-aromatic rings containing a heteroatom")),
    NOARGS("num_aliphatic_carbocycles", query<&ring_class_of<ds::RingClass::AliphaticCarbocycles>>,
           RING_DOC("num_aliphatic_carbocycles", "Return the number of all-carbon non-aromatic rings")),
    NOARGS("num_saturated_heterocycles",
           query<&ring_class_of<ds::RingClass::SaturatedHeterocycles>>,
           RING_DOC("num_saturated_heterocycles",
                    "Return the number of saturated rings containing a heteroatom")),
    NOARGS("num_saturated_carbocycles", query<&ring_class_of<ds::RingClass::SaturatedCarbocycles>>,
           RING_DOC("num_saturated_carbocycles", "Return the number of all-carbon saturated rings")),
    NOARGS("num_spiro_atoms", query<&count_of<ds::AtomCount::SpiroAtoms>>,
           DOC("num_spiro_atoms($self)", "Return the number of atoms shared by otherwise disjoint rings.")),
    NOARGS("num_bridgehead_atoms", query<&count_of<ds::AtomCount::BridgeheadAtoms>>,
           DOC("num_bridgehead_atoms($self)", "Return the number of bridgehead atoms in the ring system.")),
    NOARGS("chi_0", query<&chi_0_of>,
           "chi_0($self)\n--\n\nReturn the degree-based zeroth-order Chi molecular connectivity index."),
    NOARGS("chi_1", query<&chi_1_of>,
           "chi_1($self)\n--\n\nReturn the degree-based first-order Chi molecular connectivity index."),
    NOARGS("hall_kier_alpha", query<&alpha_of>,
           DOC("hall_kier_alpha($self)",
               "Return the Hall-Kier alpha correction from the stored atomic hybridization state.")),
    NOARGS("hall_kier_alpha_with_contributions", hall_kier_alpha_with_contributions,
           DOC("hall_kier_alpha_with_contributions($self)",
               "Return the Hall-Kier alpha value and atom-indexed contribution values.")),
    NOARGS("kappa_1", query<&kappa_of<ds::KappaIndex::Kappa1>>,
           DOC("kappa_1($self)", "Return the first-order Kier molecular shape index.")),
    NOARGS("kappa_2", query<&kappa_of<ds::KappaIndex::Kappa2>>,
           DOC("kappa_2($self)", "Return the second-order Kier molecular shape index.")),
    NOARGS("kappa_3", query<&kappa_of<ds::KappaIndex::Kappa3>>,
           DOC("kappa_3($self)", "Return the third-order Kier molecular shape index.")),
    NOARGS("phi", query<&kappa_of<ds::KappaIndex::Phi>>,
           DOC("phi($self)", "Return the Kier molecular flexibility index.")),
    NOARGS("tpsa", query<&tpsa_of>, DOC("tpsa($self)", TPSA)),
    FAST("tpsa_with_params", tpsa_with_params,
         DOC_PARAMS("tpsa_with_params($self, include_sulfur_phosphorus, force)", TPSA)),
    NOARGS("crippen_descriptors", query<&crippen_of>, DOC("crippen_descriptors($self)", CRIPPEN)),
    FAST("crippen_descriptors_with_params", crippen_descriptors_with_params,
         DOC_PARAMS("crippen_descriptors_with_params($self, include_hydrogens, force)", CRIPPEN)),
    NOARGS("labute_asa", query<&labute_of>, DOC("labute_asa($self)", LABUTE)),
    FAST("labute_asa_with_params", labute_asa_with_params,
         DOC_PARAMS("labute_asa_with_params($self, include_hydrogens, force)", LABUTE)),
    NOARGS("labute_asa_contributions", query<&labute_contributions_of>,
           DOC("labute_asa_contributions($self)", LABUTE_C)),
    FAST("labute_asa_contributions_with_params", labute_asa_contributions_with_params,
         DOC_PARAMS("labute_asa_contributions_with_params($self, include_hydrogens, force)",
                    LABUTE_C)),
    NOARGS("slogp_vsa", query<&slogp_of>, DOC("slogp_vsa($self)", SLOGP)),
    FAST("slogp_vsa_with_params", slogp_vsa_with_params,
         DOC_PARAMS("slogp_vsa_with_params($self, bins, force)", SLOGP)),
    NOARGS("smr_vsa", query<&smr_of>, DOC("smr_vsa($self)", SMR)),
    FAST("smr_vsa_with_params", smr_vsa_with_params,
         DOC_PARAMS("smr_vsa_with_params($self, bins, force)", SMR)),
    SLOGP_BIN(1) SLOGP_BIN(2) SLOGP_BIN(3) SLOGP_BIN(4) SLOGP_BIN(5) SLOGP_BIN(6)
    SLOGP_BIN(7) SLOGP_BIN(8) SLOGP_BIN(9) SLOGP_BIN(10) SLOGP_BIN(11) SLOGP_BIN(12)
    SMR_BIN(1) SMR_BIN(2) SMR_BIN(3) SMR_BIN(4) SMR_BIN(5)
    SMR_BIN(6) SMR_BIN(7) SMR_BIN(8) SMR_BIN(9) SMR_BIN(10)
    NOARGS("qed", query<&ds::compute_qed>,
           DOC("qed($self)",
               "Return the quantitative estimate of drug-likeness using the configured descriptor weights.")),
    NOARGS("chi_0_v", (chi_plain<ds::ChiFamily::V, 0>),
           "chi_0_v($self)\n--\n\nReturn the 0th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_0_v_with_params", (chi_with_params<ds::ChiFamily::V, 0>),
         "chi_0_v_with_params($self, force)\n--\n\nReturn the 0th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_1_v", (chi_plain<ds::ChiFamily::V, 1>),
           "chi_1_v($self)\n--\n\nReturn the 1th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_1_v_with_params", (chi_with_params<ds::ChiFamily::V, 1>),
         "chi_1_v_with_params($self, force)\n--\n\nReturn the 1th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_2_v", (chi_plain<ds::ChiFamily::V, 2>),
           "chi_2_v($self)\n--\n\nReturn the 2th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_2_v_with_params", (chi_with_params<ds::ChiFamily::V, 2>),
         "chi_2_v_with_params($self, force)\n--\n\nReturn the 2th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_3_v", (chi_plain<ds::ChiFamily::V, 3>),
           "chi_3_v($self)\n--\n\nReturn the 3th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_3_v_with_params", (chi_with_params<ds::ChiFamily::V, 3>),
         "chi_3_v_with_params($self, force)\n--\n\nReturn the 3th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_4_v", (chi_plain<ds::ChiFamily::V, 4>),
           "chi_4_v($self)\n--\n\nReturn the 4th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_4_v_with_params", (chi_with_params<ds::ChiFamily::V, 4>),
         "chi_4_v_with_params($self, force)\n--\n\nReturn the 4th-order valence-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_0_n", (chi_plain<ds::ChiFamily::N, 0>),
           "chi_0_n($self)\n--\n\nReturn the 0th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_0_n_with_params", (chi_with_params<ds::ChiFamily::N, 0>),
         "chi_0_n_with_params($self, force)\n--\n\nReturn the 0th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_1_n", (chi_plain<ds::ChiFamily::N, 1>),
           "chi_1_n($self)\n--\n\nReturn the 1th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_1_n_with_params", (chi_with_params<ds::ChiFamily::N, 1>),
         "chi_1_n_with_params($self, force)\n--\n\nReturn the 1th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_2_n", (chi_plain<ds::ChiFamily::N, 2>),
           "chi_2_n($self)\n--\n\nReturn the 2th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_2_n_with_params", (chi_with_params<ds::ChiFamily::N, 2>),
         "chi_2_n_with_params($self, force)\n--\n\nReturn the 2th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_3_n", (chi_plain<ds::ChiFamily::N, 3>),
           "chi_3_n($self)\n--\n\nReturn the 3th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_3_n_with_params", (chi_with_params<ds::ChiFamily::N, 3>),
         "chi_3_n_with_params($self, force)\n--\n\nReturn the 3th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    NOARGS("chi_4_n", (chi_plain<ds::ChiFamily::N, 4>),
           "chi_4_n($self)\n--\n\nReturn the 4th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_4_n_with_params", (chi_with_params<ds::ChiFamily::N, 4>),
         "chi_4_n_with_params($self, force)\n--\n\nReturn the 4th-order n-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_n_n", chi_n_n,
         "chi_n_n($self, order)\n--\n\nReturn the requested-order n-weighted Chi molecular "
         "connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_n_v", chi_n_v,
         "chi_n_v($self, order)\n--\n\nReturn the requested-order valence-weighted Chi molecular "
         "connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_n_n_with_params", chi_n_n_with_params,
         "chi_n_n_with_params($self, order, force)\n--\n\nReturn the requested-order n-weighted Chi "
         "molecular connectivity index. Requires prepared valence; does not change the graph."),
    FAST("chi_n_v_with_params", chi_n_v_with_params,
         "chi_n_v_with_params($self, order, force)\n--\n\nReturn the requested-order "
         "valence-weighted Chi molecular connectivity index. Requires prepared valence; does not "
         "change the graph."),
};

}  // namespace

// The cell is a function-local static: it is made on the first call, with thread-safe
// initialisation, and later calls return the same one. Result objects and any other user of the
// class thus share a single type.
ClassTypeCell& crippen_totals_cell() {
  static ClassTypeCell cell(kCrippenTotals);
  return cell;
}

// Works like the cell above, with the description of the Labute result class; value_object and the
// getters depend on that pairing.
ClassTypeCell& labute_asa_contributions_cell() {
  static ClassTypeCell cell(kLabuteAsaContributions);
  return cell;
}

// Returns a view of the table, not a copy. The view carries the number of entries, so methods
// added to the array are picked up without a change here.
std::span<const PyMethodDef> molecule_descriptor_methods() { return kMethods; }

}  // namespace tarvex::py

// The files of a binding folder compile as one unit: these macros end here.
#undef READ_ONLY
#undef WITH_PARAMS
#undef DOC
#undef DOC_PARAMS
#undef RING_DOC
#undef NOARGS
#undef FAST
#undef MW
#undef EXACT
#undef FORMULA
#undef TPSA
#undef CRIPPEN
#undef LABUTE
#undef LABUTE_C
#undef SLOGP
#undef SMR
#undef ROTB
#undef SLOGP_BIN
#undef SMR_BIN
