// Biomolecular structures: proteins and nucleic acids with their ligands,
// waters and crystallographic records, held as one immutable value, read
// from PDB and mmCIF text and written back as either.
//
// What this component promises:
// - A `BioStructure` holds models, chains, residues, atoms and entities as
//   flat tables in hierarchy order (each level's spans tile the next table;
//   every child names its parent), one coordinate triple per atom, the
//   crystal (cell, matrices, symmetry images), NCS operators, connections,
//   and the header, author and REMARK records under mmCIF item names.
//   `BioStructure::from_parts` validates the tables and reports the first
//   fault as a `BioStructureError`; it never repairs. Copies share the
//   sixteen immutable components and may be read from any thread.
// - Rows name their source: chain, residue and atom names of up to four
//   ASCII bytes kept as read, residue numbers with insertion codes, atom
//   serials, alternate locations (`source_ids.hpp`); `residue_address_eq`
//   compares insertion codes without case.
// - `space_group_table` holds every space-group setting (564: those of the
//   International Tables, then non-standard ones in use) with its qualifier
//   and operations derived from its Hall symbol; a crystal's
//   Hermann-Mauguin name or CCP4 number finds its setting
//   (`find_space_group`), whose operations and the NCS operators give the
//   symmetry images that `find_nearest_image` searches.
// - `find_atom_by_address`, `auth_seq_id_to_label`, `label_seq_id_to_auth`,
//   `find_entity_of_subchain` and `ncs_oper_identity_id` find the rows and
//   numberings a source identifier names, never reading outside a table.
// - `from_cid` parses a CID selection text ("/1/A/10-20/CA[C]:A;b<30") into
//   a `BioSelection` (or a `SelectionParseError` naming where it failed),
//   `to_cid` writes its canonical text, and `selected_atom_ids` lists the
//   atoms it keeps in stored order.
// - `with_selection` and `retain_selection` copy what a selection keeps into
//   a new structure that shares the untouched components;
//   `protein_from_structure` projects a structure to its protein chains and
//   amino-acid residues, and `protein_from_pdb_text`, `protein_from_mmcif_text`,
//   `protein_from_text` and `protein_from_file` read one through the
//   structure readers (failures a `ProteinReadError` holding the reader's or
//   the projection's error). `BioStructure::translated` moves every atom.
// - `lookup_residue_info` maps a residue name to one of the 368 entries of
//   the built-in residue dictionary (entry 367 when not found).
// - `read_pdb` reads PDB text as bytes: ATOM, HETATM, ANISOU, TER, MODEL,
//   ENDMDL, END, HEADER, TITLE, KEYWDS, EXPDTA, AUTHOR, CRYST1, SCALEn,
//   ORIGXn, MTRIXn, SEQRES, DBREF, HETNAM, HELIX, SHEET, MODRES, CONECT,
//   SSBOND, LINK and CISPEP, with hybrid-36 serials and residue numbers, and
//   the REMARK 2, 3, 200, 230, 240, 300 and 350 metadata (resolution,
//   refinement with bins, restraints and TLS groups, experiments, software,
//   biological assemblies); every REMARK line is also kept as read. Bad input gives a `BioPdbReadError` naming the stage,
//   line and record, never a partial structure; lines are cut at 120 bytes
//   and memory stays proportional to the input.
// - `format_pdb` writes the coordinate records back (the text read again
//   gives the same coordinates to the file's precision, occupancies,
//   B factors, serials, chain and residue ids and insertion codes);
//   `write_pdb_file` writes them to a path. Numbers are laid out by
//   `format_cif_fixed_number`, which rounds half away from zero on an
//   18-to-19-digit scaling of the value, as coordinate files are compared
//   byte for byte. Every field keeps its columns: an occupancy or B-factor
//   too wide for two decimals is written with fewer, and a number, charge,
//   anisotropic displacement or segment that cannot fit its columns is
//   refused with `UnrepresentableField` rather than moving the columns
//   after it.
// - `perceive_pdb_chemistry` turns a structure into the rows of a molecule:
//   each kept atom (alternate locations other than the first, placeholder
//   coordinates, pseudo-atoms and dummy residues left out) with its PDB
//   residue record, bonds from CONECT records (repeated listings raising
//   the order) and from covalent radii, the double bonds of standard amino
//   acids and nucleotides, four-bonded neutral nitrogens charged +1,
//   sanitised, hydrogens removed, chirality from the 3D positions kept on
//   true stereocentres and ligands; a failure is a `PdbPostprocessError`
//   naming the step, never a partial molecule. It is linear in the atoms.
// - `parse_cif` reads CIF text into a `CifDocument` of data blocks, pairs,
//   loops and save frames, each value its raw token with line and column;
//   the first syntax, missing-value or duplicate-name fault is a
//   `CifReadError` with its kind, line and column, never a partial
//   document.
// - `find_cif_tag`, `find_cif_pair_value` and `find_cif_table` find tags,
//   columns and category tables of a block ASCII case-insensitively;
//   `cif_cell_text`, `cif_cell_value` and `cif_cell_text_or_fallback` address table
//   cells by row and position; `unquote_cif_value` gives a value's text
//   (unquoted "." and "?" are null and empty); `cif_value_as_number`,
//   `cif_value_as_int`, `cif_value_as_char` and `make_cif_seq_id` read
//   numbers (with standard uncertainties), 32-bit integers, characters and
//   residue numbers with insertion codes, a fault a located
//   `CifReadError` or a `SequenceIdError`, never a silent wrong value.
// - `write_cif_value` writes a text as the CIF value that reads back as
//   the same text (bare, quoted or a text field, as its bytes need).
// - `read_mmcif_text` and `structure_from_cif_block` read the first block
//   of an mmCIF document into a `BioStructure` (refusing a later block with
//   atom sites): the cell and space group, the entry's tag-value metadata
//   and authors, the NCS operators, fractionalization and ORIGX transforms,
//   the refinements with their TLS groups, the experiments, crystals,
//   diffraction set-ups, reflection statistics and software, the atom sites
//   (author identifiers preferred, label ones their fallback; rows of one
//   residue merged) with their anisotropic displacements, the entities with
//   their polymer kinds, full sequences, database references and subchains,
//   each residue's entity kind, the helices and sheets, the connections,
//   the cis peptides and the modified residues, the assemblies with their
//   operators, the SIFTS cross-references, and chemical-component codes
//   restored where the file wrote placeholders. The first failure is a `BioMmcifReadError`
//   naming its stage, never a partial structure. `find_chem_comp_block`
//   tells a chemical-component document from a coordinate one.
// - `write_mmcif` writes a structure as mmCIF text, `write_mmcif_file` to
//   a path (formatted whole first, then written into the path in place, as
//   the PDB writer writes): the categories a reader understands
//   (header, cell and symmetry, entities, polymer sequences and references,
//   chemical components, experiment, crystal, diffraction, reflection and
//   refinement statistics, title and keywords, NCS, ORIGX, helices and
//   sheets, assemblies and operators, connections with their measured
//   distances and symmetry codes, cis peptides, modified residues, the
//   fractional transformation, atom types, atom sites with anisotropic
//   displacements, TLS groups and software), each group chosen by a flag of
//   `BioMmcifWriteParams` and laid out under its five style fields. Every
//   value is written so that it reads back as the same text; the text read
//   again gives the same atoms, coordinates (to 9 significant digits),
//   identifiers and metadata. A fault is a `BioMmcifWriteError`, never a
//   partial text. `CifBuilder` and `write_cif_document` build and lay out
//   any CIF document.
// - `scan_json_arena` checks JSON text (root an object or array, no limit
//   on nesting, which costs memory and never call depth) and records every
//   value as spans and indices, strings decoded in place in the caller's
//   buffer; the first fault is a `JsonError` with its kind, byte offset,
//   line and column.
// - `read_mmjson_document` reads mmJSON text into the CIF document the
//   parser would build (one-row categories as pairs, longer ones as loops,
//   cells as raw CIF texts), so the structure reader reads it unchanged;
//   faults are an `MmjsonReadError`, syntax ones with their line.
// - `structure_from_chem_comp_block` and `read_chem_comp_document` read a
//   chemical component as one residue in one model per coordinate set
//   (plain, model, ideal), faults a `ChemCompReadError`.
// - `read_structure_file` and `read_structure_text` read PDB, mmCIF,
//   mmJSON or a chemical component by file suffix, explicit format or
//   content, every failure (opening, UTF-8, the reader's own) a
//   `BioReadError` naming the reader; nothing partial is returned.
#pragma once

#include "bio/bio_errors.hpp"
#include "bio/cif/cif_document.hpp"
#include "bio/cif/cif_values.hpp"
#include "bio/crystal.hpp"
#include "bio/cif/json_scanner.hpp"
#include "bio/lookups.hpp"
#include "bio/mmcif_read/chem_comp_reader.hpp"
#include "bio/mmcif_read/mmjson_reader.hpp"
#include "bio/mmcif_read/structure_files.hpp"
#include "bio/mmcif_read/mmcif_reader.hpp"
#include "bio/mmcif_write/cif_builder.hpp"
#include "bio/mmcif_write/mmcif_writer.hpp"
#include "bio/number_format.hpp"
#include "bio/pdb/pdb_chemistry.hpp"
#include "bio/pdb/pdb_fields.hpp"
#include "bio/pdb/pdb_reader.hpp"
#include "bio/pdb/pdb_writer.hpp"
#include "bio/protein.hpp"
#include "bio/records.hpp"
#include "bio/residue_dictionary.hpp"
#include "bio/selection.hpp"
#include "bio/source_ids.hpp"
#include "bio/space_groups.hpp"
#include "bio/structure.hpp"
#include "bio/structure_errors.hpp"
