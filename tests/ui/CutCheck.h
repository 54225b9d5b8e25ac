#pragma once
// What a one-line text or a button draws at its width, and what a cut there loses. A cut may take the
// end of an outside name (an app's, a device's, a folder's), which the person can read elsewhere; it
// must never take the words and figures around it: the verb of a button, "today", a figure, a state.
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "ui/kit/Buttons.h"
#include "ui/kit/Labels.h"
#include "ui/kit/core/Text.h"
#include "ui/kit/core/TextPainter.h"

namespace vt::ui::test {

// The first line a one-line text draws at its width.
inline QString drawn(const Text* t) {
    const TextLayoutResult r = layoutText(t->text(), t->style(), t->width());
    return r.lines.empty() ? QString() : r.lines.front().text;
}

// What a button draws: its shown label, cut at its end where even that is wider than the button.
inline QString drawn(const FlatButton* b) {
    const QMargins m = FlatButton::padding(b->compact());
    const TextLayoutResult r = layoutText(b->shownLabel(), FlatButton::style(b->compact()), b->width() - m.left() - m.right());
    return r.lines.empty() ? QString() : r.lines.front().text;
}

// What a caption draws beside its mark, cut at its end where the rest of its width is too little.
inline QString drawn(const Lab* l) {
    const Lab::Layout at = Lab::layout(l->text(), l->sticker().has_value());
    const TextLayoutResult r = layoutText(l->text(), Lab::style(), l->width() - at.caption.left());
    return r.lines.empty() ? QString() : r.lines.front().text;
}

// The letters and digits of `text` that `shown` leaves out, other than those inside one of `names`.
// `shown` is `text` (upper-cased where `upper`) with one run of it replaced by an ellipsis.
inline QString lostWords(QString text, QString shown, const std::vector<std::string>& names, bool upper = false) {
    if (upper) text = text.toUpper();
    if (shown == text) return {};
    qsizetype start = 0;
    while (start < text.size() && start < shown.size() && text[start] == shown[start]) ++start;
    qsizetype end = 0;
    while (end < text.size() - start && end < shown.size() - start &&
           text[text.size() - 1 - end] == shown[shown.size() - 1 - end])
        ++end;
    std::vector<bool> named(size_t(text.size()), false);
    for (const std::string& n : names) {
        const QString name = upper ? QString::fromStdString(n).toUpper() : QString::fromStdString(n);
        for (qsizetype at = text.indexOf(name); !name.isEmpty() && at >= 0; at = text.indexOf(name, at + 1))
            std::fill(named.begin() + at, named.begin() + at + name.size(), true);
    }
    QString lost;
    for (qsizetype i = start; i < text.size() - end; ++i)
        if (!named[size_t(i)] && text[i].isLetterOrNumber()) lost += text[i];
    return lost;
}

inline QString lostWords(const Text* t, const std::vector<std::string>& names) {
    return lostWords(t->text(), drawn(t), names, t->style().upper);
}
inline QString lostWords(const FlatButton* b, const std::vector<std::string>& names) {
    return lostWords(b->label(), drawn(b), names, FlatButton::style(b->compact()).upper);
}
inline QString lostWords(const Lab* l, const std::vector<std::string>& names) {
    return lostWords(l->text(), drawn(l), names, Lab::style().upper);
}

}  // namespace vt::ui::test
