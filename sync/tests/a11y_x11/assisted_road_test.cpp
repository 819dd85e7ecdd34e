// The program worked from outside as assistive software works it: a screen reader's script finds
// every control by its accessible name, presses it and types into it through AT-SPI, on a private
// session bus. The whole road (import, Smart Sync, both exports) ends in files read back by
// independent parsers.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "support/oddMedia.h"
#include "support/programHome.h"
#include "support/testSupport.h"

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

// One file of the shoot and the second of the day at which its timecode puts it.
struct ShotFile {
    QString name;
    double start_seconds;
};

// Seconds since midnight of a timecode label read at num/den frames per second (drop-frame
// labels skip two frame numbers a minute except every tenth minute).
double label_seconds(const QString& label, int num, int den, bool drop_frame)
{
    const QStringList parts = label.split(QRegularExpression("[:;]"));
    const int nominal = (num + den - 1) / den;
    const qint64 minutes = parts[0].toInt() * 60 + parts[1].toInt();
    qint64 frames = (minutes * 60 + parts[2].toInt()) * nominal + parts[3].toInt();
    if (drop_frame)
        frames -= 2 * (minutes - minutes / 10);
    return double(frames) * den / num;
}

// Three cameras at 25, 29.97 drop-frame and 23.976 fps and two Broadcast Wave recorders, all
// overlapping around 10:00:00, made once for the whole program.
const std::vector<ShotFile>& shoot(QString* folder_out = nullptr)
{
    static keelwork_test::TempDir folder;
    static const std::vector<ShotFile> files = [] {
        struct Camera {
            const char* name;
            const char* rate;
            int num, den;
            bool drop;
            const char* label;
        };
        const Camera cameras[] = {
            {"A001_25.mov", "25", 25, 1, false, "10:00:00:00"},
            {"B001_2997.mov", "30000/1001", 30000, 1001, true, "10:00:02;00"},
            // A 23.976 fps label counts frames that each last 1001/24000 s: this one starts near
            // 10:00:03 of the day.
            {"C001_2398.mov", "24000/1001", 24000, 1001, false, "09:59:27:01"},
        };
        std::vector<ShotFile> made;
        for (const Camera& camera : cameras) {
            const std::string picture = std::string("testsrc=size=160x90:duration=6:rate=") + camera.rate;
            EXPECT_TRUE(keelwork_test::ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i",
                                               "sine=r=48000:d=6", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
                                               "-timecode", camera.label, (folder / camera.name).string()}));
            made.push_back({camera.name, label_seconds(camera.label, camera.num, camera.den, camera.drop)});
        }
        const std::pair<const char*, double> recorders[] = {{"ZOOM_0001.wav", 36001.0}, {"ZOOM_0002.wav", 36004.5}};
        for (const auto& [name, second] : recorders) {
            keelwork_test::writeWave(folder / name, 48000, 2, 16, 48000 * 8,
                                     static_cast<std::uint64_t>(std::llround(second * 48000)));
            made.push_back({name, second});
        }
        return made;
    }();
    if (folder_out)
        *folder_out = QString::fromStdString(folder.path().string());
    return files;
}

QStringList names_of(const std::vector<ShotFile>& files)
{
    QStringList names;
    for (const ShotFile& file : files)
        names << file.name;
    names.sort();
    return names;
}

QStringList strings(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& entry : value.toArray())
        list << entry.toString();
    return list;
}

// A list as one readable line, for comparisons whose failures a person reads.
std::string text(const QStringList& list)
{
    return list.join(" | ").toStdString();
}

