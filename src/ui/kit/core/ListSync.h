#pragma once
// Rows of a list kept by identity: each sync keeps the row widget of every key that stays (with its hover
// and other state), makes rows for new keys, removes rows whose key is gone and puts the rows in the
// order of the keys. The caller then pushes each row's data through its setters.
#include <QBoxLayout>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

namespace vt::ui {

template <class Key, class Row>
class ListSync {
public:
    // Rows go into `layout` from index `first` on (items before it, such as a header, stay put).
    ListSync(QBoxLayout* layout, std::function<Row*(const Key&)> make, int first = 0, Qt::Alignment align = {})
        : layout_(layout), make_(std::move(make)), first_(first), align_(align) {}
    ListSync(const ListSync&) = delete;
    ListSync& operator=(const ListSync&) = delete;

    // The rows for `keys`, in that order. A key that repeats gets its row once, at its first place.
    std::vector<Row*> sync(const std::vector<Key>& keys) {
        std::map<Key, Row*> next;
        std::vector<Row*> ordered;
        ordered.reserve(keys.size());
        for (const Key& key : keys) {
            if (next.count(key)) continue;
            Row* row = nullptr;
            if (auto it = rows_.find(key); it != rows_.end()) {
                row = it->second;
                rows_.erase(it);
            } else {
                row = make_(key);
            }
            next.emplace(key, row);
            ordered.push_back(row);
        }
        // Gone rows leave the layout now and are deleted once control returns to the event loop, so a
        // row may cause its own removal from one of its signals.
        for (auto& [key, row] : rows_) {
            layout_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        rows_ = std::move(next);
        for (size_t i = 0; i < ordered.size(); ++i) {
            const int want = first_ + int(i);
            if (layout_->indexOf(ordered[i]) == want) continue;
            layout_->removeWidget(ordered[i]);
            layout_->insertWidget(want, ordered[i], 0, align_);
            ordered[i]->show();
        }
        return ordered;
    }

    Row* row(const Key& key) const {
        auto it = rows_.find(key);
        return it == rows_.end() ? nullptr : it->second;
    }
    size_t size() const { return rows_.size(); }

private:
    QBoxLayout* layout_;
    std::function<Row*(const Key&)> make_;
    int first_;
    Qt::Alignment align_;
    std::map<Key, Row*> rows_;
};

}  // namespace vt::ui
