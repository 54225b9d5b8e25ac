// The main of the update tests: a QCoreApplication, so the driver's signals, the engine's network calls
// and the loopback server run on Qt's event loop, which the tests spin while they wait.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The tests' servers are on 127.0.0.1; a proxy of the machine must not stand in between.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(proxy);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
