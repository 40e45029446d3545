// The basic phase of a measured pattern: its cell, space group and centring, from a CIF or from a
// cell and a centring given by hand, and the lattice that the k search is given for it.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "problem/record_fields.h"

namespace magnolite {

// A basic phase that cannot be read or does not make sense: what() is the located message
// ("FILE: MESSAGE" or "FILE, line N: MESSAGE"), `reason` the same as parts.
struct PhaseError : std::runtime_error {
  explicit PhaseError(StopReason why) : std::runtime_error(text_of(why)), reason(std::move(why)) {}
  StopReason reason;

  static std::string text_of(const StopReason& why) {
    if (why.line > 0 || why.file.empty()) return located_message(why);
    return why.file + ": " + why.message;
  }
};

struct BasicPhase {
  std::string source;            // the CIF file, or "--cell" when given by hand
  std::array<double, 6> cell{};  // a, b, c (angstrom), alpha, beta, gamma (degrees)
  std::string space_group;       // extended Hermann-Mauguin symbol ("P 41 21 2", "R 3 m:H"); empty
                                 // when only a centring is known
  int space_group_number = 0;    // International Tables number; 0 when unknown
  char centring = 'P';           // lattice symbol: P, A, B, C, I, F, R (obverse, hexagonal axes)
  // The symmetry operations as coordinate triplets, the identity first, then the other
  // operations of the point group, then each centring translation ("x+1/2,y+1/2,z"): the whole
  // group the systematic absences come from.
  std::vector<std::string> operations;
  std::vector<std::string> notes;  // what was decided on the way (symbol and operators disagree...)
};

// Reads the first data block of a CIF that has a cell. The space group comes from the symmetry
// operators (_space_group_symop_operation_xyz or _symmetry_equiv_pos_as_xyz) when the file lists
// them and they form a tabulated group; else from the Hermann-Mauguin symbol; else from the
// International Tables number. Throws PhaseError naming the file (and the value at fault).
BasicPhase read_basic_phase_cif(const std::string& path);
// The same from CIF text held in memory; `name` is the file the messages name.
BasicPhase read_basic_phase_cif_text(const std::string& text, const std::string& name);

// A cell given by hand with its centring (P, A, B, C, I, F or R; R needs hexagonal axes) and,
// optionally, a space-group symbol. With a symbol, the centring, when given, must agree with it.
// Throws PhaseError naming the value at fault.
BasicPhase basic_phase_from_cell(const std::array<double, 6>& cell, std::optional<char> centring,
                                 const std::optional<std::string>& space_group);

// Throws PhaseError when the cell has a length that is not positive, an angle outside (0, 180)
// or no volume; `source` names where it came from.
void check_cell(const std::array<double, 6>& cell, const std::string& source);

// The first of the phase's symmetry operations that is not an operation as x,y,z triplets are
// written ("-y,x-y,z+1/3"); none when every one reads. A phase read back from a file of ours may
// have been edited.
std::optional<std::string> unreadable_operation(const BasicPhase& phase);

// The cell and centring given to the searches. Centrings the k search knows (P, C, I, F and R
// obverse on hexagonal axes) keep the cell; A and B go through the primitive cell, with a note
// that says so and how its axes are made from the given ones.
struct SearchLattice {
  std::array<double, 6> cell{};
  Centring centring = Centring::P;    // code_of(centring) is the lattice record's code
  bool primitive_of_centred = false;  // the cell is the primitive cell of an A or B cell
  std::string note;                   // empty unless primitive_of_centred
};
SearchLattice search_lattice(const BasicPhase& phase);

}  // namespace magnolite
