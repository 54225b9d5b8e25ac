#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "UiFixtures.h"
#include "fmt/Fmt.h"
#include "state/ModelFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/pages/share/SharePreview.h"
#include "ui/pages/share/ShareModal.h"

namespace vt::ui {
namespace {

// A snapshot at `t` with the CPU load, memory in use and busiest apps the history keeps.
std::shared_ptr<Snapshot> sample(Date t, double cpu, uint64_t memory, std::vector<AppUsage> apps = {}) {
    auto s = std::make_shared<Snapshot>();
    s->time = t;
    s->cpu.total = cpu;
    s->memory.app = memory;
    s->memory.total = 16'000'000'000;
    s->apps = std::move(apps);
    return s;
}

AppUsage app(const std::string& id, double cpu) {
    AppUsage a;
    a.id = id;
    a.name = id == "system" ? "System services" : id;
    a.cpu = cpu;
    return a;
}

// The modal in a shown window over a model on fakes, as the window shows it: shareOpen set first.
struct ModalFixture {
    vt::test::ModelFixture f;
    Model& model = f.make();
    test::Window window{QSize(700, 520)};
    QPointer<ShareModal> modal = new ShareModal(model, &window.root);

    ModalFixture() {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        model.setShareOpen(true);
    }
    ~ModalFixture() {
        if (modal && modal->saveDialog()) delete modal->saveDialog();
    }
    bool show() { return window.show(); }
    void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }
    // Answers the save dialog with `path`, typed into its name field and confirmed with Return.
    void answer(const QString& path) {
        QFileDialog* dialog = modal->saveDialog();
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
};

TEST(ShareModal, ShowsTheLiveFiguresUntilTheDayArrivesAndFollowsTheSample) {
    ModalFixture x;
    // A day in the history: five-minute buckets of one minute at 10 %, of two minutes at 50 % and of
    // one at 20 %, whose mean is 26.7 (the minutes' would be 32.5); the system services group is busiest.
    const Date now = x.f.clock.now();
    auto minute = [&](double minutesAgo, double cpu, uint64_t memory) {
        x.f.history.record(*sample(now - std::chrono::seconds(int64_t(minutesAgo * 60)), cpu, memory,
                                   {app("system", 90), app("firefox", 40), app("code", 30), app("term", 20)}));
    };
    minute(62, 0.10, 4'000'000'000);
    minute(58, 0.50, 9'000'000'000);
    minute(57, 0.50, 5'000'000'000);
    minute(7, 0.20, 3'000'000'000);
    x.f.history.flushNow();
    x.model.start();
    x.model.setWindowVisible(true);
    x.f.sampler.deliver(sample(now, 0.42, 6'000'000'000));
    ASSERT_TRUE(x.show());
    QCoreApplication::processEvents();

    // Before the history answers, the first two tiles read the live sample.
    ShareCardView::Texts texts = ShareCardView::texts(x.modal->preview()->card());
    EXPECT_EQ(texts.values[0], "42%");
    EXPECT_EQ(texts.values[1], QString::fromStdString(Fmt::mem(6e9)));
    EXPECT_TRUE(texts.apps.empty());

    x.f.settle();
    const ShareCardView card = x.modal->preview()->card();
    EXPECT_DOUBLE_EQ(card.cpuAvg.value_or(-1), (10.0 + 50 + 20) / 3);
    EXPECT_DOUBLE_EQ(card.memPeak.value_or(-1), 9e9);
    ASSERT_EQ(card.cpuDay.size(), 288u);
    EXPECT_DOUBLE_EQ(card.cpuDay[285].value_or(HistoryPoint{}).value, 20);  // 9:53: the last slot holds 10:00
    EXPECT_EQ(std::count_if(card.cpuDay.begin(), card.cpuDay.end(), [](const auto& s) { return s.has_value(); }), 3);
    texts = ShareCardView::texts(card);
    EXPECT_EQ(texts.values[0], "27%");
    EXPECT_EQ(texts.apps, (std::vector<QString>{"1. firefox", "2. code", "3. term"}));

    // A new sample redraws the preview; the day's figures stay.
    x.f.sampler.deliver(sample(now, 0.90, 6'000'000'000));
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(x.modal->preview()->card().snapshot->cpu.total, 0.90);
    EXPECT_EQ(ShareCardView::texts(x.modal->preview()->card()).values[0], "27%");
}

TEST(ShareModal, AnswersLandingAfterTheModalClosedAreDropped) {
    ModalFixture x;
    x.f.history.record(*sample(x.f.clock.now() - std::chrono::minutes(10), 0.3, 1'000'000'000));
    ASSERT_TRUE(x.show());  // asks the history
    delete x.modal.data();
    // The three answers (and the totals') come back to a modal that is gone.
    x.f.history.flushNow();
    EXPECT_GE(x.f.mainQueue.drain(), 3);
    EXPECT_TRUE(x.model.shareOpen());
}

TEST(ShareModal, TheStylePickerChangesThePreviewAtOnce) {
    ModalFixture x;
    ASSERT_TRUE(x.show());
    EXPECT_EQ(x.modal->style(), CardStyle::night);
    EXPECT_EQ(x.modal->stylePicker()->selection(), 0);
    const struct {
        int segment;
        CardStyle style;
    } choices[] = {{2, CardStyle::clear}, {1, CardStyle::paper}, {0, CardStyle::night}, {0, CardStyle::night}};
    for (const auto& c : choices) {
        x.click(x.modal->stylePicker()->segment(c.segment));
        EXPECT_EQ(x.modal->style(), c.style);
        EXPECT_EQ(x.modal->preview()->card().style, c.style);
        EXPECT_EQ(x.modal->stylePicker()->selection(), c.segment);
    }
}

TEST(ShareModal, CancelAndCopyClose) {
    {
        ModalFixture x;
        ASSERT_TRUE(x.show());
        QSignalSpy dismissed(x.modal.data(), &ShareModal::dismissed);
        x.click(x.modal->cancelButton());
        EXPECT_FALSE(x.model.shareOpen());
        EXPECT_EQ(dismissed.count(), 1);
        EXPECT_FALSE(x.model.toast().has_value());
    }
    {
        // Copy puts the transparent card on the clipboard as a PNG with its clear ground, closes the
        // modal and only then says so.
        ModalFixture x;
        ASSERT_TRUE(x.show());
        x.click(x.modal->stylePicker()->segment(2));
        std::vector<std::string> order;
        QObject::connect(&x.model, &Model::shareOpenChanged, [&] { order.push_back("closed"); });
        QObject::connect(&x.model, &Model::toastChanged, [&] { order.push_back(x.model.toast().value_or("")); });
        x.click(x.modal->copyButton());
        EXPECT_EQ(order, (std::vector<std::string>{"closed", "Image copied"}));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->hasFormat("image/png"));
        const QImage png = QImage::fromData(data->data("image/png"), "PNG");
        EXPECT_EQ(png.size(), QSize(1200, 630));
        EXPECT_TRUE(png.hasAlphaChannel());
        EXPECT_EQ(qAlpha(png.pixel(4, 4)), 0);
        EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(1200, 630));
    }
}

TEST(ShareModal, SaveProposesTheDayAndWritesThePictureWhereThePersonSays) {
    ModalFixture x;
    ASSERT_TRUE(x.show());
    x.click(x.modal->stylePicker()->segment(1));

    // Return opens the save dialog with the proposed name; the modal stays open behind it.
    QTest::keyClick(x.modal.data(), Qt::Key_Return);
    ASSERT_NE(x.modal->saveDialog(), nullptr);
    EXPECT_EQ(QFileInfo(x.modal->saveDialog()->selectedFiles().value(0)).fileName(), "Vantory Sat 14 Dec.png");
    EXPECT_EQ(ShareModal::fileName(dateFromUnix(1'734'170'400)), "Vantory Sat 14 Dec.png");
    EXPECT_TRUE(x.model.shareOpen());

    // Cancelling the dialog changes nothing.
    x.modal->saveDialog()->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(x.modal->saveDialog(), nullptr);
    EXPECT_TRUE(x.model.shareOpen());
    EXPECT_FALSE(x.model.toast().has_value());

    // A folder nobody may write to (not even root): the toast tells why, the modal stays for a retry.
    x.click(x.modal->saveButton());
    x.answer(QStringLiteral("/proc/Vantory.png"));
    ASSERT_TRUE(x.modal);
    EXPECT_TRUE(x.model.shareOpen());
    ASSERT_TRUE(x.model.toast().has_value());
    EXPECT_EQ(x.model.toast()->rfind("Couldn't save: ", 0), 0u) << *x.model.toast();
    EXPECT_GT(x.model.toast()->size(), std::string("Couldn't save: ").size());
    EXPECT_FALSE(QFile::exists(QStringLiteral("/proc/Vantory.png")));

    // The second try writes the 1200 × 630 PNG in the chosen style, then closes and says so.
    vt::test::TempDir dir;
    const QString path = QString::fromStdString(dir / "day.png");
    x.click(x.modal->saveButton());
    x.answer(path);
    EXPECT_FALSE(x.model.shareOpen());
    EXPECT_EQ(x.model.toast(), "Saved");
    const QImage saved(path, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(1200, 630));
    EXPECT_FALSE(saved.hasAlphaChannel());
    EXPECT_EQ(saved.pixelColor(4, 4), cardTheme(CardStyle::paper).bg());
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList{"day.png"});
}

// Ignores SIGXFSZ and caps the size of any file this process writes, for the life of the object.
struct FileSizeCap {
    explicit FileSizeCap(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = old;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
    }
    rlimit old{};
    void (*previous)(int) = nullptr;
};

TEST(ShareModal, AFileIsWrittenWholeOrNotAtAll) {
    vt::test::TempDir dir;
    const QString path = QString::fromStdString(dir.write("day.png", "the earlier picture"));
    const QByteArray picture(64 * 1024, 'x');
    {
        // The disk fills up halfway through: the earlier file stays as it was, with nothing beside it.
        FileSizeCap cap(4096);
        const auto error = ShareModal::writeFile(path, picture);
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->isEmpty());
    }
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), "the earlier picture");
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files), QStringList{"day.png"});

    EXPECT_EQ(ShareModal::writeFile(path, picture), std::nullopt);
    earlier.close();
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), picture);
}

}  // namespace
}  // namespace vt::ui
