/*
 * Keeps finished uploads and writes in the history database, and lists, shows, exports and deletes
 * what is kept there. On the way in, the Keep functions turn a result into its stored form and add
 * it with its facts; a history that fails is only told, so it cannot change the command's exit
 * status. On the way out, show and export find an upload by its id, load it into a Reopened and
 * print from that through the same CSV and JSON writers a page or a get command uses. The history
 * commands do depend on the database and return an error status when it cannot be opened.
 */
#include "cli/history.h"

#include <functional>

#include "cli/output.h"
#include "history/storedforms.h"
#include "history/uploadhistory.h"
#include "records/powercsv.h"
#include "thresholds/thresholdcsv.h"

namespace tarvex::cli {
namespace {

using history::KeptUpload;
using history::UploadKind;

// Copies what the caller knows about the upload. The time is not among it: facts.when is left as
// UploadFacts sets it up, here and in the Keep functions.
history::UploadFacts FactsOf(const UploadMade& upload) {
    history::UploadFacts facts;
    facts.model = upload.model;
    facts.family = upload.family;
    facts.port = upload.port;
    facts.meter = upload.meter;
    facts.complete = upload.complete;
    // A null header means no operator lines were given; company, user and note then keep their
    // defaults.
    if (upload.header != nullptr) {
        facts.company = upload.header->company;
        facts.user = upload.header->user;
        facts.note = upload.header->note;
    }
    return facts;
}

using Adder = std::function<history::Result<std::int64_t>(history::UploadHistory&,
                                                          const history::UploadFacts&)>;

// Writes the upload; a history that cannot take it is told, and the command goes on.
void Keep(const UploadMade& upload, const Adder& add) {
    // The history is opened anew for each upload kept and closed on return. Both failures below
    // end in a message only, because the meter operation is already over and its result must not
    // be lost to a history problem.
    const history::Opened opened = history::UploadHistory::OpenDefault();
    if (!opened.history) {
        Tell("history is off: " + opened.error + ".");
        return;
    }
    if (const auto added = add(*opened.history, FactsOf(upload)); !added) {
        Tell("history is off: " + added.error + ".");
    }
}

// The history for a history command; nothing when it cannot be opened (then told).
std::unique_ptr<history::UploadHistory> OpenForCommand() {
    history::Opened opened = history::UploadHistory::OpenDefault();
    if (!opened.history) Tell("the history cannot be opened: " + opened.error + ".");
    // The move is needed: a member of a local object is not moved implicitly on return, and a
    // unique_ptr cannot be copied. For the same reason `opened` is not const here, unlike in Keep.
    return std::move(opened.history);
}

// What the count of a kind counts.
const char* CountedOf(UploadKind kind) {
    switch (kind) {
        case UploadKind::PowerRecords:
            return "records";
        case UploadKind::Thresholds:
            return "rows";
        case UploadKind::AdjustFactors:
            return "factors";
        case UploadKind::Write:
            return "changes";  // "change" for one: see ListingLine
    }
    // The switch has no default label; a value that is none of its cases ends here with an empty
    // text.
    return "";
}

// ", thresholds set, refused": what a kept write wrote into and how it ended; "" for an upload.
std::string WriteText(const KeptUpload& upload) {
    // The test is on the write itself, not on the kind, so nothing is dereferenced for an upload
    // that carries none.
    if (!upload.write) return "";
    return ", " + WriteTitle(upload.write->target) + ", " +
           WriteStateText(upload.write->ending, upload.write->heldAsSent);
}

// "3  2024-03-05 10:30:00  RQ8A  0403:6001:A50285BI  12 records, interrupted  Street 4": one
// line of the listing (the meter left out for an upload kept before it was known).
std::string ListingLine(const KeptUpload& upload) {
    const std::string& meter = upload.facts.meter;
    std::string line =
        std::to_string(upload.id) + "  " + history::LocalTimeText(upload.facts.when) + "  " +
        ModelName(upload.facts.model) + "  " + (meter.empty() ? "" : meter + "  ") +
        history::CountText(upload) + " " +
        (upload.kind == UploadKind::Write && upload.count == 1 ? "change"
                                                               : CountedOf(upload.kind)) +
        WriteText(upload);
    // A write is left out because WriteText has already said how it ended; the suffix would tell
    // it a second time.
    if (!upload.facts.complete && !upload.write) line += ", interrupted";
    if (!upload.facts.note.empty()) line += "  " + upload.facts.note;
    return line + "\n";
}

// A kept write as show prints it: each change "item: old -> new", then what the meter
// acknowledged and what the read-back found.
std::string WriteLines(const WriteReport& write) {
    // Lines appear in the order the changes were kept. A write without changes still gives the
    // last two lines, so the result is never empty.
    std::string lines;
    for (const WriteChange& change : write.changes) lines += ChangeLine(change) + "\n";
    lines += "Acknowledged: " + write.acknowledged + "\n";
    lines += "Read back: " + ReadBackText(write) + "\n";
    return lines;
}

// The write's members of show's object: its change list ("before" null where the meter's value
// was not known), what the meter acknowledged and what the read-back found (null: none).
void JsonWrite(json::Writer& out, const WriteReport& write) {
    // Adds members to an object the caller has already begun and leaves it open, as JsonUpload
    // does; the two can therefore follow each other in one object.
    out.Key("changes");
    out.BeginArray();
    for (const WriteChange& change : write.changes) {
        out.BeginObject();
        out.Key("item");
        out.Raw(json::String(change.item));
        out.Key("before");
        // A value that was not known is an absent optional, which is different from a known but
        // empty one: the first gives null, the second "".
        out.Raw(change.before ? json::String(*change.before) : "null");
        out.Key("after");
        out.Raw(json::String(change.after));
        out.EndObject();
    }
    out.EndArray();
    out.Key("acknowledged");
    out.Raw(json::String(write.acknowledged));
    out.Key("readBack");
    // Here the empty string itself stands for no read-back, so it becomes null rather than "".
    out.Raw(write.readBack.empty() ? "null" : json::String(write.readBack));
}

// The members that describe a kept upload; the source members are those of the get commands.
void JsonUpload(json::Writer& out, const KeptUpload& upload) {
    out.Key("id");
    out.Raw(std::to_string(upload.id));
    out.Key("kind");
    out.Raw(json::String(history::KindName(upload.kind)));
    out.Key("time");
    out.Raw(json::String(history::LocalTimeText(upload.facts.when)));
    out.Key("utc");
    out.Raw(json::String(history::UtcTimeText(upload.facts.when)));
    json::UploadSource(out, upload.facts.model, upload.facts.port, upload.facts.family,
                       upload.facts.meter);
    out.Key("count");
    out.Raw(std::to_string(upload.count));
    out.Key("read");
    // Without a separate read count the stored count is given: count 12 and no readCount give
    // "read": 12.
    out.Raw(std::to_string(upload.readCount.value_or(upload.count)));
    out.Key("complete");
    out.Raw(upload.facts.complete ? "true" : "false");
    if (upload.write) {
        out.Key("target");
        out.Raw(json::String(WriteTargetName(upload.write->target)));
        out.Key("ending");
        out.Raw(json::String(WriteEndingName(upload.write->ending)));
        out.Key("heldAsSent");
        const std::optional<bool> held = upload.write->heldAsSent;
        // Three outcomes, so the optional must be tested before its value: not known gives null,
        // otherwise true or false.
        out.Raw(!held ? "null" : *held ? "true" : "false");
    }
    // The pairs hold pointers, so the texts are not copied; they point into `upload`, which
    // outlives the loop. Empty texts are written too, so the three keys are present for every
    // upload.
    for (const auto& [key, text] :
         {std::pair{"company", &upload.facts.company}, std::pair{"user", &upload.facts.user},
          std::pair{"note", &upload.facts.note}}) {
        out.Key(key);
        out.Raw(json::String(*text));
    }
}

// A kept upload loaded back into the page's own table, and what the commands make of it.
class Reopened {
  public:
    // The record and threshold tables are both built for the upload's model, whatever its kind.
    // They hold nothing of the upload until Load has succeeded, so Load must come before File and
    // JsonTable.
    explicit Reopened(const KeptUpload& upload)
        : m_upload(upload), m_records(upload.facts.model), m_table(upload.facts.model) {}

