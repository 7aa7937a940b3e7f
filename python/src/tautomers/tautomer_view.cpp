// TautomerMoleculeView, the read-only face of one tautomer handed to a
// Python scorer or progress callback, and the bridge that calls the scorer
// for the library.
//
// A view holds its tautomer (topology, coordinates, properties, ring
// information and valence rows) by a shared reference: a copy made for it, or
// the running enumeration's own tautomer, which the run copies before it
// changes a shared one. So a view stays readable after the call that
// received it. Only tautomer_score writes, to the view's own ring
// information, and it copies a record shared with anyone else first.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/elements/elements.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/callback_bridges.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/machinery/interrupts.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/tautomers/tautomer_classes.hpp"
#include "python/src/tautomers/tautomer_records.hpp"
#include "smiles/smiles.hpp"

namespace tarvex::py {
namespace {

using tautomers::TautomerRunError;

// The two flags tell a part the library did not supply from one that is present but empty. The
// candidate has valence rows and ring information as plain members, so without the flags a
// default-built member would be read as real data. Copying a record copies the pointer, not the
// molecule, so several views can refer to one candidate.
struct ViewRecord {
  std::shared_ptr<tautomers::TautomerCandidate> tautomer;
  bool has_valences = false;
  bool has_rings = false;
};

// Declared ahead of its definition because the two depend on each other: the methods below need
// the class description to take a borrow, and the description needs the table of those methods.
ClassTypeCell& view_cell();

ViewRecord& view_record(PyObject* self) { return instance_value<ViewRecord>(self); }

// Null stands for "not supplied". Callers pass the result on as it is, so the pointer lives only
// as long as the record's current candidate.
const core::ValenceRows* valences_of(const ViewRecord& record) {
  return record.has_valences ? &record.tautomer->valences : nullptr;
}

// Runs `read` on the record under a shared borrow.
template <class Read>
PyObject* shared_view(PyObject* self, Read read) {
  // The borrow lasts until `read` has returned, so the Python result is fully built before
  // tautomer_score could replace or write the record. Readers may overlap each other, but not with
  // that method.
  SharedBorrow borrow(self, view_cell().description());
  if (!borrow.ok()) return nullptr;
  return read(view_record(self));
}

// An index argument; none (with the error set) when it is not one.
std::optional<std::uint64_t> view_index(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                                        const char* function) {
  static const char* const kNames[] = {"index"};
  PyObject* given[1] = {};
  if (!bind_arguments({function, kNames, 1, 1}, args, nargs, kwnames, given)) return std::nullopt;
  auto index = to_u64(given[0]);
  // Adds the argument's name to the conversion error already set; the empty optional then tells
  // the caller to return null at once.
  if (!index) note_argument("index");
  return index;
}

using Metadata =
    std::variant<core::AtomValenceFacts, std::shared_ptr<const model::AtomValenceError>>;

PyObject* view_num_atoms(PyObject* self, PyObject*) {
  return shared_view(self, [](const ViewRecord& r) {
    return PyLong_FromSize_t(r.tautomer->topology.atoms.size());
  });
}

PyObject* view_num_bonds(PyObject* self, PyObject*) {
  return shared_view(self, [](const ViewRecord& r) {
    return PyLong_FromSize_t(r.tautomer->topology.bonds.size());
  });
}

PyObject* view_atom_degree(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
  auto index = view_index(args, nargs, kwnames, "TautomerMoleculeView.atom_degree");
  if (!index) return nullptr;
  return shared_view(self, [&](const ViewRecord& r) -> PyObject* {
    const model::TopologyBlock& topology = r.tautomer->topology;
    // An index past the end answers None instead of raising: with 5 atoms, 4 is the last one that
    // gives a degree and 5 gives None. Without this test, the empty adjacency row would report
    // such an atom as having degree 0.
    if (*index >= topology.atoms.size()) Py_RETURN_NONE;
    // A row the adjacency does not reach reads as empty.
    return PyLong_FromSize_t(model::adjacency_neighbors(topology.adjacency, *index).size());
  });
}

PyObject* view_atoms(PyObject* self, PyObject*) {
  return shared_view(self, [](const ViewRecord& r) {
    const model::TopologyBlock& topology = r.tautomer->topology;
    // A valence failure does not fail the listing. The atoms are still returned, and the error
    // goes with them as one shared object in place of the facts. atom_metadata, which has nothing
    // but the facts to return, raises the same error instead.
    auto facts = core::atom_valence_facts(topology, valences_of(r));
    if (!facts) {
      return atom_list(topology, nullptr,
                       std::make_shared<const model::AtomValenceError>(std::move(facts.error())))
          .release();
    }
    return atom_list(topology, &*facts, nullptr).release();
  });
}

PyObject* view_atom(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto index = view_index(args, nargs, kwnames, "TautomerMoleculeView.atom");
  if (!index) return nullptr;
  return shared_view(self, [&](const ViewRecord& r) -> PyObject* {
    const model::TopologyBlock& topology = r.tautomer->topology;
    if (*index >= topology.atoms.size()) Py_RETURN_NONE;
    const auto at = static_cast<std::size_t>(*index);
    // The facts are worked out for the whole topology even though one atom is wanted, so a loop
    // over atom(i) repeats that work for each atom, while atoms() does it once. A failure caused
    // by any atom therefore shows up in the metadata of this one too.
    auto facts = core::atom_valence_facts(topology, valences_of(r));
    Metadata metadata = facts ? Metadata((*facts)[at])
                              : Metadata(std::make_shared<const model::AtomValenceError>(
                                    std::move(facts.error())));
    return atom_object(atom_view(topology, at, std::move(metadata))).release();
  });
}

PyObject* view_bonds(PyObject* self, PyObject*) {
  return shared_view(self,
                     [](const ViewRecord& r) { return bond_list(r.tautomer->topology.bonds).release(); });
}

PyObject* view_bond(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  auto index = view_index(args, nargs, kwnames, "TautomerMoleculeView.bond");
  if (!index) return nullptr;
  return shared_view(self, [&](const ViewRecord& r) -> PyObject* {
    const auto& bonds = r.tautomer->topology.bonds;
    if (*index >= bonds.size()) Py_RETURN_NONE;
    return bond_object(bonds[static_cast<std::size_t>(*index)]).release();
  });
}

PyObject* view_atom_metadata(PyObject* self, PyObject*) {
  return shared_view(self, [](const ViewRecord& r) -> PyObject* {
    auto facts = core::atom_valence_facts(r.tautomer->topology, valences_of(r));
    if (!facts) {
      raise_library_error(facts.error());
      return nullptr;
    }
    return atom_metadata_list(std::move(*facts)).release();
  });
}

PyObject* view_properties(PyObject* self, PyObject*) {
  return shared_view(self, [](const ViewRecord& r) {
    return molecule_properties_object(r.tautomer->properties).release();
  });
}

PyObject* view_to_smiles(PyObject* self, PyObject*) {
  return shared_view(self, [](const ViewRecord& r) -> PyObject* {
    const tautomers::TautomerCandidate& t = *r.tautomer;
    // A Ctrl-C stops the writer, which then gives no text: KeyboardInterrupt.
    const InterruptWatch watch;
    // Ring information is passed only when the view really has it. Passing the default member
    // instead would present an empty record to the writer as the molecule's rings.
    auto written = smiles::write_smiles(t.topology, t.properties, r.has_rings ? &t.ring_info : nullptr,
                                        smiles::SmilesWriteParams{});
    // Tested before the writer's own result, so that an interrupted run is not reported as a
    // library error.
    if (watch.interrupted()) return nullptr;
    if (!written) {
      raise_library_error(written.error());
      return nullptr;
    }
    return PyUnicode_DecodeUTF8(written->text.data(), static_cast<Py_ssize_t>(written->text.size()),
                                "strict");
  });
}

// Scores with the default terms, whatever terms the running enumeration uses. It is the one method
// here that changes the record, hence the exclusive borrow: it may swap the candidate pointer and
// it fills in ring information, which no reader may observe halfway.
PyObject* view_tautomer_score(PyObject* self, PyObject*) {
  ExclusiveBorrow borrow(self, view_cell().description());
  if (!borrow.ok()) return nullptr;
  ViewRecord& r = view_record(self);
  // Rings found here stay with this view alone.
  if (r.tautomer.use_count() > 1) {
    r.tautomer = std::make_shared<tautomers::TautomerCandidate>(*r.tautomer);
  }
  // Bound only after the possible copy above. Taken earlier, the reference would still name the
  // shared candidate, and the rings would be written into the enumeration's own tautomer.
  tautomers::TautomerCandidate& t = *r.tautomer;
  auto score = tautomers::molecule_tautomer_score({&t.topology, valences_of(r), &t.ring_info},
                                                  tautomers::default_tautomer_score_terms());
  if (!score) {
    raise_library_error(score.error());
    return nullptr;
  }
  // Set only after success, so rings left by a failed scoring are not taken for complete ones.
  // From here on to_smiles passes the ring information to the writer.
  r.has_rings = true;
  return create_object(tautomer_score_cell(), *score).release();
}

// Cheap, since the new view shares the candidate rather than copying the molecule. Independence
// comes from the copy in tautomer_score: with two views on one candidate the use count is 2, so
// the first to score moves to its own copy, and the other, if then alone at count 1, writes in
// place.
PyObject* view_to_owned(PyObject* self, PyObject*) {
  return shared_view(self,
                     [](const ViewRecord& r) { return create_object(view_cell(), ViewRecord(r)).release(); });
}

// Each text starts with a signature closed by "--" and a blank line, the form from which CPython
// takes `__text_signature__`; a change to that layout would put the signature into the visible
// help. The all-null row ends the table and must stay last.
PyMethodDef kViewMethods[] = {
    {"properties", TARVEX_NOARGS(view_properties),
     "properties($self)\n--\n\nReturn a detached snapshot of the stored properties."},
    {"to_owned", TARVEX_NOARGS(view_to_owned),
     "to_owned($self)\n--\n\nReturn an owned snapshot that remains usable independently of this "
     "borrowed callback view."},
    {"num_atoms", TARVEX_NOARGS(view_num_atoms),
     "num_atoms($self)\n--\n\nNumber of atoms in the graph or selected structure."},
    {"num_bonds", TARVEX_NOARGS(view_num_bonds), "num_bonds($self)\n--\n\nNumber of bonds in the graph."},
    {"atoms", TARVEX_NOARGS(view_atoms),
     "atoms($self)\n--\n\nReturn atom rows in stored graph/hierarchy order."},
    {"bonds", TARVEX_NOARGS(view_bonds), "bonds($self)\n--\n\nReturn bond rows in graph order."},
    {"atom", TARVEX_FASTCALL(view_atom),
     "atom($self, index)\n--\n\nReturn the read-only atom at the zero-based graph index, or None if "
     "the index is out of range."},
    {"bond", TARVEX_FASTCALL(view_bond),
     "bond($self, index)\n--\n\nReturn the read-only bond at the zero-based graph index, or None if "
     "the index is out of range."},
    {"atom_degree", TARVEX_FASTCALL(view_atom_degree),
     "atom_degree($self, index)\n--\n\nDegree from the validated detached adjacency, independent of "
     "valence errors."},
    {"atom_metadata", TARVEX_NOARGS(view_atom_metadata),
     "atom_metadata($self)\n--\n\nCanonical metadata query through its unique foundational owner."},
    {"to_smiles", TARVEX_NOARGS(view_to_smiles),
     "to_smiles($self)\n--\n\nReturn a SMILES string using the selected writer settings; this does "
     "not modify the molecule."},
    {"tautomer_score", TARVEX_NOARGS(view_tautomer_score),
     "tautomer_score($self)\n--\n\nReturn ring, SMARTS-pattern and heteroatom-hydrogen score "
     "contributions for this tautomer."},
    {nullptr, nullptr, 0, nullptr},
};

ClassTypeCell& view_cell() {
  static const ClassDescription kDescription{
      "TautomerMoleculeView",
      "tarvex",
      "Read-only molecule view valid during a tautomer callback.\n\nUse to_owned() for an "
      "independent Molecule that outlives the callback.",
      instance_layout<ViewRecord, InstanceKind::mutable_value>(),
      false,
      ClassItems{kViewMethods, nullptr, nullptr, nullptr},
      ClassItems{}};
  // One cell serves the whole process. It is built on the first call, after the description it is
  // given, so no order between source files matters.
  static ClassTypeCell cell(kDescription);
  return cell;
}

// A new view over a copy of the library's tautomer.
Ref view_object(const tautomers::TautomerMoleculeView& view) {
  // Copies every part by value, because the library's view only points at data that a Python
  // scorer might outlive by keeping its argument. `topology` must be set; the other pointers may
  // be null. Missing valences and rings are recorded in the flags, while missing properties or
  // coordinates simply stay at their defaults.
  auto copy = std::make_shared<tautomers::TautomerCandidate>();
  copy->topology = *view.topology;
  if (view.properties != nullptr) copy->properties = *view.properties;
  if (view.coordinates != nullptr) copy->coordinates = *view.coordinates;
  if (view.ring_info != nullptr) copy->ring_info = *view.ring_info;
  if (view.valences != nullptr) copy->valences = *view.valences;
  return create_object(view_cell(), ViewRecord{std::move(copy), view.valences != nullptr,
                                               view.ring_info != nullptr});
}

// "<qualified type name>: <str()>" of an exception object.
std::string exception_text(PyObject* error) {
  std::string text;
  Ref name = Ref::steal(PyType_GetQualName(Py_TYPE(error)));
  Py_ssize_t size = 0;
  const char* bytes = name ? PyUnicode_AsUTF8AndSize(name.get(), &size) : nullptr;
  if (bytes != nullptr) {
    text.assign(bytes, static_cast<std::size_t>(size));
  } else {
    // The indicator must be clear before PyObject_Str runs below, as Python code may not be
    // entered with an exception pending.
    PyErr_Clear();
    text = _PyType_Name(Py_TYPE(error));
  }
  text += ": ";
  Ref message = Ref::steal(PyObject_Str(error));
  bytes = message ? PyUnicode_AsUTF8AndSize(message.get(), &size) : nullptr;
  if (bytes != nullptr) {
    text.append(bytes, static_cast<std::size_t>(size));
  } else {
    PyErr_Clear();
    text += "<exception str() failed>";
  }
  return text;
}

class PythonTautomerScorer final : public tautomers::TautomerScorer {
 public:
  PythonTautomerScorer(Ref scorer, SharedErrorSlot slot)
      : scorer_(std::move(scorer)), slot_(std::move(slot)) {}

