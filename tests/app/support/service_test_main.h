#pragma once

#include "tests/app/support/test_session_bus.h"

#include <QCoreApplication>
#include <QTest>

// The main function of a test that talks to the keyring: the test's own session bus,
// with gnome-keyring or none, lives around the whole run.
#define FELTMARK_SERVICE_TEST_MAIN(TestObject, keyring)                   \
    int main(int argc, char** argv) {                                    \
        QCoreApplication app(argc, argv);                                \
        ::feltmark::testing::TestSessionBus bus(keyring);                \
        TestObject test;                                                 \
        return QTest::qExec(&test, argc, argv);                          \
    }
