// The basic phase from a CIF (through gemmi) or from a cell given by hand.
#include "pattern/basic_phase.h"

#include <cmath>
#include <fstream>
#include <gemmi/cif.hpp>
#include <gemmi/smcif.hpp>
#include <gemmi/unitcell.hpp>
#include <sstream>

#include "io/numbers.h"
#include "pattern/space_group_ops.h"

namespace magnolite {

namespace {

// Failures found here leave as a PhaseError built from these parts. Being noreturn, it may end a
// function that must return a value, as in block_with_cell. `value` is the offending text, empty
// when there is none to show.
[[noreturn]] void stop(const std::string& file, std::string message, std::string value = {}) {
  throw PhaseError({.message = std::move(message), .file = file, .value = std::move(value)});
}

// In the order of BasicPhase::cell, since cell_of_block uses one index for both.
const char* const kCellTags[] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                                 "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};

// The first block with a cell length: a CIF may hold a global block or several phases.
gemmi::cif::Block& block_with_cell(gemmi::cif::Document& doc, const std::string& name) {
  for (gemmi::cif::Block& block : doc.blocks)
    if (block.find_value("_cell_length_a")) return block;
  stop(name, "no data block has a cell (_cell_length_a)");
}

std::array<double, 6> cell_of_block(gemmi::cif::Block& block, const std::string& name) {
  const gemmi::SmallStructure st = gemmi::make_small_structure_from_block(block);
  std::array<double, 6> cell{};
  for (int i = 0; i < 6; ++i) {
    const std::string* text = block.find_value(kCellTags[i]);
    // A missing tag becomes NaN, so it fails the same test as a text that is not a number; the
    // message then carries an empty value.
    const double v = text ? gemmi::cif::as_number(*text) : NAN;
    if (!std::isfinite(v))
      stop(name, std::string(kCellTags[i]) + " is missing or not a number", text ? *text : "");
    cell[i] = v;
  }
  // gemmi's reading, which takes the su off "14.4658(2)"; the loop above only checked presence.
  if (st.cell.is_crystal())
    cell = {st.cell.a, st.cell.b, st.cell.c, st.cell.alpha, st.cell.beta, st.cell.gamma};
  return cell;
}

// Takes the operators from the first of the two tags that is present and never merges the lists,
// which would repeat operations. An empty result is no error: phase_of_block then turns to the
// symbol.
std::vector<gemmi::Op> operators_of_block(gemmi::cif::Block& block, const std::string& name) {
  std::vector<gemmi::Op> ops;
  for (const char* tag : {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}) {
    const gemmi::cif::Column column = block.find_values(tag);
    if (!column) continue;
    for (const std::string& raw : column) {
      // Removes the CIF quotes, so that 'x,y,z' reads like x,y,z.
      const std::string triplet = gemmi::cif::as_string(raw);
      try {
        ops.push_back(gemmi::parse_triplet(triplet));
      } catch (const std::exception& e) {
        stop(name, std::string("cannot read the symmetry operator of ") + tag + ": " + e.what(),
             triplet);
      }
    }
    break;
  }
  return ops;
}

// A null value (? or .) counts as absent, so the second tag still gets its turn. Empty when
// neither names a group.
std::string symbol_of_block(gemmi::cif::Block& block) {
  for (const char* tag : {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M"})
    if (const std::string* v = block.find_value(tag))
      if (!gemmi::cif::is_null(*v)) return gemmi::cif::as_string(*v);
  return {};
}

int number_of_block(gemmi::cif::Block& block) {
  for (const char* tag : {"_space_group_IT_number", "_symmetry_Int_Tables_number"})
    if (const std::string* v = block.find_value(tag)) {
      const double n = gemmi::cif::as_number(*v);
      // NaN fails these comparisons, so an unreadable number moves on to the other tag, as do 0,
      // 231 and 14.5. The range also guarantees that the table lookup in phase_of_block finds an
      // entry.
      if (n >= 1 && n <= 230 && n == std::floor(n)) return static_cast<int>(n);
    }
  return 0;
}

// Writes symbol, number and operations from one table entry, so the three always agree. The
// operations are the tabulated ones, not the triplets listed in the file.
void set_group(BasicPhase& phase, const gemmi::SpaceGroup& sg) {
  const gemmi::GroupOps group = sg.operations();
  phase.space_group = sg.xhm();
  phase.space_group_number = sg.number;
  phase.operations = operation_triplets(group);
}

// The lattice symbol of the group's centring translations; only those the program can use.
char lattice_symbol_of(const gemmi::GroupOps& group, const std::string& file) {
  const char c = group.find_centering();
  switch (c) {
    case 'P':
    case 'A':
    case 'B':
    case 'C':
    case 'I':
    case 'F':
    case 'R':
      return c;
    // Any other result, including letters gemmi knows but the program does not use, falls through
    // to the error, which lists the translations as triplets.
    default:
      break;
  }
  std::string translations;
  for (std::size_t i = 1; i < group.cen_ops.size(); ++i)
    translations +=
        (i > 1 ? "; " : "") + gemmi::Op{gemmi::Op::identity().rot, group.cen_ops[i]}.triplet();
  stop(file,
       "the centring translations are not those of a P, A, B, C, I, F or obverse R lattice: "
       "give the cell in such a setting",
       translations);
}

// Adds a note and lets the phase through: a tetragonal group on a cell with a = 5 and b = 5.1 is
// kept as given. Call it after set_group, since the note quotes space_group.
void note_incompatible_cell(BasicPhase& phase, const gemmi::GroupOps& group) {
  gemmi::UnitCell uc(phase.cell[0], phase.cell[1], phase.cell[2], phase.cell[3], phase.cell[4],
                     phase.cell[5]);
  if (!uc.is_compatible_with_groupops(group, 1e-3))
    phase.notes.push_back("the cell does not have the metric symmetry of " + phase.space_group);
}

BasicPhase phase_of_block(gemmi::cif::Block& block, const std::string& name) {
  BasicPhase phase;
  phase.source = name;
  phase.cell = cell_of_block(block, name);
  check_cell(phase.cell, name);
  const std::string symbol = symbol_of_block(block);
  // The angles alpha and gamma settle symbols that have two settings: "R 3" means hexagonal axes
  // for 90 and 120, rhombohedral axes when the two are equal. check_cell has already run, so they
  // are sensible values.
  const gemmi::SpaceGroup* by_name =
      symbol.empty() ? nullptr
                     : gemmi::find_spacegroup_by_name(symbol, phase.cell[3], phase.cell[5]);
  const std::vector<gemmi::Op> ops = operators_of_block(block, name);

  gemmi::GroupOps group;
  if (!ops.empty()) {
    if (!group_of_operations(ops, group))
      stop(name, "the symmetry operators do not include the identity x,y,z");
    const gemmi::SpaceGroup* by_ops = gemmi::find_spacegroup_by_ops(group);
    if (by_ops) {
      set_group(phase, *by_ops);
      // Both pointers lead into gemmi's table, so comparing addresses compares entries. Two
      // settings of one group, such as P 1 21/c 1 and P 1 21/n 1, therefore count as a
      // disagreement and are noted.
      if (by_name && by_name != by_ops)
        phase.notes.push_back("the symbol " + symbol + " names " + by_name->xhm() +
                              "; the symmetry operators give " + by_ops->xhm() + ", used");
    } else if (by_name) {
      set_group(phase, *by_name);
      phase.notes.push_back("the symmetry operators form no tabulated space group; the symbol " +
                            symbol + " used");
    } else {
      stop(name, "the symmetry operators form no tabulated space group and no symbol names one",
           symbol);
    }
  } else if (by_name) {
    set_group(phase, *by_name);
  } else if (!symbol.empty()) {
    // A symbol that is present but unknown stops the reading even if the block also has a number;
    // the number serves only when there is no symbol.
    stop(name, "unknown space-group symbol", symbol);
  } else if (const int number = number_of_block(block); number > 0) {
    set_group(phase, *gemmi::find_spacegroup_by_number(number));
    phase.notes.push_back("space group from its number " + std::to_string(number) +
                          ", in the standard setting");
  } else {
    stop(name, "no space group: neither symmetry operators, a symbol nor a number");
  }
  // Taken from the phase again, because `group` is still empty when the symbol or number decided,
  // and holds the file's own operators when they did not match the table. The centring and the
  // metric check must see the group that was chosen.
  group = group_of_phase(phase);
  phase.centring = lattice_symbol_of(group, name);
  note_incompatible_cell(phase, group);
  return phase;
}

std::string fixed_text(double v) {
  char buf[32];
  const auto r = numbers::shortest(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// "-b/2+c/2": the column of a change-of-basis matrix (in 24ths) as a sum of axes.
std::string axis_sum(const gemmi::Op::Rot& m, int column) {
  std::string s;
  const char axes[] = {'a', 'b', 'c'};
  for (int j = 0; j < 3; ++j) {
    const int n = m[j][column];
    if (n == 0) continue;
    if (n < 0) s += '-';
    // A plus sign goes only between terms, while a minus is written even on the first one.
    if (n > 0 && !s.empty()) s += '+';
    s += axes[j];
    // Entries are in 24ths and their size should divide 24: 24 gives den 1 and the bare axis, -12
    // gives den 2 and "-b/2".
    const int den = gemmi::Op::DEN / std::abs(n);
    if (den > 1) s += "/" + std::to_string(den);
  }
  return s;
}

}  // namespace

void check_cell(const std::array<double, 6>& cell, const std::string& source) {
  const char* const names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
  // The conditions here and below are written as negations so that NaN, for which every comparison
  // is false, is refused too.
  for (int i = 0; i < 3; ++i)
    if (!(cell[i] > 0 && std::isfinite(cell[i])))
      stop(source, std::string("the cell length ") + names[i] + " must be positive",
           fixed_text(cell[i]));
  for (int i = 3; i < 6; ++i)
    if (!(cell[i] > 0 && cell[i] < 180))
      stop(source, std::string("the cell angle ") + names[i] + " must lie between 0 and 180",
           fixed_text(cell[i]));
  const double deg = 3.14159265358979323846 / 180;
  const double ca = std::cos(cell[3] * deg), cb = std::cos(cell[4] * deg),
               cg = std::cos(cell[5] * deg);
  // This is the squared volume of a cell with unit edges: 1 for three right angles. Angles 60, 60,
  // 120 pass the range test but give 1 - 0.75 - 0.25 = 0, since the three axes lie in one plane.
  if (!(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg > 1e-6))
    stop(source, "the cell angles leave no volume",
         fixed_text(cell[3]) + " " + fixed_text(cell[4]) + " " + fixed_text(cell[5]));
}

BasicPhase read_basic_phase_cif_text(const std::string& text, const std::string& name) {
  gemmi::cif::Document doc;
  try {
    doc = gemmi::cif::read_memory(text.data(), text.size(), name.c_str());
  } catch (const std::exception& e) {
    std::string message = e.what();
    // PhaseError puts the file name in front of the message, so a name already there is cut to
    // avoid showing it twice.
    if (message.rfind(name + ":", 0) == 0) message = message.substr(name.size() + 1);
    stop(name, "not a readable CIF: " + message);
  }
  try {
    return phase_of_block(block_with_cell(doc, name), name);
  } catch (const PhaseError&) {
    // PhaseError is itself a std::exception. Without this earlier handler the next one would catch
    // it, wrap its message and lose the value at fault.
    throw;
  } catch (const std::exception& e) {  // gemmi's own checks of what it reads
    stop(name, std::string("cannot read the structure: ") + e.what());
  }
}

BasicPhase read_basic_phase_cif(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) stop(path, "cannot open the structure file");
  std::ostringstream text;
  text << in.rdbuf();
  return read_basic_phase_cif_text(text.str(), path);
}

// With a symbol the operations come from the table; without one the group is only the identity and
// the centring translations, and the symbol and number stay unset. Both ways then derive the
// centring from the operations. Errors name the option at fault in place of a file.
BasicPhase basic_phase_from_cell(const std::array<double, 6>& cell, std::optional<char> centring,
                                 const std::optional<std::string>& space_group) {
  const std::string source = "--cell";
  BasicPhase phase;
  phase.source = source;
  phase.cell = cell;
  check_cell(cell, source);
  if (centring) {
    const std::string known = "PABCIFR";
    if (known.find(*centring) == std::string::npos)
      stop("--centring", "the centring must be one of P, A, B, C, I, F, R",
           std::string(1, *centring));
  }
  if (space_group) {
    const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(*space_group, cell[3], cell[5]);
    if (!sg) stop("--space-group", "unknown space-group symbol", *space_group);
    set_group(phase, *sg);
  } else {
    gemmi::GroupOps group;
    group.sym_ops = {gemmi::Op::identity()};
    // With neither a centring nor a symbol the cell is taken as primitive. For C this gives two
    // operations, x,y,z and x+1/2,y+1/2,z.
    group.cen_ops = gemmi::centring_vectors(centring.value_or('P'));
    // Puts the zero translation first, as no component is negative; the operations must start with
    // the identity.
    std::sort(group.cen_ops.begin(), group.cen_ops.end());
    phase.operations = operation_triplets(group);
  }
  const gemmi::GroupOps group = group_of_phase(phase);
  phase.centring = lattice_symbol_of(group, source);
  // Can differ only when a symbol was given too: C with "P 1 21/c 1" stops here.
  if (centring && *centring != phase.centring)
    stop("--centring",
         "the centring does not agree with the space group " + phase.space_group + " (" +
             std::string(1, phase.centring) + ")",
         std::string(1, *centring));
  const bool hexagonal_axes = std::abs(cell[3] - 90) < 1e-3 && std::abs(cell[4] - 90) < 1e-3 &&
                              std::abs(cell[5] - 120) < 1e-3;
  // Tests the derived centring, not the argument, so a symbol alone is covered. "R 3" on a cell
  // with all angles 80 resolves to the rhombohedral setting, whose centring is P, and passes.
  if (phase.centring == 'R' && !hexagonal_axes)
    stop(source,
         "R centring needs hexagonal axes (alpha = beta = 90, gamma = 120); on rhombohedral axes "
         "the cell is primitive: use P",
         fixed_text(cell[3]) + " " + fixed_text(cell[4]) + " " + fixed_text(cell[5]));
  // A bare centring brings no rotations to compare the cell with, and there would be no symbol to
  // name in the note.
  if (space_group) note_incompatible_cell(phase, group);
  return phase;
}

// Expects a phase whose centring came from lattice_symbol_of. Only A and B change the cell; their
// primitive cell has half the volume, and k found on it refers to other axes than the phase's own,
// hence the note.
SearchLattice search_lattice(const BasicPhase& phase) {
  SearchLattice s;
  s.cell = phase.cell;
  if (phase.centring != 'A' && phase.centring != 'B') {
    // P, C, I, F, R: the letters the lattice record knows (the phase holds no other).
    s.centring = centring_of_letter(phase.centring).value_or(Centring::P);
    return s;
  }
  const gemmi::Op to_primitive{gemmi::centred_to_primitive(phase.centring), {0, 0, 0}};
  gemmi::UnitCell uc(phase.cell[0], phase.cell[1], phase.cell[2], phase.cell[3], phase.cell[4],
                     phase.cell[5]);
  // The same matrix makes the cell here and the axis sums in the note, so the two cannot drift
  // apart. Only the six cell parameters are used, so symmetry images are not set up.
  const gemmi::UnitCell p = uc.changed_basis_backward(to_primitive, false);
  s.cell = {p.a, p.b, p.c, p.alpha, p.beta, p.gamma};
  s.centring = Centring::P;
  s.primitive_of_centred = true;
  s.note =
      std::string("the ") + phase.centring +
      "-centred cell is searched through its primitive cell a' = " + axis_sum(to_primitive.rot, 0) +
      ", b' = " + axis_sum(to_primitive.rot, 1) + ", c' = " + axis_sum(to_primitive.rot, 2) +
      ": k is on the axes of its reciprocal";
  return s;
}

}  // namespace magnolite
