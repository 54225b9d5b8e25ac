// The main of the update tests: a QCoreApplication, so the driver's signals, the engine's network calls
// and the loopback server run on Qt's event loop, which the tests spin while they wait.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
