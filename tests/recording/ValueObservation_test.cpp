/*
 * Exercises ValueObservation with a QObject's name as the observed value. The observation re-reads
 * its getter when objectNameChanged fires, filters the result by its options and passes it to a
 * callback, until the context object given to follow is destroyed.
 */
#include "recording/ValueObservation.h"

#include <QObject>

#include <cmath>

#include <gtest/gtest.h>

namespace corvel {
namespace {

// A published value: an object's name, announced by its change signal.
struct Published {
    QObject object;
    double value() const { return object.objectName().toDouble(); }
    void set(double next) { object.setObjectName(QString::number(next)); }
};

TEST(ValueObservation, DeliversTheCurrentValueThenChangesAsConfigured) {
    struct Case {
        const char* name;
        // The first flag drops repeated values, the second the value delivered by start.
        ValueObservation<double>::Options options;
        QList<double> expected;
    };
    // The recorder's duration as whole seconds: 0.4, 0.9, 1.2, 1.7 s after a start at 0.
    const QList<Case> cases{
        {"everything", {}, {0, 0, 0, 1, 1}},
        {"without duplicates", {true, false}, {0, 1}},
        {"without duplicates or the first", {true, true}, {1}},
    };
    for (const Case& c : cases) {
        Published source;
        QObject context;
        QList<double> delivered;
        auto observation = std::make_shared<ValueObservation<double>>(
            [&] { return std::trunc(source.value()); }, [&](const double& v) { delivered.append(v); },
            c.options);
        observation->follow(&source.object, &QObject::objectNameChanged, &context);
        observation->start();
        // Each name differs, so each set signals, though truncation gives 0, 0, 1, 1. With both
        // flags the undelivered starting 0 still counts as the previous value, so 0.4 and 0.9
        // deliver nothing.
        for (const double seconds : {0.4, 0.9, 1.2, 1.7}) {
            source.set(seconds);
        }
        EXPECT_EQ(delivered, c.expected) << c.name;
    }
}

TEST(ValueObservation, EndsWithItsContext) {
    Published source;
    int deliveries = 0;
    auto observation = std::make_shared<ValueObservation<double>>([&] { return source.value(); },
                                                                  [&](const double&) { ++deliveries; },
                                                                  ValueObservation<double>::Options{});
    {
        QObject context;
        observation->follow(&source.object, &QObject::objectNameChanged, &context);
        observation->start();
        source.set(1);
    }
    // The context is gone, so the count stays at two: one from start, one from set(1).
    source.set(2);
    EXPECT_EQ(deliveries, 2);
}

} // namespace
} // namespace corvel
