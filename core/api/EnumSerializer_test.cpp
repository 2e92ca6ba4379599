#include "core/api/EnumSerializer.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(EnumSerializer, FromStringReadsNumbersThenNames) {
    const EnumSerializer<AccelerationStructureType> serializer;
    struct Case {
        const char16_t* text;
        PropertyValue expected;
    };
    const Case cases[] = {
        {u"Embree", PropertyValue(2)},
        {u"embree", PropertyValue(2)},
        {u" EMBREE ", PropertyValue(2)},
        {u"\t\nEmbree\r\n", PropertyValue(2)},
        {u"1", PropertyValue(1)},
        {u"7", PropertyValue(7)},
        {u"2abc", PropertyValue(2)},
        {u"  -3", PropertyValue(-3)},
        {u"+1", PropertyValue(1)},
        {u"Bvh SAH", PropertyValue()},
        {u"", PropertyValue()},
        {u"-", PropertyValue()},
        // Does not fit an int: read as a name, which it is not.
        {u"99999999999", PropertyValue()},
        {u"EmbreeX", PropertyValue()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(serializer.fromString(c.text), c.expected) << String(c.text).toUtf8();
    }
}

TEST(EnumSerializer, NamesWithBlanksAndSharedNames) {
    const EnumSerializer<ImagePreFilterType> prefilter;
    EXPECT_EQ(prefilter.fromString(u"Symmetric Tent"), PropertyValue(4));
    EXPECT_EQ(prefilter.fromString(u"  Symmetric Tent "), PropertyValue(4));
    EXPECT_EQ(prefilter.fromString(u"Symmetric  Tent"), PropertyValue());
    EXPECT_EQ(prefilter.toString(PropertyValue(9)), String());
    EXPECT_EQ(prefilter.toString(PropertyValue(2)), String(u"Tent"));
    EXPECT_THROW(prefilter.toString(PropertyValue(2.f)), Exception);

    EXPECT_EQ(enumFromString<AccelerationStructureType>(u"None"), 0);
    EXPECT_EQ(enumFromString<DenoisingMode>(u"none"), 0);
    EXPECT_EQ(enumFromString<ImagePreFilterType>(u"NONE"), 0);
    EXPECT_EQ(enumFromString<HsClusterEstimates>(u"Default"), 0);
    EXPECT_EQ(enumFromString<HsClusterKeyEstimates>(u"default"), 0);
    EXPECT_EQ(enumFromString<RenderEngineType>(u"Foo"), 2147483647);
    EXPECT_EQ(enumToString<RenderEngineType>(7), String(u"[ERROR]"));
}

TEST(EnumSerializer, PriorityAndSpellings) {
    const EnumSerializer<Scheduler::WorkerThreadPriority> priority;
    EXPECT_EQ(priority.fromString(u"-1"), PropertyValue(-1));
    EXPECT_EQ(priority.fromString(u"belownormal"), PropertyValue(-1));
    EXPECT_EQ(priority.toString(PropertyValue(-2)), String(u"Low"));
    EXPECT_EQ(enumMinValue<Scheduler::WorkerThreadPriority>(), -2);
    EXPECT_EQ(enumMaxValue<Scheduler::WorkerThreadPriority>(), 2);
    EXPECT_EQ(enumMinValue<RandomType>(), 0);
    EXPECT_EQ(enumMaxValue<RandomType>(), 8);

    const EnumSerializer<IcVizType> viz;
    EXPECT_EQ(viz.toString(PropertyValue(0)), String(u"off"));
    EXPECT_EQ(viz.toString(PropertyValue(1)), String(u"dots"));
    const EnumSerializer<RandomType> random;
    EXPECT_EQ(random.toString(PropertyValue(1)), String(u"PPerixelShirley"));
    EXPECT_EQ(random.toString(PropertyValue(2)), String(u"Deterministic5d"));
    EXPECT_EQ(random.toString(PropertyValue(3)), String(u"HighDim5D"));
    const EnumSerializer<RenderEngineType> engine;
    EXPECT_EQ(engine.fromString(u"pRoGrEsSiVe"), PropertyValue(2));
    EXPECT_EQ(engine.toString(PropertyValue(7)), String());
}

TEST(EnumSerializer, TableLookupForReports) {
    const EnumEntry idKinds[] = {{4, u"SourceNode"}, {3, u"Material"}, {2, u"Instance"}, {1, u"GeometryGroup"},
                                 {0, u"Primitive"}};
    EXPECT_EQ(enumToString(idKinds, 3), String(u"Material"));
    EXPECT_EQ(enumToString(idKinds, 5), String(u"[ERROR]"));
}

} // namespace
} // namespace Velmix
