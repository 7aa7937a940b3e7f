// The module's exception classes: one constant record per class, a cell that
// holds the class once it exists, and the adds of the registration steps.
#include "python/src/exceptions/exceptions.hpp"

#include "python/src/machinery/interpreter_lock.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>

namespace tarvex::py {
namespace {

// What a class derives from decides which except clauses catch it. DrawingWriteError is an OSError
// and is not caught as a ValueError, while BioPdbReadError is caught both as BioReadError and as
// ValueError. kBioReadError is the one base that is itself a class of this table, so it may have
// to be created first.
enum class Base { kValueError, kKeyError, kOSError, kBioReadError };

// `name` is the bare class name and serves as the search key; the "tarvex." prefix is added when
// the class is created. `doc` becomes the class's docstring.
struct ExceptionClassSpec {
  const char* name;
  Base base;
  const char* doc;
};

// Sorted by name, so a class is found by binary search.
constexpr ExceptionClassSpec kClasses[] = {
    {"AlignmentError", Base::kValueError,
     "Molecular alignment or RMSD evaluation failed for the coordinates, mapping or parameters."},
    {"AromaticityError", Base::kValueError,
     "Aromaticity assignment failed for the graph or selected aromaticity model."},
    {"AtomCodeExplanationError", Base::kKeyError,
     "An atom-pair or torsion code could not be decoded into the requested explanation."},
    {"AtomPairReadError", Base::kValueError,
     "Atom-pair fingerprint preparation could not read the required molecular state."},
    {"AvalonEngineError", Base::kValueError,
     "The Avalon engine could not process the supplied molecular representation."},
    {"AvalonFingerprintError", Base::kValueError,
     "Avalon fingerprint preparation or generation failed."},
    {"BatchFingerprintOutputError", Base::kValueError,
     "Requested additional fingerprint metadata is not available in this batch result."},
    {"BatchImageError", Base::kValueError,
     "Batch depiction could not render or export the requested molecular images."},
    {"BioMmcifReadError", Base::kBioReadError,
     "mmCIF biological structure input could not be read or parsed."},
    {"BioMmcifWriteError", Base::kValueError,
     "The biological structure could not be serialized as mmCIF."},
    {"BioMoleculeConversionError", Base::kValueError,
     "Molecule-to-biological-structure conversion failed."},
    {"BioMoleculeError", Base::kValueError,
     "A biological structure could not be projected into a molecular graph."},
    {"BioOperationError", Base::kValueError,
     "A biological structure operation failed without committing partial changes."},
    {"BioPdbReadError", Base::kBioReadError,
     "PDB biological structure input could not be read or parsed."},
    {"BioPdbWriteError", Base::kValueError,
     "The biological structure could not be serialized as PDB."},
    {"BioReadError", Base::kValueError, "Biological structure input could not be read or parsed."},
    {"BioRowChainError", Base::kValueError, "A biological chain row reference is invalid."},
    {"BioRowModelError", Base::kValueError, "A biological model row reference is invalid."},
    {"BioRowTraverseError", Base::kValueError,
     "The biological hierarchy could not be traversed with the supplied row references."},
    {"BioSelectionCopyCause", Base::kValueError,
     "Underlying hierarchy or reference error encountered while copying a structural selection."},
    {"BioSelectionCopyError", Base::kValueError,
     "Selected biological rows could not be copied into a consistent structure."},
    {"BioSelectionMatchError", Base::kValueError,
     "A structural selection could not be evaluated against the biological hierarchy."},
    {"BioSelectionParseError", Base::kValueError,
     "The structural selection expression is invalid."},
    {"BioStructureError", Base::kValueError,
     "Biological hierarchy, coordinates or row references are structurally inconsistent."},
    {"ChemistryProblemError", Base::kValueError,
     "Chemical problem detection could not inspect or prepare the supplied molecule."},
    {"CipDescriptorError", Base::kValueError, "The requested CIP descriptor is not recognized."},
    {"CipLabelerError", Base::kValueError,
     "CIP stereochemical labeling failed or exceeded the requested iteration limit."},
    {"CipRankError", Base::kValueError, "CIP atom ranking failed for the supplied molecule."},
    {"Coordinate2DError", Base::kValueError, "2D coordinate generation or assignment failed."},
    {"Coordinate2DLayoutError", Base::kValueError,
     "The molecular 2D layout could not be computed."},
    {"Coordinate2DTemplateError", Base::kValueError,
     "A 2D depiction template could not be used for the supplied molecule."},
    {"Coordinate3DReadError", Base::kValueError,
     "The requested stored 3D conformer or atom coordinate is unavailable."},
    {"CoordinateInputError", Base::kValueError,
     "Coordinate input has an invalid shape, atom count, index or numerical value."},
    {"DescriptorError", Base::kValueError,
     "A molecular descriptor could not be evaluated for the supplied molecule or options."},
    {"DescriptorReadError", Base::kValueError,
     "A molecular descriptor could not read the required chemical state."},
    {"DrawingError", Base::kValueError,
     "Molecular depiction or image rendering failed for the graph or drawing options."},
    {"DrawingWriteError", Base::kOSError,
     "A rendered molecular image could not be written to the requested path."},
    {"EnumerationError", Base::kValueError,
     "Stereoisomer enumeration failed for the graph or enumeration options."},
    {"EnumerationRunError", Base::kValueError,
     "Stereoisomer enumeration could not prepare or process the supplied molecule."},
    {"FingerprintError", Base::kValueError,
     "Fingerprint construction, indexing or conversion failed."},
    {"FingerprintJsonError", Base::kValueError,
     "A fingerprint JSON representation could not be parsed or serialized."},
    {"FingerprintPreparationError", Base::kValueError,
     "The molecular state required by fingerprint generation could not be prepared."},
    {"ForceFieldError", Base::kValueError,
     "Persistent force-field evaluation or minimization failed; inspect the typed kind property "
     "and the available context properties."},
    {"HydrogenError", Base::kValueError,
     "Explicit hydrogen addition or removal failed for the supplied graph and options."},
    {"InchiError", Base::kValueError,
     "InChI conversion or key generation failed; diagnostic results expose engine messages and "
     "status."},
    {"KekulizeError", Base::kValueError,
     "A valid Kekule bond assignment could not be found for the requested aromatic graph."},
    {"LayeredFingerprintError", Base::kValueError,
     "Layered fingerprint generation failed for the molecule or query."},
    {"MaccsFingerprintError", Base::kValueError,
     "MACCS key generation failed for the supplied molecule."},
    {"MatchError", Base::kValueError,
     "The substructure matcher could not evaluate the supplied query and target."},
    {"MatrixError", Base::kValueError,
     "A molecular distance or adjacency matrix could not be constructed."},
    {"McsError", Base::kValueError,
     "Maximum-common-substructure search failed for the supplied molecules or parameters."},
    {"MmffForceFieldError", Base::kValueError,
     "An MMFF force-field evaluator could not be prepared from the molecule and parameters."},
    {"MmffMolPropertiesError", Base::kValueError,
     "MMFF atom typing, charges or molecular parameter availability could not be determined."},
    {"MmffOptimizationError", Base::kValueError,
     "MMFF optimization could not prepare or minimize the selected conformer."},
    {"Mol2PostError", Base::kValueError,
     "A parsed MOL2 graph could not be chemically prepared as requested."},
    {"Mol2ReadError", Base::kValueError, "MOL2 molecular text could not be parsed."},
    {"MolWriteError", Base::kValueError,
     "The molecular graph could not be serialized as a MOL/SDF block with the requested "
     "coordinates and options."},
    {"MolecularIoError", Base::kValueError,
     "A molecular text format could not be parsed, serialized or read/written as a file."},
    {"MoleculeHashError", Base::kValueError,
     "A molecular hash could not be computed for the requested hash function."},
    {"MorganReadError", Base::kValueError,
     "Morgan fingerprint preparation could not read the required molecular state."},
    {"OperationError", Base::kValueError,
     "A molecular operation failed validation or execution without committing partial changes."},
    {"PatternFingerprintError", Base::kValueError,
     "Pattern fingerprint generation failed for the molecule or query."},
    {"PickleError", Base::kValueError,
     "Invalid, unsupported or inconsistent native molecular archive data."},
    {"PotentialStereoError", Base::kValueError,
     "Potential stereocenters could not be identified for the supplied graph."},
    {"PropertyStringError", Base::kValueError,
     "A molecular property could not be converted to the requested textual representation."},
    {"PropertyValueError", Base::kValueError,
     "A property value has the wrong type for the requested accessor."},
    {"ProteinProjectionError", Base::kValueError,
     "The biological structure could not be projected as the requested protein view."},
    {"ProteinReadError", Base::kBioReadError,
     "Protein input could not be read into the structural model."},
    {"QueryCompileError", Base::kValueError,
     "The SMARTS query could not be compiled into a reusable matching plan."},
    {"ReactionApplyError", Base::kValueError, "A reaction could not be applied to the molecule."},
    {"ReactionInitializationError", Base::kValueError,
     "Reaction templates could not be initialized for execution."},
    {"ReactionModelError", Base::kValueError,
     "The reaction templates or their references are structurally invalid."},
    {"ReactionParseError", Base::kValueError,
     "Reaction SMARTS, SMILES or reaction-block text could not be parsed."},
    {"ReactionProductError", Base::kValueError,
     "A reaction product could not be constructed or finalized."},
    {"ReactionRunError", Base::kValueError,
     "A reaction could not be executed with the supplied reactants and options."},
    {"ReactionValidationError", Base::kValueError,
     "Reaction-template validation could not be completed."},
    {"ReactionWriteError", Base::kValueError,
     "The reaction could not be serialized in the requested notation or format."},
    {"ResidueCodeParseError", Base::kValueError,
     "A residue dictionary code name is not recognized; input() returns the supplied name."},
    {"ResidueSequenceError", Base::kValueError,
     "Residue sequence conversion failed for the selected residue classification."},
    {"SanitizeError", Base::kValueError,
     "Chemical sanitization failed; the message identifies the failing chemical condition."},
    {"SdfError", Base::kValueError, "An SDF record could not be parsed, converted or serialized."},
    {"SdfReadError", Base::kValueError,
     "An SDF record or property list could not be read consistently."},
    {"SmartsParseError", Base::kValueError, "SMARTS text could not be parsed into a query graph."},
    {"SmartsWriteError", Base::kValueError, "The query graph could not be serialized as SMARTS."},
    {"SmilesError", Base::kValueError,
     "SMILES text could not be parsed or chemically prepared as requested."},
    {"SmilesStereoError", Base::kValueError,
     "SMILES stereochemical annotations could not be interpreted consistently."},
    {"SmilesWriteError", Base::kValueError,
     "The molecule could not be serialized as SMILES with the supplied options."},
    {"StereoError", Base::kValueError, "Stereochemical assignment or manipulation failed."},
    {"StereoReadError", Base::kValueError,
     "The requested stereochemical information could not be read from the molecule."},
    {"SubstructMatchError", Base::kValueError,
     "Substructure matching failed while preparing or evaluating the query and target."},
    {"TautomerCatalogError", Base::kValueError,
     "A tautomer transformation or scoring catalog could not be loaded or interpreted."},
    {"TautomerRunError", Base::kValueError,
     "Tautomer enumeration, scoring or canonicalization failed."},
    {"TemplateAttachmentOrderError", Base::kValueError,
     "Reaction-template attachment order metadata is invalid."},
    {"TopologicalFingerprintError", Base::kValueError,
     "Topological fingerprint generation failed for the supplied graph or options."},
    {"TopologicalTorsionPathScoreError", Base::kValueError,
     "A topological-torsion atom path could not be encoded or scored."},
    {"TopologicalTorsionReadError", Base::kValueError,
     "Topological-torsion fingerprint preparation could not read the required molecular state."},
    {"TransformError", Base::kValueError,
     "A coordinate transform could not be applied to the requested coordinates."},
    {"UffForceFieldError", Base::kValueError,
     "A UFF force-field evaluator could not be prepared from the molecule and parameters."},
    {"UffOptimizationError", Base::kValueError,
     "UFF optimization could not prepare or minimize the selected conformer."},
    {"UffParameterError", Base::kValueError,
     "UFF parameters are unavailable or invalid for the requested atom types."},
    {"UffParameterQueryError", Base::kValueError,
     "A UFF interaction parameter could not be queried for the requested atoms."},
    {"ValenceError", Base::kValueError,
     "Valence assignment or validation failed for the molecular graph."},
    {"XyzReadError", Base::kValueError,
     "XYZ coordinate text could not be parsed into a molecular coordinate graph."},
    {"XyzWriteError", Base::kValueError,
     "The selected molecular coordinates could not be serialized as XYZ."},
};

// Sizes the cell array from the table, so adding a class needs no second edit. Entry i of kClasses
// belongs to cell i.
constexpr std::size_t kClassCount = std::size(kClasses);

// A cell moves from empty to filled once and is never emptied; the class it
// holds keeps its one strong reference until the process ends. The mutex
// serialises creation; a failed creation leaves the cell empty.
struct ClassCell {
  // Held from the second look at the cell until the new class is stored or creation has failed.
  std::mutex creating;
  // Atomic so that a finished class can be read without taking the mutex.
  std::atomic<PyObject*> object{nullptr};
};

// Created on first use, and C++ makes that initialisation happen once even with several threads.
// The cells hold plain pointers, so destroying the array at process exit releases no Python
// object, which would be wrong once the interpreter has shut down.
std::array<ClassCell, kClassCount>& class_cells() {
  static std::array<ClassCell, kClassCount> cells;
  return cells;
}

// Needs kClasses in byte order, where digits come before capitals and capitals before small
// letters: "MolWriteError" stands before "MolecularIoError". A name put in the wrong place may not
// be found although it is in the table. The result points into kClasses, and exception_class
// relies on that to work out the index.
const ExceptionClassSpec* find_spec(std::string_view name) {
  const auto* end = std::end(kClasses);
  const auto* it = std::lower_bound(std::begin(kClasses), end, name,
                                    [](const ExceptionClassSpec& spec, std::string_view key) {
                                      return std::string_view(spec.name) < key;
                                    });
  // lower_bound gives the first name that is not less than the key, which need not be equal to it.
  // "BioReadErro" stops at "BioReadError" and is rejected by the comparison; "Zinc" sorts after
  // the last entry and stops at the end, which must not be dereferenced.
  if (it == end || std::string_view(it->name) != name) return nullptr;
  return it;
}

// The built-in bases exist already and are only borrowed from the interpreter. The kBioReadError
// case goes back through exception_class and so may create a class.
Ref base_class(Base base) {
  switch (base) {
    case Base::kValueError:
      return Ref::borrow(PyExc_ValueError);
    case Base::kKeyError:
      return Ref::borrow(PyExc_KeyError);
    case Base::kOSError:
      return Ref::borrow(PyExc_OSError);
    case Base::kBioReadError:
      // Reached while the derived class's cell is locked, so this call may lock a second cell.
      // That cannot block on itself: BioReadError has its own cell and derives from ValueError, so
      // the chain ends there. A class that was its own base, directly or in a circle, would wait
      // for its own mutex for ever.
      return exception_class("BioReadError");
  }
  return {};
}

// Runs with the interpreter lock held.
PyObject* create_exception_class(const ExceptionClassSpec& spec) {
  // Needed only until this function returns, since the new class keeps its own reference to its
  // base. When the base cannot be had, its Python error is passed on unchanged.
  Ref base = base_class(spec.base);
  if (!base) return nullptr;
  // PyErr_NewExceptionWithDoc requires a dotted name and splits it at the last dot:
  // "tarvex.SmilesError" gives the module "tarvex" and the class name "SmilesError".
  const std::string qualified = std::string("tarvex.") + spec.name;
  PyObject* created = PyErr_NewExceptionWithDoc(qualified.c_str(), spec.doc, base.get(), nullptr);
  if (!created) {
    // The interpreter refusing to make a class is not caused by any input:
    // report it as an internal failure carrying the interpreter's error.
    PyObject* cause = PyErr_GetRaisedException();
    // Fetching the cause has cleared the error indicator, so the new error can be formatted with
    // the cause's text and then be fetched in the same way.
    PyErr_Format(PyExc_SystemError, "Failed to initialize new exception type.: %S", cause);
    PyObject* raised = PyErr_GetRaisedException();
    // PyException_SetCause steals `cause` and PyErr_SetRaisedException steals `raised`, so neither
    // is released here. Afterwards the SystemError is the current exception again, now with its
    // cause.
    PyException_SetCause(raised, cause);
    PyErr_SetRaisedException(raised);
  }
  // Null after a failure, with the SystemError set; otherwise a new reference that the caller
  // owns.
  return created;
}

// Looks at the cell twice, once without the mutex and once with it. Calls after the class exists
// take the first return and never touch the mutex; the rest of the function matters only until
// then.
Ref exception_class_at(std::size_t index) {
  ClassCell& cell = class_cells()[index];
  // The acquire load pairs with the release store below, so a thread that sees the pointer also
  // sees the finished class behind it.
  if (PyObject* ready = cell.object.load(std::memory_order_acquire)) return Ref::borrow(ready);

  // Wait without the interpreter lock: the thread creating the class needs
  // it to call the interpreter.
  PyThreadState* saved = let_go_of_interpreter();
  // Blocks until no other thread is creating this class. No thread waits here while holding the
  // interpreter lock, so the creating thread can get that lock back and finish; waiting with it
  // held could leave the two threads stuck on each other.
  std::lock_guard lock(cell.creating);
  // Must come before the calls below, which use the Python API. The mutex stays held, so the order
  // is always mutex first, interpreter lock second.
  take_back_interpreter(saved);
  // Another thread may have filled the cell during the wait. Without this second look a second
  // class of the same name would be made, and an except clause naming the first would not catch
  // instances of the second.
  if (PyObject* ready = cell.object.load(std::memory_order_acquire)) return Ref::borrow(ready);
  PyObject* created = create_exception_class(kClasses[index]);
  // The cell is left empty and the guard frees the mutex on return, so the next request tries
  // again.
  if (!created) return {};
  // Comes after creation has succeeded, so the cell never shows a class that is still being built.
  // The reference from creation passes to the cell and is not given back.
  cell.object.store(created, std::memory_order_release);
  // The caller gets a reference besides the one the cell keeps, so dropping it does not destroy
  // the class.
  return Ref::borrow(created);
}

}  // namespace

// A name outside the table is reported as SystemError, not as one of the module's own exceptions,
// because it comes from the calling C++ code.
Ref exception_class(std::string_view name) {
  const ExceptionClassSpec* spec = find_spec(name);
  if (!spec) {
    // A string_view need not end in a null character, so its length is passed along with the
    // pointer.
    PyErr_Format(PyExc_SystemError, "unknown tarvex exception class '%.*s'",
                 static_cast<int>(name.size()), name.data());
    return {};
  }
  // The distance from the start of the table is the index of both the spec and its cell:
  // "AlignmentError" gives 0 and "AromaticityError" gives 1.
  return exception_class_at(static_cast<std::size_t>(spec - std::begin(kClasses)));
}

// Creates the class if this is its first request; otherwise the existing object is added, so the
// module and raised errors share one class.
int add_exception_class(PyObject* module, std::string_view name) {
  Ref cls = exception_class(name);
  if (!cls) return -1;
  // Copied because add_named_object is given a null-terminated string, which a string_view does
  // not promise.
  const std::string short_name(name);
  return add_named_object(module, short_name.c_str(), cls.get());
}

// Classes added before a failure are not taken out of the module again. An empty span adds nothing
// and succeeds.
int add_exception_classes(PyObject* module, std::span<const std::string_view> names) {
  for (std::string_view name : names) {
    if (add_exception_class(module, name) < 0) return -1;
  }
  return 0;
}

int add_shared_exception_classes(PyObject* module) {
  // The size is written out and has to follow the list. More names than 27 do not compile; fewer
  // leave empty names at the end, which find_spec does not find, so the add would fail with
  // SystemError. Each name must also have an entry in kClasses.
  static constexpr std::array<std::string_view, 27> kShared = {
      "DrawingError",
      "DrawingWriteError",
      "OperationError",
      "BioSelectionMatchError",
      "BioSelectionCopyError",
      "BioSelectionCopyCause",
      "BioRowTraverseError",
      "BioRowModelError",
      "BioRowChainError",
      "TemplateAttachmentOrderError",
      "Coordinate2DError",
      "Coordinate2DTemplateError",
      "Coordinate2DLayoutError",
      "TransformError",
      "AromaticityError",
      "StereoError",
      "CipLabelerError",
      "HydrogenError",
      "ResidueSequenceError",
      "ProteinProjectionError",
      "SdfReadError",
      "SmilesStereoError",
      "Mol2ReadError",
      "Mol2PostError",
      "XyzReadError",
      "XyzWriteError",
      "MolWriteError",
  };
  return add_exception_classes(module, kShared);
}

}  // namespace tarvex::py
