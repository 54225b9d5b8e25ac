// vantory-app-icon <folder> <size>…: draws the brand mark into <folder>/<size>x<size>/apps/vantory.png for
// each size, the application icon that `make install` puts into the hicolor theme. A build step, so the
// icon always matches the mark the window's sidebar draws.
#include <QDir>
#include <QImage>
#include <cstdio>
#include <cstdlib>

#include "ui/kit/Chrome.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: vantory-app-icon <folder> <size>...\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 8 || size > 1024) {
            std::fprintf(stderr, "vantory-app-icon: %s is not an icon size\n", argv[i]);
            return 2;
        }
        const QImage image = vt::ui::BrandMark::picture(size);
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/vantory.png")))) {
            std::fprintf(stderr, "vantory-app-icon: cannot write the %d px icon into %s\n", size, argv[1]);
            return 1;
        }
    }
    return 0;
}
