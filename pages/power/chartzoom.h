#pragma once

// The stretch of the record axis the Chart view shows, and how the wheel and a drag change it.
// Only the record axis zooms: it holds up to a thousand records, while the power axis spans a
// few tens of dB and keeps the meter's marks on its edges and the limits in view.
struct RecordWindow {
    double first = 1.0;  // record numbers, not necessarily whole
    double last = 2.0;

    double Span() const { return last - first; }
    friend bool operator==(const RecordWindow&, const RecordWindow&) = default;
};

// The narrowest window: one record's step.
inline constexpr double kNarrowestSpan = 1.0;

// Records 1 to `recordCount`, at least one step wide so a single record still has an axis.
RecordWindow WholeWindow(int recordCount);

// `window` scaled by `factor` (below 1 zooms in) around `record`, which stays where it was on
// the axis, unless the window then has to move back inside `whole`. The span stays between one
// step and `whole`'s.
RecordWindow Zoomed(const RecordWindow& window, double record, double factor,
                    const RecordWindow& whole);

// `window` moved by `records` (more shows later records), stopped at the ends of `whole`.
RecordWindow Panned(const RecordWindow& window, double records, const RecordWindow& whole);
