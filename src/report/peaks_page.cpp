// NAME.peaks.html.
#include "report/peaks_page.h"

#include "report/report_html.h"
#include "report/report_svg.h"

namespace magnolite {

namespace {

// Builds the page as one string from top to bottom: head with all the CSS inline, then notes,
// pattern, facts and the table of peaks. Text from the caller passes through html_escape, while
// the drawing and the style sheets go in as they are because they are markup already. Notes and
// facts disappear with their wrappers when empty; the pattern and the table head are always
// written.
const char* const kPeaksStyle =
    "tr.extra td{background:#fdeef4}tr.residue td,tr.excluded td{color:#868e96}"
    ".notes li{margin:2px 0}";

}  // namespace

std::string peaks_page_html(const PeaksPageData& d) {
  const std::string title = d.title.empty() ? "Peaks" : d.title;
  std::string h;
  // The policy blocks everything but inline styles, so a script, image or font added to this page
  // would not load unless the policy changes with it.
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
       html_escape(title) + " — Magnolite</title>\n<style>" + report_style() + pattern_svg_style() +
       kPeaksStyle + "</style>\n</head>\n<body>\n<main>\n<header>\n<h1>" + html_escape(title) +
       "</h1>\n<div class=\"sub\">magnolite-peaks " + html_escape(d.program_version) +
       "</div>\n</header>\n";
  if (!d.notes.empty()) {
    h += "<ul class=\"notes\">\n";
    for (const std::string& n : d.notes) h += "<li>" + html_escape(n) + "</li>\n";
    h += "</ul>\n";
  }
  h += "<h2>Pattern</h2>\n<figure>\n" + pattern_svg(d.plot) + "</figure>\n";
  if (!d.facts.empty()) {
    h += "<h2>Extraction</h2>\n<dl class=\"facts\">\n";
    for (const auto& [label, value] : d.facts)
      h += "<div><dt>" + html_escape(label) + "</dt><dd>" + html_escape(value) + "</dd></div>\n";
    h += "</dl>\n";
  }
  h += "<h2>Peaks</h2>\n<table>\n<tr>";
  for (const std::string& c : d.table_head) h += "<th>" + html_escape(c) + "</th>";
  h += "</tr>\n";
  for (std::size_t r = 0; r < d.table_rows.size(); ++r) {
    // Row classes go by index, so a list shorter than the table leaves the remaining rows plain.
    h += r < d.row_classes.size() && !d.row_classes[r].empty()
             ? "<tr class=\"" + html_escape(d.row_classes[r]) + "\">"
             : std::string("<tr>");
    for (const std::string& c : d.table_rows[r]) h += "<td>" + html_escape(c) + "</td>";
    h += "</tr>\n";
  }
  h += "</table>\n</main>\n</body>\n</html>\n";
  return h;
}

}  // namespace magnolite