  std::expected<std::int32_t, TautomerRunError> score(
      const tautomers::TautomerMoleculeView& view) override {
    // Taken before any Python object is touched and declared first, so it is released last, after
    // `argument` has dropped its reference.
    WithInterpreterLock locked;
    Ref argument = view_object(view);
    if (!argument) return std::unexpected(keep_first_tautomer_error(*slot_));
    std::expected<std::int32_t, TautomerRunError> result = call(argument.get());
    // Runs even when the call failed, and its error then replaces the one in `result`. The slot
    // still keeps the scorer's exception, since that was stored first.
    if (auto failed = reconcile_tautomer_view(argument.get(), *view.topology, *slot_)) {
      return std::unexpected(std::move(*failed));
    }
    return result;
  }

 private:
  std::expected<std::int32_t, TautomerRunError> call(PyObject* argument) {
    Ref result =
        Ref::steal(calling_python([&] { return PyObject_CallOneArg(scorer_.get(), argument); }));
    if (!result) return std::unexpected(keep_first_tautomer_error(*slot_));
    // Accepts an int or any object with `__index__`; a float such as 1.0 is refused with TypeError
    // rather than rounded.
    Ref number = Ref::steal(PyNumber_Index(result.get()));
    if (!number) return std::unexpected(keep_first_tautomer_error(*slot_));
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(number.get(), &overflow);
    // -1 is a valid score as well as the failure mark, so only a pending exception makes it an
    // error. A number too large for long long also gives -1, but reports itself through `overflow`
    // without raising, which the next test catches. 2147483648 fits long long yet exceeds
    // INT32_MAX, so it is refused there too.
    if (value == -1 && PyErr_Occurred()) return std::unexpected(keep_first_tautomer_error(*slot_));
    if (overflow != 0 || value < INT32_MIN || value > INT32_MAX) {
      // Raised only to be taken out again by the next line, so an out-of-range score reaches the
      // slot and the library just as an exception from the scorer does.
      PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C int");
      return std::unexpected(keep_first_tautomer_error(*slot_));
    }
    return static_cast<std::int32_t>(value);
  }