struct Outcome {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

Outcome run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int ms)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome result;
    if (!process.waitForFinished(ms)) {
        velmora_test::stop(process);
        result.err = "did not end in time: " + process.readAllStandardError();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Every test starts its own session bus with the accessibility bus, then the program on it.
class AssistedProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QProcess::execute(kPython, {"-c", "import pyatspi"}) != 0)
            GTEST_SKIP() << "/usr/bin/python3 cannot import pyatspi (Debian package python3-pyatspi)";
        session = std::make_unique<QProcess>();
        session->setProcessEnvironment(home.environment());
        session->start(VELMORA_DBUS_RUN_SESSION, {"--", "sh", VELMORA_A11Y_SESSION});
        ASSERT_TRUE(session->waitForStarted(10000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return session->canReadLine() || session->state() == QProcess::NotRunning; }, 60000))
            << "no session bus";
        const QString address = QString::fromUtf8(session->readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty()) << session->readAllStandardError().toStdString();
        env = home.environment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        program = home.start(VELMORA_PROGRAM, env);
        ASSERT_EQ(program->state(), QProcess::Running);
    }

    void TearDown() override
    {
        if (program)
            velmora_test::stop(*program);
        if (session) {
            session->closeWriteChannel();  // the session script ends its launcher, then the bus ends
            if (!session->waitForFinished(15000))
                velmora_test::stop(*session);
        }
    }

    // One step of the driver script and its JSON report; nothing after a failure, which the
    // caller asserts on, so that no later step waits in vain.
    std::optional<QJsonObject> drive(const QStringList& arguments)
    {
        const Outcome step = run(kPython, QStringList{VELMORA_A11Y_DRIVER} + arguments, env, 240000);
        if (step.code != 0) {
            QFile engine_log(home.app_data() + "/logs/sync_sdk.log");
            engine_log.open(QIODevice::ReadOnly);
            ADD_FAILURE() << arguments.join(' ').toStdString() << ": " << step.err.toStdString()
                          << "\nprogram: " << program->readAllStandardError().toStdString()
                          << "\nengine log: " << engine_log.readAll().right(4000).toStdString();
            return std::nullopt;
        }
        const QList<QByteArray> lines = step.out.trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }

    QStringList import_shoot()
    {
        QString folder;
        const std::vector<ShotFile>& files = shoot(&folder);
        QStringList paths;
        for (const ShotFile& file : files)
            paths << folder + "/" + file.name;
        const std::optional<QJsonObject> imported = drive(QStringList{"import"} + paths);
        return imported ? strings((*imported)["rows"]) : QStringList();
    }

    velmora_test::ProgramHome home;
    QProcessEnvironment env;
    std::unique_ptr<QProcess> session;
    std::unique_ptr<QProcess> program;
};

// The sequence's clip items of an XMEML file by an independent reader: name (the file's name
// without extension), start, and the sequence's frame rate as timebase and NTSC flag.
const char* const kReadSequence = R"(
import sys, xml.etree.ElementTree as tree
sequence = tree.parse(sys.argv[1]).getroot().find('.//sequence')
rate = sequence.find('rate')
print(rate.findtext('timebase'), rate.findtext('ntsc'))
for item in sequence.find('media').iter('clipitem'):
    print(item.findtext('name'), item.findtext('start'))
)";

// A compound file by olefile, and the UTF-16 names that its streams hold.
const char* const kReadAaf = R"(
import sys, olefile
if not olefile.isOleFile(sys.argv[1]):
    sys.exit('not a compound file')
with olefile.OleFileIO(sys.argv[1]) as aaf:
    data = b''.join(aaf.openstream(entry).read() for entry in aaf.listdir())
for name in sys.argv[2:]:
    print(name, name.encode('utf-16-le') in data)
)";