    // Loads the upload's data; false when it cannot be (then told).
    bool Load(history::UploadHistory& store) {
        // Stays empty on success; Restore hands back the store's message otherwise. Only the
        // member that belongs to the upload's kind is filled.
        std::string error;
        switch (m_upload.kind) {
            case UploadKind::PowerRecords:
                error = Restore(store.LoadPowerRecords(m_upload.id), [this](const auto& stored) {
                    history::RestorePowerRecords(stored, m_records);
                    // The mark is set after the records are restored, so that a partly read upload
                    // is not taken for a whole one when it is printed or exported.
                    if (!m_upload.facts.complete) {
                        m_records.SetShortfall(power::PowerRecords::kKeptPartial);
                    }
                });
                break;
            case UploadKind::Thresholds:
                error = Restore(store.LoadThresholds(m_upload.id), [this](const auto& stored) {
                    history::RestoreThresholds(stored, m_table);
                });
                break;
            case UploadKind::AdjustFactors:
                error = Restore(store.LoadFactors(m_upload.id), [this](const auto& stored) {
                    // The factors are appended, so a second Load on the same object would list
                    // each of them twice.
                    for (const history::StoredFactor& f : stored)
                        m_factors.push_back({f.key, f.value});
                });
                break;
            case UploadKind::Write:
                error = Restore(store.LoadWrite(m_upload.id),
                                [this](const WriteReport& stored) { m_write = stored; });
                break;
        }
        if (!error.empty()) Tell(error + ".");
        return error.empty();
    }

