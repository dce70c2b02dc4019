// Test entry point: a QApplication (offscreen) so widget and socket tests share one event loop.

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#ifdef SONAVIRE_TEST_WEBENGINE
#include "webengine/ui/webpaneplugin.h"
#endif

int main(int argc, char** argv) {
    // Nothing a test does may touch the user's own settings, data or runtime folders.
    QTemporaryDir home;
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}) {
        const QString dir = home.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        qputenv(name, dir.toUtf8());
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
#ifdef SONAVIRE_TEST_WEBENGINE
    PrepareWebEngine();
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
