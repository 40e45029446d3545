// The field table written as a script for the page.
#include "problem/record_fields_script.h"

#include <cstdio>
#include <string_view>

#include "problem/record_fields.h"

namespace magnolite {

namespace {

// A JSON string: the table's texts are ASCII; quotes, backslashes and controls are escaped, and
// "</" cannot end a script element.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  char prev = 0;
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else if (c == '/' && prev == '<') {
      out += "\\/";
    } else {
      out += c;
    }
    prev = c;
  }
  return out + "\"";
}

std::string_view kind_name(FieldKind kind) {
  switch (kind) {
    case FieldKind::text:
      return "text";
    case FieldKind::integer:
      return "integer";
    case FieldKind::real:
      return "real";
    case FieldKind::observations:
      break;
  }
  return "observations";
}

// Items joined by commas, one a line, indented.
class List {
 public:
  explicit List(std::string& out) : out_(out) {}
  std::string& next() {
    out_ += first_ ? "\n    " : ",\n    ";
    first_ = false;
    return out_;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void fields(std::string& s) {
  s += "  \"fields\": [";
  List list(s);
  for (const RecordField& f : record_fields()) {
    list.next() += "{\"name\": " + quoted(f.name) + ", \"record\": " + quoted(f.record) +
                   ", \"label\": " + quoted(f.label) +
                   ", \"kind\": " + quoted(kind_name(kind_of(f))) +
                   ", \"unit\": " + quoted(unit_name(f.unit)) + "}";
  }
  s += "\n  ],\n";
}

void records(std::string& s) {
  s += "  \"records\": [";
  bool first = true;
  for (const std::string_view r : record_names()) {
    s += (first ? "" : ", ") + quoted(r);
    first = false;
  }
  s += "],\n";
}

void names_of_record(List& list, const std::string& record) {
  std::string& s = list.next();
  s += quoted(record) + ": [";
  bool first = true;
  for (const RecordField& f : fields_of_record(record)) {
    s += (first ? "" : ", ") + quoted(f.name);
    first = false;
  }
  s += "]";
}

void fields_of_records(std::string& s) {
  s += "  \"fieldsOfRecord\": {";
  List list(s);
  for (const std::string_view r : record_names()) {
    if (r != "4") {
      names_of_record(list, std::string(r));
      continue;
    }
    for (int n = 4; n <= 3 + max_obs; ++n) names_of_record(list, std::to_string(n));
  }
  s += "\n  },\n";
}

void codes(std::string& s) {
  s += "  \"centrings\": [";
  List centrings(s);
  for (const CentringName& c : centring_names()) {
    centrings.next() += "{\"code\": " + std::to_string(code_of(c.centring)) +
                        ", \"letter\": " + quoted(std::string_view(&c.letter, 1)) +
                        ", \"label\": " + quoted(c.label) + ", \"echo\": " + quoted(c.echo) + "}";
  }
  s += "\n  ],\n  \"crystalSystems\": [";
  List systems(s);
  for (const CrystalSystemName& c : crystal_system_names()) {
    systems.next() +=
        "{\"code\": " + std::to_string(code_of(c.system)) + ", \"name\": " + quoted(c.name) + "}";
  }
  s += "\n  ],\n";
}

}  // namespace

std::string record_fields_script() {
  std::string s =
      "// The fields of the problem record, generated from the program's table "
      "(problem/record_fields): do not edit.\n"
      "\"use strict\";\n"
      "const MAGNOLITE_RECORD_FIELDS = {\n";
  fields(s);
  records(s);
  fields_of_records(s);
  codes(s);
  s += "  \"maxObservations\": " + std::to_string(max_obs) + "\n};\n";
  // Frozen all the way down: the page reads the table and never changes it.
  s += "(function freeze(o) { Object.values(o).forEach((v) => { if (typeof v === \"object\") "
       "freeze(v); }); return Object.freeze(o); })(MAGNOLITE_RECORD_FIELDS);\n";
  return s;
}

}  // namespace magnolite
