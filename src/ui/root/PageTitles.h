#pragma once
// What each page is called and which sticker stands for it, the same in the sidebar and wherever a
// page is named.
#include <QString>

#include "state/Page.h"
#include "ui/kit/Stickers.h"

namespace vt::ui {

// StickerName.of(page): a metric page takes its metric's sticker.
StickerName stickerOf(const Page& page);
// The sidebar's title of the page ("Overview", "Coding agents", "CPU", …).
QString pageTitle(const Page& page);

}  // namespace vt::ui
