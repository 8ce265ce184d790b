#pragma once

// How a page operation ended.
namespace tarvex {

enum class Outcome {
    Done,        // finished; the port is closed
    Incomplete,  // finished, but not all the meter holds was read (records skipped or beyond the
                 // page's capacity); what was read is kept, the port is closed
    Stopped,     // ended early by the page's own decision (the operator declined, a value refused)
    BadReply,    // a reply failed its check; the port is closed
    NoReply,     // the meter did not answer; the port stays open for this page's next operation
    HungUp,      // the line hung up; the port is closed and the next operation searches again
    Cancelled,   // the page is closing (nothing shown) or the operator stopped it (the page
                 // says what it has); nothing more is sent
    NoMeter,     // no port answered the search or the meter's port could not be opened
};

}  // namespace tarvex
