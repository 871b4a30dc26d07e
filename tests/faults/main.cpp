#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

// The fault tests drive the real window, so they need an application object (offscreen).
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale::c());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
