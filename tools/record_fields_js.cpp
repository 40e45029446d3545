// Writes the field table of the problem record as a script for the page (record_fields.js): to the
// file named by the one argument, or to standard output.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "problem/record_fields_script.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: record_fields_js [OUTPUT]\n";
    return 2;
  }
  const std::string script = magnolite::record_fields_script();
  if (argc == 1) {
    std::cout << script;
    return std::cout ? 0 : 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << script;
  out.close();
  if (!out) {
    std::cerr << "record_fields_js: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