    // The file the page saves (with the operator lines of the upload); the factor lines for
    // factors.
    std::string File() const {
        const history::UploadFacts& facts = m_upload.facts;
        switch (m_upload.kind) {
            case UploadKind::PowerRecords:
                return power::PowerCsv(m_records, facts.company, facts.user, facts.note);
            case UploadKind::Thresholds:
                // The last argument is the number of rows that count as read: the full table for a
                // complete upload, otherwise the rows kept. An upload interrupted after 12 rows
                // passes 12.
                return threshold::ThresholdCsv(
                    m_table, facts.company, facts.user, facts.note,
                    facts.complete ? threshold::kRowCount : m_upload.count);
            // Factors leave the switch for the return below it, which also gives the function a
            // result on every path.
            case UploadKind::AdjustFactors:
                break;
            case UploadKind::Write:
                return WriteLines(m_write);
        }
        return FactorLines(m_factors);
    }

    // The table member of the get command's JSON object.
    void JsonTable(json::Writer& out) const {
        switch (m_upload.kind) {
            case UploadKind::PowerRecords:
                return json::Records(out, m_records);
            case UploadKind::Thresholds:
                return json::Thresholds(out, m_table);
            case UploadKind::AdjustFactors:
                return json::Factors(out, m_factors);
            case UploadKind::Write:
                return JsonWrite(out, m_write);
        }
    }

  private:
    template <typename Stored, typename Fill>
    static std::string Restore(const history::Result<Stored>& loaded, const Fill& fill) {
        // `fill` runs only when there is a value. The loaded result is a temporary of the calling
        // statement, so `fill` has to copy what it needs and keep no reference into it.
        if (!loaded) return loaded.error;
        fill(*loaded.value);
        return {};
    }

