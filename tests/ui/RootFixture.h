#pragma once
// The window's whole content over a model on fakes, in a shown window of the program's size, with a
// way to hand the model a sample of apps whose processes are real children of the test.
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>

#include "UiFixtures.h"
#include "state/ChildProcess.h"
#include "state/ModelFixture.h"
#include "state/Settings.h"
#include "ui/root/RootView.h"

namespace vt::ui::test {

struct RootFixture {
    // `unread` alerts are waiting when the model is made, as after a relaunch.
    explicit RootFixture(int64_t unread = 0) {
        f.settings.setValue(settingsKey::unreadAlerts, std::to_string(unread));
        f.make();
        model().start();
        model().setWindowVisible(true);
        root = new RootView(model(), &window.root);
        auto* box = new QVBoxLayout(&window.root);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(root);
    }
    bool show() {
        if (!window.show()) return false;
        settle();
        return true;
    }
    // Queued syncs, deferred deletes and nested layouts take a few turns of the event loop.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    Model& model() { return *f.model; }
    // A sample now whose apps own the given processes.
    void deliver(std::vector<AppUsage> apps, std::vector<ProcessSample> processes = {}) {
        auto s = f.sample();
        s->apps = std::move(apps);
        s->processes = std::move(processes);
        f.sampler.deliver(s);
        settle();
    }
    void key(Qt::Key k) {
        QTest::keyClick(&window.root, k);
        settle();
    }

    vt::test::ModelFixture f;
    Window window{QSize(1180, 780)};
    RootView* root;
};

// An app of this user made of the given children, named as they are.
inline AppUsage appOf(const std::string& name, const std::vector<const vt::test::Child*>& children) {
    AppUsage a;
    a.id = name;
    a.name = name;
    for (const auto* c : children) a.pids.push_back(c->pid());
    return a;
}

inline std::vector<ProcessSample> processesOf(const std::vector<const vt::test::Child*>& children) {
    std::vector<ProcessSample> out;
    for (const auto* c : children) out.push_back(vt::test::sampleOf(*c, uint32_t(::getuid())));
    return out;
}

}  // namespace vt::ui::test
