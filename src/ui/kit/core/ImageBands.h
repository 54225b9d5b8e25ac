#pragma once
// Drawing a scaled image on the UI thread alone. Qt's raster engine hands a scaled image of 96 device rows
// or more to its thread pool in pieces and waits for them: for a picture the size of a circle or an icon
// the handing over (a thread woken per piece, and the wait) costs several times the blending itself. Drawn
// in bands shorter than that, each under a clip of whole device rows, the same pixels come out of one
// thread.
#include <QRectF>

class QImage;
class QPainter;

namespace vt::ui {

// As `p.drawImage(target, image)`, with the painter's state and hints.
void drawImageInBands(QPainter& p, const QRectF& target, const QImage& image);

}  // namespace vt::ui