  PythonHandle scorer_;
  SharedErrorSlot slot_;
};

}  // namespace

ClassTypeCell& tautomer_molecule_view_cell() { return view_cell(); }

// Both flags are set without looking at the candidate, so the caller must have filled in its
// valences and rings beforehand; otherwise the view would present empty ones as real.
Ref shared_tautomer_view(std::shared_ptr<tautomers::TautomerCandidate> tautomer) {
  return create_object(view_cell(), ViewRecord{std::move(tautomer), true, true});
}

Ref tautomer_view_copy(PyObject* view) {
  SharedBorrow borrow(view, view_cell().description());
  if (!borrow.ok()) return {};
  return create_object(view_cell(), ViewRecord(view_record(view)));
}

TautomerRunError keep_first_tautomer_error(CallbackErrorSlot& slot) {
  // Fetching the exception also clears the indicator, so the thread can go on calling Python. The
  // text is made before the object moves into the slot, and each failure returns its own text even
  // when the slot keeps an earlier exception.
  Ref error = Ref::steal(PyErr_GetRaisedException());
  if (!error) return TautomerRunError(TautomerRunError::Callback{"<unknown error>"});
  std::string text = exception_text(error.get());
  slot.store_first(std::move(error));
  return TautomerRunError(TautomerRunError::Callback{std::move(text)});
}

std::optional<TautomerRunError> reconcile_tautomer_view(PyObject* view,
                                                        const model::TopologyBlock& topology,
                                                        CallbackErrorSlot& slot) {
  SharedBorrow borrow(view, view_cell().description());
  if (!borrow.ok()) return keep_first_tautomer_error(slot);
  // A view shares the run's tautomer or holds a copy of it, and has no
  // editing methods; only its own ring information can have changed, and
  // the run's tautomers already carry theirs.
  const ViewRecord& record = view_record(view);
  // The address test spares the full comparison when the view still shares the run's tautomer. The
  // comparison by value is needed for views built by view_object, which always hold a copy, and
  // for a shared view whose tautomer_score moved it to its own copy during the call: the address
  // differs there, but equal contents still pass.
  if (&record.tautomer->topology != &topology && record.tautomer->topology != topology) {
    return TautomerRunError(TautomerRunError::ScoreCacheTargetMismatch{});
  }
  return std::nullopt;
}

std::shared_ptr<tautomers::TautomerScorer> python_tautomer_scorer(Ref scorer, SharedErrorSlot slot) {
  return std::make_shared<PythonTautomerScorer>(std::move(scorer), std::move(slot));
}

}  // namespace tarvex::py