TEST_F(AssistedProgram, ImportSmartSyncAndBothExportsPutEveryClipWhereItsTimecodePutsIt)
{
    const std::vector<ShotFile>& files = shoot();
    const QStringList names = names_of(files);
    ASSERT_EQ(text(import_shoot()), text(names));

    const std::optional<QJsonObject> synced = drive(QStringList{"sync"} + names);
    ASSERT_TRUE(synced);
    EXPECT_EQ(text(strings((*synced)["clips"])), text(names));
    EXPECT_EQ(text(strings((*synced)["unnamed"])), text(QStringList()));

    const QString exports = home.path("exports");
    QDir().mkpath(exports);
    const std::optional<QJsonObject> xml_export = drive({"export", "XML", "road_xml", exports});
    ASSERT_TRUE(xml_export);
    EXPECT_EQ(text(strings((*xml_export)["unnamed"])), text(QStringList()));
    EXPECT_TRUE(strings((*xml_export)["texts"]).contains("road_xml.xml")) << text(strings((*xml_export)["texts"]));
    const std::optional<QJsonObject> aaf_export = drive({"export", "AAF", "road_aaf", exports});
    ASSERT_TRUE(aaf_export);
    EXPECT_EQ(text(strings((*aaf_export)["unnamed"])), text(QStringList()));

    const QString xml = exports + "/road_xml.xml";
    const QString aaf = exports + "/road_aaf.aaf";
    ASSERT_TRUE(QFileInfo::exists(xml)) << QDir(exports).entryList().join(' ').toStdString();
    ASSERT_TRUE(QFileInfo::exists(aaf)) << QDir(exports).entryList().join(' ').toStdString();

    const Outcome lint = run(VELMORA_XMLLINT, {"--noout", xml}, env, 60000);
    EXPECT_EQ(lint.code, 0) << lint.err.toStdString();

    QStringList stems;
    for (const QString& name : names)
        stems << QFileInfo(name).completeBaseName();
    const Outcome aaf_read = run(kPython, QStringList{"-c", kReadAaf, aaf} + stems, env, 60000);
    ASSERT_EQ(aaf_read.code, 0) << aaf_read.err.toStdString();
    for (const QString& stem : stems)
        EXPECT_TRUE(aaf_read.out.contains((stem + " True").toUtf8())) << stem.toStdString() << "\n" << aaf_read.out.toStdString();

    // Every clip item starts where its file's timecode lies after the earliest file's, counted in
    // the sequence's frames (a mixed-rate shoot lands between frames: within one frame).
    const Outcome sequence = run(kPython, {"-c", kReadSequence, xml}, env, 60000);
    ASSERT_EQ(sequence.code, 0) << sequence.err.toStdString();
    QStringList lines = QString::fromUtf8(sequence.out).trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    const QStringList rate = lines.takeFirst().split(' ');
    const double fps = rate[1] == "TRUE" ? rate[0].toDouble() * 1000 / 1001 : rate[0].toDouble();
    EXPECT_NEAR(fps, 24000.0 / 1001, 1e-9) << "the lowest rate of the shoot";
    double earliest = files.front().start_seconds;
    for (const ShotFile& file : files)
        earliest = std::min(earliest, file.start_seconds);
    std::map<QString, int> placed;
    for (const QString& line : lines) {
        const QStringList fields = line.split(' ');
        ASSERT_EQ(fields.size(), 2) << line.toStdString();
        const auto file = std::find_if(files.begin(), files.end(),
                                       [&](const ShotFile& f) { return QFileInfo(f.name).completeBaseName() == fields[0]; });
        ASSERT_NE(file, files.end()) << line.toStdString();
        const double expected = (file->start_seconds - earliest) * fps;
        EXPECT_LT(std::abs(fields[1].toDouble() - expected), 1.0)
            << line.toStdString() << " expected near frame " << expected;
        ++placed[fields[0]];
    }
    for (const QString& stem : stems)
        EXPECT_GE(placed[stem], 1) << stem.toStdString() << " has no clip item in the sequence";
}

TEST_F(AssistedProgram, TheTreeNamesEveryRowTileAndHeaderButton)
{
    const QStringList names = names_of(shoot());
    ASSERT_EQ(text(import_shoot()), text(names));

    const std::optional<QJsonObject> views = drive(QStringList{"views"} + names);
    ASSERT_TRUE(views);
    EXPECT_EQ(text(strings((*views)["rows"])), text(names));
    EXPECT_EQ(text(strings((*views)["tiles"])), text(names));
    const QStringList buttons = strings((*views)["buttons"]);
    for (const char* tooltip : {"Switch to List View", "Switch to Grid View", "Import Files"})
        EXPECT_TRUE(buttons.contains(tooltip)) << tooltip;
    EXPECT_EQ(text(strings((*views)["unnamed"])), text(QStringList()));
}

// The file menu by keyboard and screen reader: a row (and then a tile) clicked, the Menu key
// (Shift+F10 in the grid); the popup's Set Offset pressed through AT-SPI opens the dialog, whose
// 50 frames reach the item's accessible description.
TEST_F(AssistedProgram, TheMenuKeyOpensTheFileMenuWhoseSetOffsetMarksTheItem)
{
    QString folder;
    shoot(&folder);
    const std::optional<QJsonObject> imported =
        drive({"import", folder + "/A001_25.mov", folder + "/B001_2997.mov"});
    ASSERT_TRUE(imported);
    ASSERT_EQ(text(strings((*imported)["rows"])), "A001_25.mov | B001_2997.mov");

    const std::optional<QJsonObject> in_list = drive({"menu", "list", "Menu", "A001_25.mov"});
    ASSERT_TRUE(in_list);
    const QStringList rows = strings((*in_list)["popup"]);
    EXPECT_TRUE(rows.contains("Set Offset") && rows.contains("Show Info")) << text(rows);
    EXPECT_TRUE(rows.contains("Remove Files") && rows.contains("1 File(s) selected")) << text(rows);
    EXPECT_TRUE((*in_list)["description"].toString().contains("+50 Frames"))
        << (*in_list)["description"].toString().toStdString();

    const std::optional<QJsonObject> in_grid = drive({"menu", "grid", "shift+F10", "B001_2997.mov"});
    ASSERT_TRUE(in_grid);
    EXPECT_TRUE(strings((*in_grid)["popup"]).contains("Set Offset")) << text(strings((*in_grid)["popup"]));
    EXPECT_TRUE((*in_grid)["description"].toString().contains("+50 Frames"))
        << (*in_grid)["description"].toString().toStdString();
}

