// The fields of the problem record as the observation file gives them: one table that the reader,
// the writer, the JSON document, the page and the Python module iterate, and the names of the
// centring and crystal-system codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "problem/problem_record.h"

namespace magnolite {

// ---- Codes with names ----

// The centring of the lattice of the k search, by its code in record K1. The record keeps the
// code as read (ProblemRecord::lattice); centring_of() names it.
enum class Centring : int { P = 1, R = 2, F = 3, I = 4, C = 5 };

struct CentringName {
  Centring centring;
  char letter;             // 'P', 'R', 'F', 'I', 'C'
  std::string_view label;  // for people: "P", "R (hexagonal indices)", ...
  std::string_view echo;   // as the results file says it: "Primitive lattice", ...
};
std::span<const CentringName> centring_names();  // in code order, P first

// The centring of a K1 code; none for a code outside 1 to 5 (the rules of the search then take
// the lattice as primitive, but nothing names it).
std::optional<Centring> centring_of(int code);
int code_of(Centring centring);
const CentringName& name_of(Centring centring);
// From a letter, either case; none for another letter.
std::optional<Centring> centring_of_letter(char letter);

// The crystal system of the random trial cells, by its code in record M2. Every code without a
// system of its own (0, 1, 8...) draws triclinic cells; triclinic's own code is 0, the reader's
// default.
enum class CrystalSystem : int {
  triclinic = 0,
  monoclinic = 2,  // unique axis b
  orthorhombic = 3,
  tetragonal = 4,
  rhombohedral = 5,  // rhombohedral axes
  hexagonal = 6,
  cubic = 7,
};

struct CrystalSystemName {
  CrystalSystem system;
  std::string_view name;  // "triclinic", "monoclinic", ...
};
std::span<const CrystalSystemName> crystal_system_names();  // in code order, triclinic first

CrystalSystem crystal_system_of(int code);
int code_of(CrystalSystem system);
const CrystalSystemName& name_of(CrystalSystem system);
std::optional<CrystalSystem> crystal_system_named(std::string_view name);

// ---- The field table ----

// What a field holds, in the file and in the record.
enum class FieldKind : std::uint8_t {
  text,          // the title line
  integer,       // a 32-bit integer (codes, counts, switches)
  real,          // a 32-bit float
  observations,  // the observed values, one record each: records 4 to 3 + NOBS
};

// The unit of a field's value.
enum class FieldUnit : std::uint8_t {
  none,
  angstrom,
  degrees,
  two_theta_or_inverse_angstrom,  // degrees 2theta when Idat is 1, 1/angstrom (S or d*) when 2
  reciprocal_lattice,             // components of k
  percent,
};
std::string_view unit_name(FieldUnit unit);  // "", "angstrom", "degrees", ...

// Where the record keeps a field.
struct CellEntry {  // cell[index]
  std::size_t index;
};
struct RangeHalfWidth {  // d with cell_min[index] = cell[index] - d, cell_max[index] = cell + d
  std::size_t index;
};
struct ObservedValues {};  // obs_value[0 .. NOBS)
using FieldMember = std::variant<std::string ProblemRecord::*, int ProblemRecord::*,
                                 float ProblemRecord::*, CellEntry, RangeHalfWidth, ObservedValues>;

struct RecordField {
  // The field's one name: the JSON key where the document has one, the Python keyword and the
  // page's form key.
  std::string_view name;
  // The record of the file that holds it: "1" (the title), "2", "3", "4" (the observations, one a
  // record, 4 to 3 + NOBS), "M1" to "M3" (multiple-cell search, Kvt 0), "K1" to "K5" (k search,
  // Kvt 1). StopReason::record names the same records (an observation's by its number).
  std::string_view record;
  std::string_view label;  // for people: form labels and messages
  FieldMember member;
  FieldUnit unit;
};

// Every field, in the order of the file (and, within a record, the order of its values).
std::span<const RecordField> record_fields();

// The fields of one record, in order; empty for a record the file does not have. An observation
// record (any number from 4 to 3 + max_obs) gives the observations' field.
//
// The page puts a stop in its form this way:
//   const std::span<const RecordField> fields = fields_of_record(reason.record);
//   if (!fields.empty()) show(fields.front().name, reason.message);  // the record's first field
//   else show_generally(reason.message);                               // no record, or unknown
std::span<const RecordField> fields_of_record(std::string_view record);
// The record of a stop as the table names it: "4" for every observation record, the record itself
// for the others; none for a record the file does not have ("", "K9", "0", "44").
std::optional<std::string_view> table_record(std::string_view record);
// The field of that name; none for another name.
const RecordField* field_named(std::string_view name);
// The records in file order: "1", "2", "3", "4", "M1", "M2", "M3", "K1" ... "K5".
std::span<const std::string_view> record_names();

FieldKind kind_of(const RecordField& field);

// Reading and writing a field by the table, for callers that hold fields by name (the Python
// module, the page, the JSON document). Observations hold NOBS values (clamped to 0..max_obs);
// setting them sets NOBS too. A half-width reads back as range_half_width() of its range and sets
// both ends around the cell entry, so set the cell first.
using FieldValue = std::variant<std::string, int, float, std::vector<float>>;
FieldValue field_value(const RecordField& field, const ProblemRecord& problem);
// Throws std::invalid_argument, naming the field, when the value's kind is not the field's.
void set_field_value(const RecordField& field, ProblemRecord& problem, const FieldValue& value);

// The record's own int or float of a field, for a reader that fills it in place; nullptr for a
// field kept otherwise (text, observations, half-widths).
int* integer_member(const RecordField& field, ProblemRecord& problem);
float* real_member(const RecordField& field, ProblemRecord& problem);

// The half-width d of a trial-cell range as the file gives it: the reader sets cell - d and
// cell + d; the float for which both come out as `low` and `high`, when there is one near
// high - cell.
float range_half_width(float cell, float low, float high);

}  // namespace magnolite
