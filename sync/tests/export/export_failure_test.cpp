// Exports that cannot be written say why: into a full disk, a read-only file system and a folder
// that went away after it was chosen, each job's card shows the failed look with the system's
// reason in its Detailed Information, the log names it, and nothing is left in the folder: no
// partial file, no staging folder, no DaVinci ".audio" folder.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSemaphore>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bridgeFixture.h"
#include "components/button.h"
#include "export/export_jobs.h"
#include "export/loading.h"
#include "exportWindow.h"
#include "support/grabSupport.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using export_jobs::XmlJob;
using export_jobs::XmlJobKind;
using export_test::LogCapture;
using export_test::settle;
using export_test::shown_window;

// Mounts made by these tests stay inside this process: it takes a mount namespace of its own
// before main, while it still has a single thread. As root (the tests and CI) this works; a
// process that cannot gets no mount, and the tests that need one are skipped with the reason.
bool private_mounts = [] {
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

// Everything in the folder but the filler, sorted, hidden names included.
QStringList left_in(const fs::path& folder)
{
    QStringList names;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != ".filler")
            names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    return names;
}

// Writes to the last byte of the file system.
void fill(const fs::path& file)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

enum class Trouble { FullDisk, ReadOnly, FolderGone };

class ExportFailures : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        synced();
        folder = base().path() / ("target " + std::to_string(++counter));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        export_jobs::wait_for_all();
        settle();
        if (mounted)
            umount2(folder.c_str(), MNT_DETACH);
        BridgeTest::TearDown();
    }

    static keelwork_test::TempDir& base()
    {
        static keelwork_test::TempDir dir;  // the media outlive every test
        return dir;
    }

    // A camera with two stereo tracks, so that the DaVinci export copies them beside its file
    // through an ".audio" folder, and the recorder; synced by timecode.
    void synced()
    {
        const fs::path camera = base().path() / "A001 two tracks.mov";
        if (!fs::exists(camera)) {
            ASSERT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x36:r=25:d=3", "-f", "lavfi", "-i",
                                               "sine=r=48000:d=3", "-f", "lavfi", "-i", "sine=r=48000:f=880:d=3",
                                               "-map", "0:v", "-map", "1:a", "-map", "2:a", "-ac", "2", "-c:v",
                                               "mpeg4", "-c:a", "pcm_s16le", "-timecode", "10:00:00:00",
                                               camera.string()}));
        }
        const auto entries = sdk()->media_infos();
        if (sdk()->state() == common::SyncState::Synced && entries.size() == 2 &&
            entries.front().first == q(camera))
            return;
        QStringList imported;
        for (const auto& entry : entries)
            imported << entry.first;
        if (!imported.isEmpty())
            sdk()->remove_files(imported);
        import_and_wait(*sdk(), {q(camera)});
        import_and_wait(*sdk(), {media().wav});
        sdk()->sync(common::SyncType::TimeCode);
        ASSERT_EQ(sdk()->state(), common::SyncState::Synced);
    }

    // Puts the trouble in place; false (and the test skipped) where it cannot be made.
    bool make(Trouble trouble)
    {
        if (trouble == Trouble::FolderGone) {
            fs::remove(folder);  // chosen, then gone before the engine writes
            return true;
        }
        if (!private_mounts)
            return false;
        const unsigned long flags = trouble == Trouble::ReadOnly ? MS_RDONLY : 0;
        mounted = mount("tmpfs", folder.c_str(), "tmpfs", flags, "size=64k") == 0;
        if (mounted && trouble == Trouble::FullDisk)
            fill(folder / ".filler");
        return mounted;
    }

    // Runs one job under a shown card and waits until it has ended and its notices arrived.
    LoadingDialog* run(QWidget* window, const QString& name, std::function<void(ExportJobNotifier*)> job)
    {
        auto* card = new LoadingDialog(name, QString(), q(folder / name.toStdString()), window);
        card->show();
        QSemaphore ended;
        export_jobs::start_job(card, QStringLiteral("failing export"), [job, &ended](ExportJobNotifier* n) {
            job(n);
            ended.release();
        });
        while (!ended.tryAcquire())
            QTest::qWait(20);
        settle();
        QTest::qWait(50);
        return card;
    }

    void check_every_format(Trouble trouble, const char* reason);

    fs::path folder;
    bool mounted = false;
    static inline int counter = 0;
};

