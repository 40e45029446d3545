// The field table as a script for the page: the same table, generated, so that the page never
// restates a field, a record or a code.
#pragma once

#include <string>

namespace magnolite {

// A JavaScript file that defines one constant, MAGNOLITE_RECORD_FIELDS, frozen all the way down.
// Its value is a JSON object (the text from "= {" up to the line "};" parses as JSON):
//   fields          [{name, record, label, kind, unit}] in file order (record_fields());
//                   kind "text", "integer", "real" or "observations"
//   records         the record names in file order
//   fieldsOfRecord  {record: [field names]} for every record a stop can name, each observation
//                   record ("4" to String(3 + maxObservations)) included, as fields_of_record()
//   centrings       [{code, letter, label, echo}]   (centring_names())
//   crystalSystems  [{code, name}]                  (crystal_system_names())
//   maxObservations max_obs
// The page puts a stop in its form with
//   const names = MAGNOLITE_RECORD_FIELDS.fieldsOfRecord[reason.record];
//   if (names) showAt(names[0], reason.message); else showGenerally(reason.message);
std::string record_fields_script();

}  // namespace magnolite
