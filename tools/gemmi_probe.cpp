// Probe of the parts of gemmi the pattern layer uses: a CIF read from a string, a small structure
// from its block, space groups by name and by operations, systematic absences. Prints what it found
// and exits 1 on a wrong answer (tools/gemmi_probe.sh runs it natively and under node).
#include <cstdio>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/smcif.hpp>
#include <gemmi/symmetry.hpp>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%-52s %s\n", what, ok ? "ok" : "WRONG");
  if (!ok) ++failures;
}

}  // namespace

int main() {
  const char* text =
      "data_x\n_cell_length_a 6.77837\n_cell_length_b 6.77837\n_cell_length_c 12.32318\n"
      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
      "_symmetry_space_group_name_H-M 'P 41 21 2'\n"
      "loop_\n_pd_meas.2theta_scan\n_pd_meas_counts_total\n10.0 123(11)\n10.05 130(12)\n";
  try {
    gemmi::cif::Document doc = gemmi::cif::read_string(text);
    gemmi::cif::Block& block = doc.blocks.at(0);
    const gemmi::SmallStructure st = gemmi::make_small_structure_from_block(block);
    check(st.cell.a == 6.77837 && st.cell.c == 12.32318,
          "cell from make_small_structure_from_block");
    check(st.spacegroup_hm == "P 41 21 2", "space-group symbol from the block");
    gemmi::cif::Column counts = block.find_values("_pd_meas_counts_total");
    check(counts.length() == 2 && counts[0] == "123(11)", "loop column, su in parentheses kept");
    // gemmi 0.5.7 matches tags as written: a reader must try both spellings itself.
    check(block.find_values("_pd_meas.2theta_scan").length() == 2 &&
              block.find_values("_pd_meas_2theta_scan").length() == 0,
          "dot spelling found as written only");
    const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name("P 41 21 2");
    check(sg && sg->number == 92, "find_spacegroup_by_name");
    if (sg) {
      const gemmi::GroupOps ops = sg->operations();
      const gemmi::SpaceGroup* by_ops = gemmi::find_spacegroup_by_ops(ops);
      check(by_ops && by_ops->number == 92, "find_spacegroup_by_ops");
      check(ops.is_systematically_absent({0, 0, 1}) && !ops.is_systematically_absent({0, 0, 4}) &&
                ops.is_systematically_absent({1, 0, 0}) && !ops.is_systematically_absent({2, 0, 0}),
            "is_systematically_absent 001 004 100 200");
    }
  } catch (const std::exception& e) {
    std::printf("exception: %s\n", e.what());
    ++failures;
  }
  bool threw = false;
  try {
    gemmi::cif::read_string("data_x\nloop_\n_a\n'unterminated\n");
  } catch (const std::exception& e) {
    threw = std::string(e.what()).find(":4:") != std::string::npos;
  }
  check(threw, "a syntax error throws, naming its line");
  return failures == 0 ? 0 : 1;
}