struct Format {
    const char* name;
    const char* file;
    XmlJobKind kind;
    bool aaf;
};

const Format kFormats[] = {
    {"XML", "Day.xml", XmlJobKind::Xml, false},
    {"FCPXML", "Day.fcpxml", XmlJobKind::FcpXml, false},
    {"DaVinci", "Resolve.fcpxml", XmlJobKind::DaVinci, false},
    {"AAF", "Day.aaf", XmlJobKind::Xml, true},
};

void ExportFailures::check_every_format(Trouble trouble, const char* reason)
{
    if (!make(trouble))
        GTEST_SKIP() << "this process has no mount namespace of its own, so no file system to fill or lock";
    auto window = shown_window();
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        LogCapture log;
        LoadingDialog* card = nullptr;
        if (format.aaf) {
            export_jobs::AafJob job;
            job.file_name = QString::fromLatin1(format.file);
            job.folder = q(folder);
            card = run(window.get(), job.file_name, [job](ExportJobNotifier* n) { export_jobs::run_aaf_job(n, job); });
        } else {
            XmlJob job;
            job.kind = format.kind;
            job.file_path = q(folder / format.file);
            card = run(window.get(), QString::fromLatin1(format.file),
                       [job](ExportJobNotifier* n) { export_jobs::run_xml_job(n, job); });
        }
        const QString why = QString::fromLatin1(reason);
        EXPECT_EQ(card->title(), "Export failed. Please try again.");
        EXPECT_TRUE(card->failure_reason().contains(why)) << card->failure_reason().toStdString();
        // the failed look: no hourglass, no percentage
        EXPECT_EQ(card->findChild<QLabel*>("stateIcon")->accessibleName(), "Export failed");
        EXPECT_EQ(card->progress_label->text(), "");
        EXPECT_EQ(card->accessibleDescription(), card->failure_reason());
        // Detailed Information names the reason
        QTest::mouseClick(card->show_detail_button, Qt::LeftButton);
        EXPECT_TRUE(card->detail_text_area->isVisible());
        EXPECT_TRUE(card->detail_text_area->text().contains("Failure Reason"));
        EXPECT_TRUE(card->detail_text_area->text().contains(why));
        // and so does the program log
        EXPECT_FALSE(log.lines().filter("[error]").filter(why).isEmpty()) << log.lines().join("\n").toStdString();
        // nothing of the export is left: no file, no temporary, no staging or ".audio" folder
        EXPECT_EQ(left_in(folder), QStringList());
        EXPECT_EQ(fs::exists(folder), trouble != Trouble::FolderGone);
        if (trouble == Trouble::FullDisk && format.kind == XmlJobKind::DaVinci)
            EXPECT_TRUE(velmora_test::hasContent(
                velmora_test::grabAndSave(card, QStringLiteral("export_card_failed_full_disk"))));
        card->close();
        settle();
    }
}

TEST_F(ExportFailures, AFullDiskIsNamedOnTheCardAndNothingIsLeft)
{
    check_every_format(Trouble::FullDisk, "No space left on device");
}

TEST_F(ExportFailures, AReadOnlyFileSystemIsNamedOnTheCardAndNothingIsLeft)
{
    check_every_format(Trouble::ReadOnly, "Read-only file system");
}

TEST_F(ExportFailures, AFolderRemovedAfterItWasChosenIsNamedOnTheCard)
{
    check_every_format(Trouble::FolderGone, "No such file or directory");
}

}  // namespace
}  // namespace bridge_test
