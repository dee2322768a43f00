/*
 * Checks that a filter string of names and patterns separated by bars is parsed into entries, and
 * that those entries turn into the filter string Qt's file dialogs take. Each case goes through
 * both steps in one run, the second fed with the result of the first.
 */
#include "platform/FileFilter.h"

#include <gtest/gtest.h>

using namespace tunelarke;

namespace
{

struct FilterCase {
    const char* filter;
    QList<FileFilterEntry> entries;
    const char* qtFilters;
};

class FileFilterCases : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(FileFilterCases, ParsesAndConvertsForQt)
{
    const FilterCase& c = GetParam();
    const QList<FileFilterEntry> entries = parseFileFilter(QString::fromUtf8(c.filter));
    // Stops the test on a different count, because the loop below uses one index for both lists.
    ASSERT_EQ(entries.size(), c.entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, c.entries[i].name);
        EXPECT_EQ(entries[i].patterns, c.entries[i].patterns);
    }
    // Qt separates patterns with spaces and filters with two semicolons, where the input uses one
    // semicolon and a bar.
    EXPECT_EQ(toQtNameFilters(entries), QString::fromUtf8(c.qtFilters));
}

INSTANTIATE_TEST_SUITE_P(
    Filters, FileFilterCases,
    ::testing::Values(
        FilterCase{"Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)|*.mid;*.wav;*.mp3;*.kar;*.rmi",
                   {{"Music Files (*.mid;*.wav;*.mp3;*.kar;*.rmi)",
                     {"*.mid", "*.wav", "*.mp3", "*.kar", "*.rmi"}}},
                   "Music Files (*.mid *.wav *.mp3 *.kar *.rmi)"},
        FilterCase{
            "Wav Files (*.wav)|*.wav", {{"Wav Files (*.wav)", {"*.wav"}}}, "Wav Files (*.wav)"},
        // Several pairs; a name without patterns of its own shows the patterns.
        FilterCase{"Songs|*.kar;*.mid|*.*|*.*",
                   {{"Songs", {"*.kar", "*.mid"}}, {"*.*", {"*.*"}}},
                   "Songs (*.kar *.mid);;*.* (*.*)"},
        // A dangling name and empty patterns are dropped rather than matching nothing.
        FilterCase{"Songs|*.kar;;|Dangling", {{"Songs", {"*.kar"}}}, "Songs (*.kar)"},
        FilterCase{"", {}, ""}));

}  // namespace