    // A copy of its own, so a Reopened does not depend on how long the caller's upload lives.
    const KeptUpload m_upload;
    power::PowerRecords m_records;
    threshold::ThresholdTable m_table;
    std::vector<FactorText> m_factors;
    // Loaded by Load with the change list that File and JsonTable print; the listing line and
    // JsonUpload take the target and ending from the upload's own write instead.
    WriteReport m_write;
};

// Runs `use` on the kept upload `id`, loaded; the exit status.
int WithReopened(const HistoryOptions& options,
                 const std::function<int(const KeptUpload&, const Reopened&)>& use) {
    // The store stays open until `use` has returned. The upload and the Reopened passed to `use`
    // are locals of this function, so `use` must not keep references to them.
    const auto store = OpenForCommand();
    if (!store) return kExitFileError;
    const auto found = store->Find(options.id);
    if (!found) {
        Tell(found.error + ".");
        // An id that does not exist is the operator's mistake and gives 2; any other failure to
        // find it is the database's and gives 4.
        return found.unknownId ? kExitUsage : kExitFileError;
    }
    Reopened reopened(*found.value);
    if (!reopened.Load(*store)) return kExitFileError;
    return use(*found.value, reopened);
}

}  // namespace

// Capturing by reference is sound here and in the other Keep functions: Keep calls the adder
// before it returns and does not store it.
void KeepRecords(const UploadMade& upload, const power::PowerRecords& records) {
    Keep(upload, [&records](history::UploadHistory& store, const history::UploadFacts& facts) {
        return store.AddPowerRecords(facts, history::StorePowerRecords(records));
    });
}

// `rowsRead` goes along with the table because the table alone does not say where an interrupted
// read stopped; ExportHistory later relies on the kept count to refuse such an upload.
void KeepThresholds(const UploadMade& upload, const threshold::ThresholdTable& table,
                    int rowsRead) {
    Keep(upload, [&](history::UploadHistory& store, const history::UploadFacts& facts) {
        return store.AddThresholds(facts, history::StoreThresholds(table, rowsRead));
    });
}

// The report is handed over as it is; unlike records, thresholds and factors it has no separate
// stored form to be made first.
void KeepWrite(const UploadMade& upload, const WriteReport& write) {
    Keep(upload, [&write](history::UploadHistory& store, const history::UploadFacts& facts) {
        return store.AddWrite(facts, write);
    });
}

// Values are kept as the texts they were given as, in the same order. Reopened::Load does the
// reverse and puts each stored value back into a FactorText.
void KeepFactors(const UploadMade& upload, const std::vector<FactorText>& factors) {
    history::StoredFactors stored;
    for (const FactorText& factor : factors) stored.push_back({factor.key, factor.text});
    Keep(upload, [&stored](history::UploadHistory& store, const history::UploadFacts& facts) {
        return store.AddFactors(facts, stored);
    });
}

std::string HistoryDatabaseFile() { return history::DefaultDatabasePath().string(); }

int ListHistory(const HistoryOptions& options) {
    const auto store = OpenForCommand();
    if (!store) return kExitFileError;
    // The kind, model and meter options narrow the list in the store, so both output forms below
    // show the same uploads.
    const auto uploads =
        store->List(history::KindNamed(options.kind), options.model, options.meter);
    if (!uploads) {
        Tell("the history cannot be read: " + uploads.error + ".");
        return kExitFileError;
    }
    // No match is not an error: the text form writes nothing and the JSON form an empty "uploads"
    // array.
    if (!options.json) {
        std::string lines;
        for (const KeptUpload& upload : *uploads.value) lines += ListingLine(upload);
        return WriteStdout(lines);
    }
    json::Writer out;
    out.BeginObject();
    out.Key("uploads");
    out.BeginArray();
    for (const KeptUpload& upload : *uploads.value) {
        out.BeginObject();
        JsonUpload(out, upload);
        out.EndObject();
    }
    out.EndArray();
    return WriteJson(out);
}

// Shows what was kept even when it is partial, where ExportHistory refuses interrupted thresholds:
// this output starts with the listing line, which says "interrupted".
int ShowHistory(const HistoryOptions& options) {
    return WithReopened(options, [&options](const KeptUpload& upload, const Reopened& reopened) {
        if (!options.json) return WriteStdout(ListingLine(upload) + reopened.File());
        json::Writer out;
        out.BeginObject();
        // The description and the table are members of one object, so their keys must not collide.
        JsonUpload(out, upload);
        reopened.JsonTable(out);
        return WriteJson(out);
    });
}

// A threshold file holds the whole table: an interrupted upload lacks rows the meter never gave,
// and a file with stand-ins for them could be set into a meter. It is refused.
int ExportHistory(const HistoryOptions& options) {
    // Checked before the history is opened, so an unusable -o is told even when there is no
    // database to read.
    if (const auto clash = OutputClash({{"-o", options.output}}, {})) {
        Tell(*clash);
        return kExitUsage;
    }
    return WithReopened(
        options, [&options](const KeptUpload& upload, const Reopened& reopened) -> int {
            if (upload.kind == UploadKind::Write) {
                Tell(std::to_string(upload.id) +
                     " is a write into the meter, kept as its change "
                     "list: 'history show " +
                     std::to_string(upload.id) + "' prints it. Nothing was written.");
                return kExitUsage;
            }
            // Decided by the kept row count, not by the complete flag. With 12 rows kept the
            // message names No. 13 up to the last row. Interrupted power records pass this test
            // and are exported.
            if (upload.kind == UploadKind::Thresholds && upload.count < threshold::kRowCount) {
                Tell("upload " + std::to_string(upload.id) + " was interrupted after " +
                     std::to_string(upload.count) + " of " + std::to_string(threshold::kRowCount) +
                     " rows: No. " + std::to_string(upload.count + 1) + "-" +
                     std::to_string(threshold::kRowCount) +
                     " were never read, so there is no threshold file to write. Nothing was "
                     "written.");
                return kExitMeterFailed;
            }
            return WriteOutput(options.output, reopened.File());
        });
}

// Deletes at once, without a question, and prints nothing on success. Failures give the same
// statuses as in WithReopened: 2 for an unknown id, 4 for the rest.
int DeleteHistory(const HistoryOptions& options) {
    const auto store = OpenForCommand();
    if (!store) return kExitFileError;
    const auto deleted = store->Delete(options.id);
    if (!deleted) {
        Tell(deleted.error + ".");
        return deleted.unknownId ? kExitUsage : kExitFileError;
    }
    return kExitDone;
}

}  // namespace tarvex::cli
