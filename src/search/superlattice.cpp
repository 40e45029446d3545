// PLACEHOLDER: replaced by the multiple-cell search.
#include "search/superlattice.h"
namespace magnolite {
void superlattice(Run&, Console&) {}
}  // namespace magnolite
