#pragma once
// The small square icon beside an app's name in every list, in the impact circles and in the tray panel:
// the app's own icon when its desktop entry names one that can be found, a gear tile for the operating
// system's row, and otherwise a tile with the first letter of the name on a pastel picked from the name,
// so that one name always gets one colour.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/SerialQueue.h"
#include "ui/kit/Theme.h"

class QFileIconProvider;
class QPainter;

namespace vt::ui {

// The grey ground of the operating system's row (the gear tile, its impact circle): not a theme role.
QColor systemGround(const Theme& t);

// App icons by path, each looked up once for the life of the cache, a failure as much as a success. Only
// the main thread asks. A desktop entry's icon is read, found and decoded on a worker (a drawing of
// several megabytes takes seconds, a name no theme holds is looked for in thousands of folders), and
// until that is done the icon is null, so the rows show the letter tile meanwhile and are told to draw
// again when a picture arrives.
class IconCache final {
public:
    struct Options {
        std::vector<std::string> dataDirs;  // their pixmaps folders back up the icon theme
        size_t maxFileBytes = 4 << 20;      // a larger icon file is refused
        int pixels = 128;                   // larger icons are kept at this side
    };
    // The one cache of the application, over the session's data folders; a decoded icon repaints every
    // window.
    static IconCache& shared();
    explicit IconCache(Options options);
    ~IconCache();
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // The icon for `path`: a desktop entry's Icon= (an absolute file, else a name in the icon theme, else
    // a file of that name in a pixmaps folder), or a program's file icon. A null image when nothing
    // resolves, and while its file is still being decoded.
    const QImage& icon(const std::string& path);
    size_t size() const { return cache_.size(); }
    // How many icons are being looked up and decoded now.
    size_t decoding() const { return decoding_; }
    // Told on the main thread after each decoded picture has been stored.
    void setOnDecoded(std::function<void()> decoded) { onDecoded_ = std::move(decoded); }

    // Draws `image` (the icon of `path`) to cover `frame`, as paintImageFill does and with its pixels:
    // a list repaints its rows' icons on every move, so each icon is scaled once per size and place
    // within a device pixel, and the scaled pixels are kept and copied.
    void paintFill(QPainter& p, const std::string& path, const QImage& image, const QRectF& frame);
    // How often an icon was scaled anew for paintFill.
    int scalings() const { return scalings_; }

private:
    // Where icon themes are looked for, as the main thread knows it: the themes named first, and the
    // folders that hold themes.
    struct ThemeSearch {
        std::vector<std::string> themes, bases;
    };
    ThemeSearch themeSearch() const;
    QImage fromProgram(const std::string& path);
    // On the worker: the file an entry's icon is in, or none.
    std::string fromEntry(const std::string& path, const ThemeSearch& search);
    std::string fromName(const std::string& name, const ThemeSearch& search);
    struct ThemeIndex;
    const ThemeIndex* themeIndex(const std::string& path);
    std::string themeFile(const std::string& name, const ThemeSearch& search);
    std::string fileIfPresent(const std::string& path) const;
    static QImage decode(const std::string& path, size_t maxFileBytes, int pixels);
    static QImage fit(const QImage& image, int pixels);

    Options options_;
    std::unordered_map<std::string, QImage> cache_;
    std::unique_ptr<QFileIconProvider> provider_;
    std::vector<std::string> themeDirs_;  // searched after the platform's theme folders
    // By path, null where there is none; only the worker touches them.
    std::unordered_map<std::string, std::shared_ptr<const ThemeIndex>> themeIndexes_;
    std::function<void()> onDecoded_;
    // Scaled icons by path: the source picture they came from, the size on the device and the offset
    // within a device pixel they were drawn at, with the edge pixels that offset gives.
    struct Scaled {
        qint64 source;
        QSizeF size;
        QPointF offset;
        int hints;  // the painter's render hints, which decide the edge pixels too
        QImage image;
    };
    std::unordered_map<std::string, std::vector<Scaled>> scaled_;
    int scalings_ = 0;
    size_t decoding_ = 0;
    std::atomic<bool> closing_{false};
    std::unique_ptr<QObject> receiver_;  // the worker's results come back through its queue
    std::unique_ptr<SerialQueue> worker_;  // last: stopped first, while what it posts to still exists
};

// AppIcon(name:bundlePath:size:system:): a size × size square.
class AppIcon final : public QWidget {
public:
    explicit AppIcon(QString name, std::optional<std::string> bundlePath = std::nullopt, double size = 24,
                     bool system = false, QWidget* parent = nullptr);
    void setName(QString name);
    void setBundlePath(std::optional<std::string> bundlePath);
    void setSize(double size);
    void setSystem(bool system);
    QSize sizeHint() const override;

    // The pastel of a name's letter tile: a 16-bit hash over its Unicode scalars picks one of seven.
    static QColor colorFor(const QString& name);
    // The first letter or digit of the name, upper-cased (so "ß" gives "SS"); "•" when it has none.
    static QString letter(const QString& name);

    enum class Kind { image, gear, letter };
    // Which of the three a row shows: its own icon when the path resolves, else the gear for the system
    // row, else the letter tile.
    static Kind kind(bool imageResolved, bool system);
    // The tile's square ground inside a frame: 84 % of the side, centred.
    static QRectF ground(const QRectF& frame);
    // The gear drawn for the system row, `glyph` points across, centred on `centre`.
    static QPainterPath gear(QPointF centre, double glyph);

    // Draws the icon into `frame` (a square). The image comes from `cache` (the shared one by default).
    static void paint(QPainter& p, const QRectF& frame, const QString& name,
                      const std::optional<std::string>& bundlePath, bool system, const Theme& t,
                      IconCache* cache = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    std::optional<std::string> bundlePath_;
    double size_;
    bool system_;
};

}  // namespace vt::ui
