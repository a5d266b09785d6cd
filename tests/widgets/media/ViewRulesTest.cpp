// The View menu's rules that need no window: relative zoom factors, the quality text of an
// item and the item that shows a quality, the scale item that shows a scale mode.

#include "media/ViewModes.h"

#include <gtest/gtest.h>

TEST(ViewRules, ZoomFactorIsRelativeToTheLevelInForce) {
    const struct {
        int from, to, factor;
    } rows[] = {
        {100, 50, 50},  {100, 25, 25}, {50, 25, 50},    {25, 100, 400},
        {50, 100, 200}, {25, 50, 200}, {100, 100, 100}, {50, 50, 100},
        {25, 25, 100},  {0, 50, 100}, // a broken level in force never divides by zero
    };
    for (const auto& r : rows)
        EXPECT_EQ(ZoomFactor(r.from, r.to), r.factor) << r.from << " -> " << r.to;
}

TEST(ViewRules, QualityTextsAndItems) {
    EXPECT_EQ(QualityForTag(0), "Low");
    EXPECT_EQ(QualityForTag(1), "Medium");
    for (int tag : {2, 3, -1})
        EXPECT_EQ(QualityForTag(tag), "High") << tag;

    const struct {
        const char* text;
        int item;
    } rows[] = {
        {"Low", 0},     {"LOW", 0},  {"low", 0},  {"Medium", 1},
        {"mEdIuM", 1},  {"High", 2}, {"high", 2}, {"HIGH", 2},
        {"AutoLow", 2}, {"best", 2}, {"", 2},     {" low", 2}, // only the whole word counts
    };
    for (const auto& r : rows)
        EXPECT_EQ(QualityItemForText(QString::fromLatin1(r.text)), r.item) << r.text;
}

TEST(ViewRules, ScaleItemOnlyForTheFourModes) {
    const struct {
        int mode, item;
    } rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, -1}, {-1, -1}, {100, -1}};
    for (const auto& r : rows)
        EXPECT_EQ(ScaleItemForMode(r.mode), r.item) << r.mode;
}
