// The threshold table model: shape, blank values, cell texts, order flags and colours, limits and
// the rebuild after an upload.
#include "thresholds/thresholdmodel.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/commalocale.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;

// InitRows fills the rows with blank values and default names, and every test here starts from
// that state.
ThresholdTable FreshTable(DeviceType type) {
    ThresholdTable table(type);
    table.InitRows();
    return table;
}

// Checks each model's column layout on a table that no edit, upload or order check has touched.
TEST(ThresholdModel, FreshTableShapeNamesAndBlankGreyCells) {
    struct Case {
        DeviceType type;
        int columns;
        int firstValueColumn;
        int values;
        std::string name;  // column 1 of a named model
    };
    // The columns are the row number, a name on named models, the values and sometimes spare ones.
    // RQ7A has 1 + 9 + 1 = 11, RQ8A 2 + 9 = 11 with none spare, RV7B 1 + 18 + 2 = 21 and RQ8C 2 +
    // 15 + 1 = 18.
    const Case cases[] = {{DeviceType::RQ7A, 11, 1, 9, ""},
                          {DeviceType::RQ8A, 11, 2, 9, "Pon"},
                          {DeviceType::RV7B, 21, 1, 18, ""},
                          {DeviceType::RQ8C, 18, 2, 15, "Pon"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        ThresholdTable table = FreshTable(c.type);
        EXPECT_EQ(table.Shape().columnCount, c.columns);
        EXPECT_EQ(table.Shape().ValueCount(), c.values);
        for (int r = 0; r < kRowCount; ++r) {
            EXPECT_EQ(table.CellText(0, r), std::to_string(r + 1));
            if (table.Shape().hasName) {
                EXPECT_EQ(table.CellText(1, r), c.name);
            }
            for (int k = 0; k < c.values; ++k) {
                const int col = c.firstValueColumn + k;
                EXPECT_EQ(table.CellText(col, r), " ");
                // The colour shows the result of the last CheckOrder. Before the first one every
                // group counts as ordered, even though blank values would fail the check.
                EXPECT_EQ(table.CellBackground(col, r), kOrderedColour) << "flags start at 1";
            }
        }
        // The column after the last value. On RQ8A this is 11, already past the table's end, and
        // on the other models a spare column; in both cases it must read empty, with no colour and
        // no value index.
        const int trailing = c.firstValueColumn + c.values;
        EXPECT_EQ(table.CellText(trailing, 0), "");
        EXPECT_FALSE(table.CellBackground(trailing, 0));
        EXPECT_FALSE(table.CellBackground(0, 0));
        EXPECT_FALSE(table.ValueIndexOfColumn(trailing));
        EXPECT_EQ(table.ValueIndexOfColumn(c.firstValueColumn), 0);
    }
}

TEST(ThresholdModel, BlankTestAndValueTexts) {
    struct Case {
        float value;
        std::string text;
    };
    // Both sides of the blank bound are covered: -9999.8 is still printed as a number. Positive
    // infinity lies far above that bound and is blank all the same, so comparing with the bound
    // alone would not be enough.
    const Case cases[] = {
        {kEmptyValue, " "},
        {-9999.9f, " "},  // stored as -9999.900390625, below the bound
        {-9999.8f, "-9999.80"},
        {-12.5f, "-12.50"},
        {0.0f, "0.00"},
        {-std::numeric_limits<float>::infinity(), " "},
        {std::numeric_limits<float>::infinity(), " "},
        {std::numeric_limits<float>::quiet_NaN(), " "},
    };
    for (const Case& c : cases) EXPECT_EQ(ValueText(c.value), c.text) << c.value;
}

TEST(ThresholdModel, SetValueFromTextParsesTheLongestNumberPrefix) {
    struct Case {
        std::string typed;
        std::string shown;
    };
    // Text with no number at its start becomes 0.00, not blank. Characters after the number are
    // dropped, exponents count, and the display rounds to two decimals, so -3.456 shows as -3.46.
    // Typing -9999.9 reaches the blank bound and empties the cell.
    const Case cases[] = {{"-12.5", "-12.50"}, {"  7", "7.00"},     {"abc", "0.00"},
                          {"", "0.00"},        {"-3.456", "-3.46"}, {"12.5xyz", "12.50"},
                          {"-9999.9", " "},    {"1e2", "100.00"}};
    for (const Case& c : cases) {
        ThresholdTable table = FreshTable(DeviceType::RQ8A);
        // Mind the argument order: the Set methods take row then column, while CellText takes
        // column then row. Both lines mean column 3 of row 4.
        table.SetValueFromText(4, 3, c.typed);
        EXPECT_EQ(table.CellText(3, 4), c.shown) << c.typed;
    }
    // Parsing and printing must not follow the C library's locale. With a decimal comma, a
    // locale-bound parse of "-12.5" would stop at the dot and give -12, and the cell would show
    // "-12,00".
    tarvex::test::CommaLocale comma;
    ThresholdTable table = FreshTable(DeviceType::RQ8A);
    table.SetValueFromText(0, 2, "-12.5");
    EXPECT_EQ(table.CellText(2, 0), "-12.50");
}

// On RQ8A the values are in columns 2 to 10. The edits aim at the row number, the name, the column
// past the end, the row past the end and row -1, and each must be ignored without touching row 0.
TEST(ThresholdModel, EditsOutsideTheValuesChangeNothing) {
    ThresholdTable table = FreshTable(DeviceType::RQ8A);
    table.SetValueFromText(0, 0, "5");
    table.SetValueFromText(0, 1, "5");
    table.SetValueFromText(0, 11, "5");
    table.SetValueFromText(10, 2, "5");
    table.SetValueFromText(-1, 2, "5");
    for (int col = 2; col < 11; ++col) EXPECT_EQ(table.CellText(col, 0), " ");
    EXPECT_EQ(table.CellText(1, 0), "Pon");
}

// Typing keeps 14 bytes of meter text, or refuses a name the meter cannot hold whole (the row
// keeps its name); a name the meter sent is kept as it came.
TEST(ThresholdModel, TypedNamesAreMeterTextOrRefusedAndMeterNamesStayWhole) {
    struct Case {
        std::string typed;
        std::string shown;  // after the edit
        bool refused;
    };
    // The euro literal is in two pieces because a hex escape takes every hex digit that follows,
    // so the 5 would otherwise become part of it.
    const Case cases[] = {{"Feeder East", "Feeder East", false},
                          {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMN", false},
                          {"Caf\xC3\xA9", "Caf\xC3\xA9", false},  // é is one meter byte
                          {"a[b]", "Old", true},  // a bracket would split the command
                          {"Cab\x01", "Old", true},
                          {"\xE2\x82\xAC"
                           "5",
                           "Old", true}};  // the euro sign has no byte
    for (const Case& c : cases) {
        ThresholdTable table = FreshTable(DeviceType::RQ8C);
        // Gives the row a known name first, so that a refused edit can be seen to leave it in
        // place.
        table.SetNameFromText(2, "Old");
        // The result holds a value when the name is refused and is empty when it is accepted. A
        // name cut to 14 bytes counts as accepted.
        const auto problem = table.SetNameFromText(2, c.typed);
        EXPECT_EQ(problem.has_value(), c.refused) << c.typed;
        EXPECT_EQ(table.CellText(1, 2), c.shown) << c.typed;
    }
    ThresholdTable table = FreshTable(DeviceType::RQ8C);
    table.SetNameFromMeter(0, std::string("Riser B\r", 8));
    EXPECT_EQ(table.Name(0), "Riser B") << "the CR of the line end is not part of a name";
    // At 18 characters this is longer than the 14 bytes typing allows, yet it is not cut because
    // it came from the meter.
    table.SetNameFromMeter(1, std::string("0123456789ABCDEFGH"));
    EXPECT_EQ(table.Name(1), "0123456789ABCDEFGH") << "a text meter's long name stays whole";
    // The explicit length of 9 carries the NUL and the bytes behind it into the string; without it
    // the literal would already end at "Pole".
    table.SetNameFromMeter(2, std::string("Pole\0junk", 9));
    EXPECT_EQ(table.Name(2), "Pole") << "a frame's name field ends at its NUL";
    // Only a CR at the end is dropped, so this one in the middle stays. The bracket stays too,
    // although a typed name with one is refused.
    table.SetNameFromMeter(3, std::string("A]b\rc"));
    EXPECT_EQ(table.Name(3), "A]b\rc");
}

// Group 1 of row 3 (on RQ8A columns 5-7) with the given texts; every other group of that row
// strictly ordered. `fault`: what the group's tooltip says is out of order.
struct OrderCase {
    // A single space here stands for a wholly blank group, which the test enters in a different
    // way from the other texts.
    const char* pass;
    const char* warn;
    const char* fail;
    bool ordered;
    // Null when the group is in order.
    const char* fault;
};

TEST(ThresholdModel, OrderIsStrictAndColoursFollowIt) {
    // Equal neighbours are a fault, since each value must lie strictly below the one before. With
    // -30, -20, -10 both steps are wrong, but only the first is reported. Blank values compare as
    // 0, so an all-blank group fails because 0 is not below 0.
    const OrderCase cases[] = {
        {"-10", "-20", "-30", true, nullptr},
        {"-10", "-10", "-30", false, "Warn -10.00 is not below Pass -10.00"},
        {"-10", "-20", "-20", false, "Fail -20.00 is not below Warn -20.00"},
        {"-30", "-20", "-10", false, "Warn -20.00 is not below Pass -30.00"},
        {"5", "0", "-5", true, nullptr},
        {" ", " ", " ", false, "Warn blank (0) is not below Pass blank (0)"}};
    for (const OrderCase& c : cases) {
        ThresholdTable table = FreshTable(DeviceType::RQ8A);
        // Puts -1, -2, -3 into all three groups, at columns 2, 5 and 8, so that any fault found
        // later comes from the group under test and not from blank neighbours.
        for (int col = 2; col < 11; col += 3) {
            table.SetValueFromText(3, col, "-1");
            table.SetValueFromText(3, col + 1, "-2");
            table.SetValueFromText(3, col + 2, "-3");
        }
        if (std::string(c.pass) != " ") {
            table.SetValueFromText(3, 5, c.pass);
            table.SetValueFromText(3, 6, c.warn);
            table.SetValueFromText(3, 7, c.fail);
        } else {
            // Typing a space would give 0.00, as text without a number does. A number beyond the
            // blank bound is what makes the cell blank.
            table.SetValueFromText(3, 5, "-9999.95");
            table.SetValueFromText(3, 6, "-9999.95");
            table.SetValueFromText(3, 7, "-9999.95");
        }
        table.CheckOrder();
        const std::uint32_t expected = c.ordered ? kOrderedColour : kDisorderedColour;
        // The three cells of a group share one colour and one fault text, whichever of them is
        // wrong.
        for (int col = 5; col <= 7; ++col) {
            EXPECT_EQ(table.CellBackground(col, 3), expected) << c.pass << c.warn << c.fail;
            EXPECT_EQ(table.OrderFault(col, 3),
                      c.fault ? std::optional<std::string>(c.fault) : std::nullopt);
        }
        // Column 4 is the last value of group 0, so a fault in group 1 must not spread to the rest
        // of its row.
        EXPECT_EQ(table.OrderFault(4, 3), std::nullopt) << "an ordered group of the row";
        EXPECT_EQ(table.OrderFault(1, 3), std::nullopt) << "the name";
        EXPECT_EQ(table.CellBackground(2, 3), kOrderedColour);
        EXPECT_EQ(table.CellBackground(8, 3), kOrderedColour);
    }
}

// The check covers the whole table, not just the edited row. Blank groups compare 0 with 0 and
// turn red, and in row 0 the Warn of 5 is not below a blank Pass that counts as 0. RV7B is left
// out because it keeps the ordered colour, as the next test shows.
TEST(ThresholdModel, FirstCheckTurnsUntouchedBlankRowsRed) {
    for (DeviceType type : {DeviceType::RQ7A, DeviceType::RQ8A, DeviceType::RQ8C}) {
        ThresholdTable table = FreshTable(type);
        const int first = table.Shape().FirstValueColumn();
        table.SetValueFromText(0, first + 1, "5");  // Warn of group 0, Pass blank
        table.CheckOrder();
        for (int r = 0; r < kRowCount; ++r) {
            for (int k = 0; k < table.Shape().ValueCount(); ++k) {
                EXPECT_EQ(table.CellBackground(first + k, r), kDisorderedColour)
                    << static_cast<int>(type) << " row " << r << " value " << k;
            }
        }
    }
}

TEST(ThresholdModel, Rv7bIsAlwaysGrey) {
    ThresholdTable table = FreshTable(DeviceType::RV7B);
    // A Pass of -30 with a Warn of -10 would turn the group red on the other models.
    table.SetValueFromText(0, 1, "-30");
    table.SetValueFromText(0, 2, "-10");
    table.CheckOrder();
    for (int col = 1; col <= 18; ++col) EXPECT_EQ(table.CellBackground(col, 0), kOrderedColour);
}

TEST(ThresholdModel, LimitsMapHoldsFiveWavelengths) {
    const auto& limits = LimitsMap();
    struct Case {
        const char* key;
        float min;
        float max;
    };
    const Case cases[] = {{"1270nm", -40, 10},
                          {"1310nm", -40, 10},
                          {"1490nm", -50, 15},
                          {"1550nm", -50, 25},
                          {"1577nm", -50, 25}};
    // The size together with the five lookups below proves that the map holds these wavelengths
    // and no others.
    EXPECT_EQ(limits.size(), 5u);
    for (const Case& c : cases) {
        // Stops the test on a missing key, because at() would throw on it.
        ASSERT_TRUE(limits.contains(c.key)) << c.key;
        EXPECT_EQ(limits.at(c.key).m_fMin, c.min);
        EXPECT_EQ(limits.at(c.key).m_fMax, c.max);
    }
    EXPECT_FALSE(limits.contains("1625nm"));
}

// Upload texts in which each value tells where it belongs. Row 2, group 1 holds -21, -121 and
// -221, and at a stride of 3 it sits at index 2 * 3 + 1 = 7. Groups per row must stay below 10, or
// two places would share a number.
ValueTexts TextsWithStride(int stride) {
    ValueTexts texts;
    texts.groupsPerRow = stride;
    for (int r = 0; r < kRowCount; ++r) {
        for (int g = 0; g < stride; ++g) {
            const std::size_t at = static_cast<std::size_t>(r * stride + g);
            texts.g_strPass[at] = std::to_string(-(r * 10 + g));
            texts.g_strWarn[at] = std::to_string(-(r * 10 + g) - 100);
            texts.g_strFail[at] = std::to_string(-(r * 10 + g) - 200);
        }
    }
    return texts;
}

// The rows must be cut by the stride of the upload, not by the model's own group count. RQ8C shows
// five groups, but with three stored per row index 5 is row 1, group 2 (-12), while a stride of 5
// would take it for row 1, group 0.
TEST(ThresholdModel, RebuildReadsEachRowAtItsStride) {
    struct Case {
        DeviceType type;
        int stride;  // groups per row the upload stored
    };
    const Case cases[] = {{DeviceType::RQ7A, 3},
                          {DeviceType::RQ8A, 3},
                          {DeviceType::RV7B, 6},
                          {DeviceType::RQ8C, 5},
                          {DeviceType::RQ8C, 3}};  // two-letter frames carry three groups
    for (const Case& c : cases) {
        // Adds the stride to the trace because RQ8C appears twice.
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.stride);
        ThresholdTable table = FreshTable(c.type);
        table.RebuildRows(TextsWithStride(c.stride));
        const int first = table.Shape().FirstValueColumn();
        for (int r = 0; r < kRowCount; ++r) {
            EXPECT_EQ(table.CellText(0, r), std::to_string(r + 1));
            for (int g = 0; g < table.Shape().GroupCount(); ++g) {
                const int col = first + 3 * g;
                if (g < c.stride) {
                    // An integer, so row 0, group 0 expects "0.00" and not "-0.00".
                    const int base = -(r * 10 + g);
                    EXPECT_EQ(table.CellText(col, r), std::to_string(base) + ".00");
                    EXPECT_EQ(table.CellText(col + 1, r), std::to_string(base - 100) + ".00");
                    EXPECT_EQ(table.CellText(col + 2, r), std::to_string(base - 200) + ".00");
                } else {
                    // Groups the upload did not carry stay blank; they neither become 0 nor borrow
                    // texts from the next row.
                    for (int m = 0; m < 3; ++m) EXPECT_EQ(table.CellText(col + m, r), " ");
                }
            }
        }
    }
}

// A text that is empty within the stored stride reads as 0.00, unlike a group outside the stride,
// which stays blank. The upload texts hold no names, so the typed one must survive the rebuild.
TEST(ThresholdModel, RebuildReadsMissingTextsAsZeroAndKeepsNames) {
    ThresholdTable table = FreshTable(DeviceType::RQ8A);
    table.SetNameFromText(0, "Lobby");
    ValueTexts texts;
    texts.groupsPerRow = 3;
    texts.g_strPass[0] = "-10";
    texts.g_strWarn[0] = "-30";  // the reply "-10,,-30": the Fail field missing
    table.RebuildRows(texts);
    EXPECT_EQ(table.CellText(2, 0), "-10.00");
    EXPECT_EQ(table.CellText(3, 0), "-30.00");
    EXPECT_EQ(table.CellText(4, 0), "0.00");
    EXPECT_EQ(table.CellText(1, 0), "Lobby");
    // A number parser may accept "nan" as a value, so the display has to turn it into a blank.
    texts.g_strPass[0] = "nan";
    table.RebuildRows(texts);
    EXPECT_EQ(table.CellText(2, 0), " ") << "a value that is not a number never shows as nan";
}

// Cells a Set's read-back found different: marked until edited or until the table is replaced.
TEST(ThresholdModel, DifferingMarksLastUntilTheCellOrTheTableChanges) {
    // Builds a new marked table for each case, so one change cannot affect the next. The check
    // runs first and turns the blank rows red, which shows that a mark's colour takes precedence
    // over the order colour. MarkDiffering takes column then row, like CellText.
    const auto marked = [] {
        ThresholdTable table = FreshTable(DeviceType::RQ8A);
        table.CheckOrder();
        table.MarkDiffering(3, 4, "-18.50");
        table.MarkDiffering(1, 4, "Pon");
        return table;
    };
    {
        ThresholdTable table = marked();
        EXPECT_EQ(table.CellBackground(3, 4), kDifferingColour);
        EXPECT_EQ(table.CellBackground(1, 4), kDifferingColour) << "the name column too";
        EXPECT_EQ(table.CellBackground(3, 5), kDisorderedColour) << "another row keeps its colour";
        EXPECT_EQ(table.MeterText(3, 4), std::optional<std::string>("-18.50"));
        EXPECT_EQ(table.MeterText(4, 4), std::nullopt);
        // Marks outside the table are dropped, so asking for them later finds nothing.
        table.MarkDiffering(3, 10, "x");  // no such row
        table.MarkDiffering(11, 0, "x");  // no such column
        EXPECT_EQ(table.MeterText(3, 10), std::nullopt);
        EXPECT_EQ(table.MeterText(11, 0), std::nullopt);
    }
    struct Change {
        const char* name;
        void (*apply)(ThresholdTable&);
        bool valueMarkStays;  // cell (3, 4)
        bool nameMarkStays;   // cell (1, 4)
    };
    // Editing a cell clears the mark of that cell alone, so the name's mark outlives a value edit
    // and the other way round. An upload, a fresh table and ClearDiffering remove every mark. The
    // upload here has three groups per row and no texts, so the marks must go whatever the upload
    // holds.
    const Change changes[] = {
        {"value edited", [](ThresholdTable& t) { t.SetValueFromText(4, 3, "-7"); }, false, true},
        {"name edited", [](ThresholdTable& t) { t.SetNameFromText(4, "Cab 4"); }, true, false},
        {"upload",
         [](ThresholdTable& t) {
             t.RebuildRows(ValueTexts{3, {}, {}, {}});
         },
         false, false},
        {"fresh table", [](ThresholdTable& t) { t.InitRows(); }, false, false},
        {"cleared", [](ThresholdTable& t) { t.ClearDiffering(); }, false, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        ThresholdTable table = marked();
        c.apply(table);
        EXPECT_EQ(table.MeterText(3, 4).has_value(), c.valueMarkStays);
        EXPECT_EQ(table.MeterText(1, 4).has_value(), c.nameMarkStays);
    }
}

}  // namespace
