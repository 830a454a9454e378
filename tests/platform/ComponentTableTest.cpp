/*
 * Checks how CreateComponent chooses between a built-in factory and scoped overrides, with probes
 * whose Id tells which source answered: 1 for the built-in, 2 for the override and 0 for no
 * component. The end of a scope must bring back what held before it.
 */
#include "platform/ComponentTable.h"

#include <gtest/gtest.h>

namespace brevasco {
namespace {

struct IProbe {
    virtual ~IProbe() = default;
    virtual int Id() const = 0;
};

struct Probe : IProbe {
    explicit Probe(int id) : id(id) {}
    int Id() const override { return id; }
    int id;
};

int IdOfNewProbe() {
    const auto probe = CreateComponent<IProbe>();
    return probe ? probe->Id() : 0;
}

}  // namespace

template <>
std::unique_ptr<IProbe> MakeBuiltInComponent<IProbe>() {
    return std::make_unique<Probe>(1);
}

namespace {

TEST(ComponentTable, ATestReplacesOrRemovesAComponentOrEmptiesTheTable) {
    EXPECT_EQ(IdOfNewProbe(), 1);
    {
        const ComponentOverride<IProbe> replaced([] { return std::make_unique<Probe>(2); });
        EXPECT_EQ(IdOfNewProbe(), 2);
        {
            const ComponentOverride<IProbe> removed(nullptr);
            EXPECT_EQ(IdOfNewProbe(), 0);
        }
        EXPECT_EQ(IdOfNewProbe(), 2);
        // Emptying the table takes away the built-in probe, yet the override still in scope goes
        // on answering.
        const ScopedEmptyComponentTable empty;
        EXPECT_EQ(IdOfNewProbe(), 2);
    }
    {
        const ScopedEmptyComponentTable empty;
        EXPECT_EQ(IdOfNewProbe(), 0);
    }
    EXPECT_EQ(IdOfNewProbe(), 1);
}

}  // namespace
}  // namespace brevasco
