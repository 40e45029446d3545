// PLACEHOLDER: replaced by the cell metrics.