// Overlays hold the keyboard as modal dialogs do: from a focused row, Set Offset (the Menu key's
// popup), Sync Settings (Ctrl+S) and Export XML (Ctrl+Shift+X) each take the focus when they show
// (the driver waits for that), keep it through ten Tabs, and close on Escape, handing the focus
// back to the list with the same row current. The row is not the list's first, which a view
// makes current by itself when the focus comes back without a current row.
TEST_F(AssistedProgram, OverlaysHoldTheKeyboardAndEscapeGivesItBackToTheRow)
{
    const QStringList names = names_of(shoot());
    const QStringList rows = import_shoot();
    ASSERT_EQ(text(rows), text(names));
    ASSERT_TRUE(drive(QStringList{"sync"} + names));

    const QString driven = rows.at(2);
    const std::optional<QJsonObject> report = drive({"overlays", driven});
    ASSERT_TRUE(report);
    const QStringList row{QStringLiteral("list item '%1'").arg(driven)};
    ASSERT_EQ(text(strings((*report)["current"])), text(row)) << "the clicked row before any overlay";
    const QJsonArray overlays = (*report)["overlays"].toArray();
    ASSERT_EQ(overlays.size(), 3);
    for (const QJsonValue& value : overlays) {
        const QJsonObject overlay = value.toObject();
        SCOPED_TRACE(overlay["overlay"].toString().toStdString() + ", first " +
                     overlay["first"].toString().toStdString());
        const QJsonArray tabs = overlay["tabs"].toArray();
        EXPECT_EQ(tabs.size(), 10);
        for (const QJsonValue& tab : tabs)
            EXPECT_TRUE(tab.toObject()["inside"].toBool()) << tab.toObject()["control"].toString().toStdString();
        EXPECT_EQ(overlay["back"].toString(), (*report)["row"].toString());
        EXPECT_EQ(text(strings(overlay["current"])), text(row));
    }
}

// Three files the engine cannot read among two good ones: while the toast that counts them
// shows, a screen reader hears of an alert with its text.
TEST_F(AssistedProgram, RefusedFilesAreAnnouncedWhileTheToastShows)
{
    QString folder;
    shoot(&folder);
    const QString refused = home.path("refused");
    QDir().mkpath(refused);
    QStringList paths{folder + "/A001_25.mov", folder + "/ZOOM_0001.wav"};
    for (const char* name : {"broken_1.mov", "broken_2.mp4", "broken_3.wav"}) {
        QFile file(refused + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
        paths << file.fileName();
    }
    const std::optional<QJsonObject> alert = drive(QStringList{"alert", "3 files could not be read"} + paths);
    ASSERT_TRUE(alert);
    EXPECT_EQ((*alert)["name"].toString().toStdString(), "3 files could not be read");
    EXPECT_EQ((*alert)["role"].toString().toStdString(), "alert");
    EXPECT_TRUE((*alert)["showing"].toBool());
    EXPECT_EQ(text(strings((*alert)["rows"])), "A001_25.mov | ZOOM_0001.wav");
}

// The feedback description's cap met by an insert away from the caret, as a screen reader or
// dictation tool inserts: the program lives on, and the field holds 500 characters.
TEST_F(AssistedProgram, AnInsertPastTheDescriptionCapAtAnOffsetKeepsFiveHundredCharacters)
{
    const std::optional<QJsonObject> field = drive({"feedback", "520"});
    ASSERT_TRUE(field);
    EXPECT_EQ((*field)["length"].toInt(), 500) << QJsonDocument(*field).toJson().toStdString();
    EXPECT_EQ((*field)["start"].toString().toStdString(), "abc");
    EXPECT_TRUE((*field)["kept"].toBool()) << "the insert keeps its first 497 characters";
    EXPECT_EQ((*field)["caret"].toInt(), 0);
    EXPECT_EQ(program->state(), QProcess::Running);
}

}  // namespace
