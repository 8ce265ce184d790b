/*
 * Computes record windows for zooming and panning as plain values; both pass through Inside, which
 * keeps the result within the whole axis.
 */
#include "pages/power/chartzoom.h"

#include <algorithm>

namespace {

// `window` moved, not resized, to lie inside `whole`; a window wider than `whole` becomes it.
RecordWindow Inside(const RecordWindow& window, const RecordWindow& whole) {
    // Limiting the span first keeps the clamp's bounds in order. Window 8 to 12 in 1 to 10 keeps
    // span 4 and becomes 6 to 10.
    const double span = std::min(window.Span(), whole.Span());
    const double first = std::clamp(window.first, whole.first, whole.last - span);
    return {first, first + span};
}

}  // namespace

RecordWindow WholeWindow(int recordCount) {
    return {1.0, std::max(1.0 + kNarrowestSpan, static_cast<double>(recordCount))};
}

RecordWindow Zoomed(const RecordWindow& window, double record, double factor,
                    const RecordWindow& whole) {
    const double narrowest = std::min(kNarrowestSpan, whole.Span());
    const double span = std::clamp(window.Span() * factor, narrowest, whole.Span());
    // Scaled by the span actually reached, not by `factor`, so `record` holds its place at the
    // limits too. Halving 1 to 9 around 3 gives 2 to 6, with 3 still a quarter along.
    const double first = record - (record - window.first) * (span / window.Span());
    return Inside({first, first + span}, whole);
}

RecordWindow Panned(const RecordWindow& window, double records, const RecordWindow& whole) {
    return Inside({window.first + records, window.last + records}, whole);
}
