// PLACEHOLDER: replaced by the propagation-vector search.
#include "search/k_search.h"
namespace magnolite {
void k_search(Run&, Console&) {}
}  // namespace magnolite
