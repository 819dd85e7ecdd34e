// Qt Test's checks inside GoogleTest bodies. QVERIFY and QCOMPARE (and the QTRY_ waits built on
// them) only report to Qt Test's own log and return, so a failed wait would end a gtest body
// as passed. Every test file gets this header first: the same checks, also failing the test.
#pragma once

#include <QtTest/qtestcase.h>
#include <gtest/gtest.h>

#undef QVERIFY
#define QVERIFY(statement)                                                                            \
    do {                                                                                              \
        if (!QTest::qVerify(static_cast<bool>(statement), #statement, "", __FILE__, __LINE__)) {     \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QVERIFY(" #statement ") failed";                   \
            return;                                                                                   \
        }                                                                                             \
    } while (false)

#undef QCOMPARE
#define QCOMPARE(actual, expected)                                                                    \
    do {                                                                                              \
        if (!QTest::qCompare(actual, expected, #actual, #expected, __FILE__, __LINE__)) {             \
            ADD_FAILURE_AT(__FILE__, __LINE__) << "QCOMPARE(" #actual ", " #expected ") failed";      \
            return;                                                                                   \
        }                                                                                             \
    } while (false)
