// The two export forms over a shown window, driven with Qt Test on the real engine: defaults
// from the imported media, the video-format list and the size fields, refusals, and exports
// read back by independent tools.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "aafReadBack.h"
#include "bridgeFixture.h"
#include "common/language_manager.h"
#include "components/combo_box.h"
#include "components/info_bar.h"
#include "export/export_aaf.h"
#include "export/export_jobs.h"
#include "export/export_xml.h"
#include "export/finder_tags.h"
#include "export/multi_selection_combo_box.h"
#include "export/loading.h"
#include "export/models.h"
#include "exportWindow.h"
#include "support/grabSupport.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using export_test::LogCapture;
using export_test::PlatformName;
using export_test::settle;
using export_test::shown_window;

QString q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

keelwork_test::TempDir& folder()
{
    static keelwork_test::TempDir dir;  // the media outlive every test
    return dir;
}

// 25 fps 1920x1080 with 48 kHz sound; 50 fps 3840x2160 with 44.1 kHz; 1280x720 turned 90 degrees;
// 30000/1001 with 48 kHz.
struct FormMedia {
    QString hd, uhd, rotated, ntsc;
};

const FormMedia& form_media()
{
    // The lambda runs once, at the first call, so ffmpeg makes the files a single time and later
    // tests share the paths. A failed ffmpeg run is reported in whichever test asks first.
    static const FormMedia made = [] {
        FormMedia m;
        // ffmpeg applies options to the file that follows them, so both inputs must come before
        // the codec options, and those before the output path. An empty audio string leaves out
        // the sound input and its codec together.
        const auto make = [](const std::string& name, const std::string& video, const std::string& audio,
                             const std::vector<std::string>& extra = {}) {
            std::vector<std::string> args = {"-f", "lavfi", "-i", video};
            if (!audio.empty())
                args.insert(args.end(), {"-f", "lavfi", "-i", audio});
            args.insert(args.end(), extra.begin(), extra.end());
            args.insert(args.end(), {"-c:v", "mpeg4", "-q:v", "31"});
            if (!audio.empty())
                args.insert(args.end(), {"-c:a", "pcm_s16le"});
            args.insert(args.end(), {"-timecode", "10:00:00:00", (folder() / name).string()});
            // The lambda returns a value, which rules out ASSERT_TRUE; after a failure the path is
            // still returned and later checks fail on it.
            EXPECT_TRUE(keelwork_test::ffmpeg(args));
            return q(folder() / name);
        };
        m.hd = make("hd.mov", "testsrc=s=1920x1080:r=25:d=0.4", "sine=r=48000:d=0.4");
        m.uhd = make("uhd.mov", "testsrc=s=3840x2160:r=50:d=0.2", "sine=r=44100:d=0.2");
        // The turn is a display matrix, which this ffmpeg writes only when it copies the stream.
        const QString upright = make("upright.mov", "testsrc=s=1280x720:r=25:d=0.4", "");
        EXPECT_TRUE(keelwork_test::ffmpeg({"-i", upright.toStdString(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                           (folder() / "rotated.mov").string()}));
        m.rotated = q(folder() / "rotated.mov");
        m.ntsc = make("ntsc.mov", "testsrc=s=640x360:r=30000/1001:d=0.4", "sine=r=48000:d=0.4");
        return m;
    }();
    return made;
}

// Fixture for tests that click through real forms. Imported media carry over from one test to the
// next, so a test that depends on them names its files with imported() first and never counts on
// an empty bridge.
class ExportForms : public BridgeTest {
protected:
    void SetUp() override
    {
        // Toasts are frameless windows, for which the offscreen platform warns that it keeps no
        // size hints; Qt reads this switch at its first warning, so it goes before any.
        qunsetenv("QT_FATAL_WARNINGS");
        BridgeTest::SetUp();
    }
    void TearDown() override
    {
        // Jobs have to finish first; settle() then lets the window handle what they posted, before
        // the base class takes its own things down.
        export_jobs::wait_for_all();
        settle();
        BridgeTest::TearDown();
    }
    // The process's bridge holds exactly these files, imported one at a time in this order.
    void imported(const QStringList& paths)
    {
        QStringList now;
        // Paths are compared in the order media_infos() gives them, so the same files in another
        // order count as different and are imported again.
        for (const auto& entry : sdk()->media_infos())
            now << entry.first;
        // Tests that want the same list in a row skip the removal and the slow import.
        if (now == paths)
            return;
        if (!now.isEmpty())
            sdk()->remove_files(now);
        for (const QString& path : paths)
            import_and_wait(*sdk(), {path});
    }
    // Labels in row order as the user sees them. Tests find a row with indexOf() on this list, so
    // a label must match the form's text exactly; otherwise the index is -1.
    static QStringList rows(CustomComboBox* box)
    {
        QStringList labels;
        for (int row = 0; row < box->model()->rowCount(); ++row)
            labels << box->model()->data(box->model()->index(row, 0), Qt::DisplayRole).toString();
        return labels;
    }
    static QString current(CustomComboBox* box)
    {
        return box->text();
    }
    // Goes through the keyboard, not setValue(), so the form reacts as to a user. Selecting first
    // makes "4000" replace 720 where it would otherwise be typed into it, and Return commits the
    // value.
    static void enter(QSpinBox* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

TEST_F(ExportForms, DefaultsFollowTheImportedMedia)
{
    imported({form_media().hd, form_media().uhd, form_media().rotated});
    auto window = shown_window();
    auto* dialog = new ExportXmlDialog(window.get());
    dialog->show();
    // The files run at 25, 50 and 25 fps, and the 50 of the second does not win; its 44.1 kHz,
    // however, is chosen over the 48 kHz of the first.
    EXPECT_EQ(current(dialog->project_frame_rate_combox), "25 FPS");
    EXPECT_EQ(current(dialog->audio_format_combox), "44.1 kHz");
    const QStringList formats = rows(dialog->video_format_combox);
    // One Auto row, one Source row for each of the three sizes, 22 presets and Custom make 27. It
    // is an ASSERT because rows are indexed right below.
    ASSERT_EQ(formats.size(), 1 + 3 + 22 + 1) << formats.join(", ").toStdString();
    // The turned file counts with its displayed size, 720x1280 and not 1280x720, and Auto takes
    // that size although the file was imported last.
    EXPECT_EQ(formats.mid(0, 4), QStringList({"Auto (720x1280)", "Source (1920x1080)", "Source (3840x2160)",
                                              "Source (720x1280)"}));
    EXPECT_EQ(formats[4], "PAL (720x576)");
    EXPECT_EQ(formats.last(), "Custom");
    // The size fields follow the selected row, here Auto.
    EXPECT_EQ(dialog->video_width_input->value(), 720);
    EXPECT_EQ(dialog->video_height_input->value(), 1280);
    EXPECT_EQ(current(dialog->xml_format_combox), "Premiere Pro CC");
    EXPECT_EQ(dialog->file_name_input->text(), "Velmora XML 1");
    EXPECT_EQ(dialog->select_folder_button->text(), "Select an export location");
    EXPECT_FALSE(dialog->open_in_final_cut_pro_x->isVisible());
    const QImage shot = velmora_test::grabAndSave(dialog, "export_xml_form");
    EXPECT_TRUE(velmora_test::hasContent(shot));

    // A typed width selects Custom; a language switch keeps Custom with its size, and a preset
    // that shares its size with another keeps its own row.
    enter(dialog->video_width_input, "4000");
    EXPECT_EQ(current(dialog->video_format_combox), "Custom");
    EXPECT_EQ(dialog->video_width_input->value(), 4000);
    // Switching there and back rebuilds the labels twice and ends in English, so the texts can be
    // compared again.
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    EXPECT_EQ(current(dialog->video_format_combox), "Custom");
    EXPECT_EQ(dialog->video_width_input->value(), 4000);
    EXPECT_EQ(dialog->video_height_input->value(), 1280);
    // Row 1, "Source (1920x1080)", has the same size. Restoring the selection by size after a
    // language switch could land there, so the row itself has to be remembered.
    dialog->video_format_combox->set_current_index(formats.indexOf("1080i (1920x1080)"));
    EXPECT_EQ(dialog->video_width_input->value(), 1920);
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    EXPECT_EQ(current(dialog->video_format_combox), "1080i (1920x1080)");
    dialog->close();

    auto* aaf = new ExportAAFDialog(window.get());
    aaf->show();
    EXPECT_EQ(current(aaf->frame_rates_combo_box), "25 FPS");
    EXPECT_EQ(current(aaf->aaf_type_combo_box), "AAF for Avid MC (AMA Link)");
    EXPECT_EQ(aaf->file_name_input->text(), "Velmora AAF 1");
    // The pointer is null, not a hidden box, when the form has no Finder tags; code that uses it
    // must check first.
    EXPECT_EQ(aaf->tag_combo_box, nullptr);
    const QImage aaf_shot = velmora_test::grabAndSave(aaf, "export_aaf_form");
    EXPECT_TRUE(velmora_test::hasContent(aaf_shot));
    aaf->close();

    // Replaces the three files while the window stays open. The forms are built afterwards because
    // they take their defaults when constructed; they need not be shown for that.
    imported({form_media().ntsc});
    dialog = new ExportXmlDialog(window.get());
    aaf = new ExportAAFDialog(window.get());
    // 30000/1001 is about 29.97003 and has to match the 29.97 entry, not 30.
    EXPECT_EQ(current(dialog->project_frame_rate_combox), "29.97 FPS");
    EXPECT_EQ(current(aaf->frame_rates_combo_box), "29.97 FPS");
    dialog->close();
    aaf->close();
}

TEST_F(ExportForms, FinalCutProCheckBoxOnlyOnMacForFinalCutProX)
{
    auto window = shown_window();
    for (const char* system : {"Darwin", "Linux"}) {
        // Must be set before the form is built, since the constructor decides whether there is a
        // tag box.
        PlatformName platform(system);
        auto* dialog = new ExportXmlDialog(window.get());
        // isVisible() is false for any child of a hidden form, so without this the visibility
        // checks below would mean nothing.
        dialog->show();
        const bool mac = QString(system) == "Darwin";
        EXPECT_EQ(dialog->tag_combo_box != nullptr, mac);
        // The order matters. The box is ticked at 10.3 and must still be ticked at 10.4; then come
        // two formats that hide it, and at 10.2 it must return unticked.
        const struct {
            const char* format;
            bool shown;
        } cases[] = {{"Final Cut Pro X10.3.x(Vrtdion 1.6)", true}, {"Final Cut Pro X10.4.x(Vrtdion 1.7)", true},
                     {"DaVinci", false}, {"Final Cut Pro 7", false}, {"Final Cut Pro X10.2.x(Vrtdion 1.5)", true}};
        // Limits the tick to the first format that shows the box; ticking again later would hide
        // whether the form kept or cleared it.
        bool checked_once = false;
        for (const auto& c : cases) {
            dialog->xml_format_combox->set_current_index(rows(dialog->xml_format_combox).indexOf(c.format));
            EXPECT_EQ(dialog->open_in_final_cut_pro_x->isVisible(), c.shown && mac) << c.format << system;
            if (mac && c.shown && !checked_once) {
                dialog->open_in_final_cut_pro_x->setChecked(true);
                checked_once = true;
            } else if (mac && c.shown && QString(c.format).contains("10.4")) {
                EXPECT_TRUE(dialog->open_in_final_cut_pro_x->isChecked());  // kept from 10.3
            } else if (mac && c.shown) {
                EXPECT_FALSE(dialog->open_in_final_cut_pro_x->isChecked());  // cleared by Final Cut Pro 7
            }
        }
        if (mac) {
            const QImage shot = velmora_test::grabAndSave(dialog, "export_xml_form_mac");
            EXPECT_TRUE(velmora_test::hasContent(shot));
        }
        dialog->close();
        // Lets the closed form finish before the next round changes the platform name.
        settle();
    }
}

// Runs act on the export's card from inside the card's own modal loop.
void when_card_shows(QWidget* window, std::function<void(LoadingDialog*)> act)
{
    // Call this before the click that starts the export: that click does not return until the card
    // is closed, so only a timer already running can reach the card, from within the nested event
    // loop.
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, window, act] {
        for (auto* card : window->findChildren<LoadingDialog*>()) {
            if (card->isVisible() && !card->property("acted").toBool()) {
                // Marks the card as handled. Several exports run over one window, and a finished
                // card may still be among its children when the next poll starts looking.
                card->setProperty("acted", true);
                // Stopped before act runs, because act waits while processing events and the timer
                // would otherwise fire again in the middle of it.
                poll->stop();
                poll->deleteLater();
                act(card);
                return;
            }
        }
    });
    poll->start();
}

TEST_F(ExportForms, RefusalsComeInOrderEachWithItsToastAndNoJob)
{
    imported({form_media().hd});
    auto window = shown_window();
    LogCapture log;
    auto* dialog = new ExportXmlDialog(window.get());
    dialog->show();
    // Gives an empty string while no toast exists, so a missing toast shows up as a failed
    // comparison and not as a null access.
    const auto toast = [&] { return dialog->_toast_manager->info_bar ? dialog->_toast_manager->info_bar->content : QString(); };

    dialog->file_name_input->clear();
    // Name and directory are both missing here, yet only the name is reported, which shows that it
    // is checked first.
    dialog->_directory = QString();
    QTest::mouseClick(dialog->export_button, Qt::LeftButton);
    EXPECT_EQ(toast(), "file name can not be empty");
    EXPECT_EQ(log.matching("[info] file name cant be empty").size(), 1);

    // Three spaces pass the check for an empty name, so the next refusal, the directory, comes up.
    dialog->file_name_input->setText("   ");
    QTest::mouseClick(dialog->export_button, Qt::LeftButton);
    EXPECT_EQ(toast(), "please choose directory");
    EXPECT_EQ(log.matching("[error] wrong directory ").size(), 1);

    keelwork_test::TempDir dir;
    dialog->_directory = q(dir.path());
    // 10241 is one above the width limit and 1080 is well below the height limit, so the width
    // alone causes the refusal. The field accepts the number; the limit is applied at the click,
    // for the selected Premiere format.
    dialog->video_width_input->setValue(10241);
    dialog->video_height_input->setValue(1080);
    QTest::mouseClick(dialog->export_button, Qt::LeftButton);
    EXPECT_EQ(toast(), "Premiere Pro sequence size cannot exceed 10240x8192.");
    EXPECT_EQ(log.matching("[warning] xml export resolution rejected, target Premiere Pro CC, width 10241, "
                           "height 1080, reason premiere_limit")
                  .size(),
              1);
    // No card was created and nothing was written, so each refusal came before any job started.
    EXPECT_TRUE(window->findChildren<LoadingDialog*>().isEmpty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
    dialog->close();

    auto* aaf = new ExportAAFDialog(window.get());
    aaf->show();
    const auto aaf_toast = [&] { return aaf->_info_bar_manager->info_bar ? aaf->_info_bar_manager->info_bar->content : QString(); };
    aaf->file_name_input->clear();
    QTest::mouseClick(aaf->export_btn, Qt::LeftButton);
    EXPECT_EQ(aaf_toast(), "file name can not be empty");
    aaf->file_name_input->setText("take");
    QTest::mouseClick(aaf->export_btn, Qt::LeftButton);
    EXPECT_EQ(aaf_toast(), "please choose directory");
    // A path that is set but does not exist gets its own message, different from the one for no
    // directory chosen.
    aaf->_directory = q(dir.path() / "gone");
    QTest::mouseClick(aaf->export_btn, Qt::LeftButton);
    EXPECT_EQ(aaf_toast(), "directory not exists!");
    EXPECT_TRUE(window->findChildren<LoadingDialog*>().isEmpty());
    aaf->close();
}

TEST_F(ExportForms, ExportsThroughTheFormsAreReadBack)
{
    imported({media().mov, media().wav});
    // The exports need a finished sync, so the test stops at the next line if the state is
    // anything else.
    sdk()->sync(common::SyncType::TimeCode);
    ASSERT_EQ(sdk()->state(), common::SyncState::Synced);
    auto window = shown_window();
    keelwork_test::TempDir dir;
    // Spaces, brackets, a quote, a plus, a non-ASCII letter, # and % all have to survive as plain
    // path characters. If the path were percent-decoded somewhere, "%41" would turn into "A" and
    // the file would land elsewhere.
    const fs::path out = dir.path() / "Out (1) it's +\xC3\xBC #2 %41";
    fs::create_directories(out);

    const auto export_xml = [&](const QString& format) {
        auto* dialog = new ExportXmlDialog(window.get());
        dialog->show();
        dialog->_directory = q(out);
        dialog->xml_format_combox->set_current_index(rows(dialog->xml_format_combox).indexOf(format));
        QString shown_name;
        // Capturing the local by reference is sound because the export click below returns only
        // after this has run and the card is gone.
        when_card_shows(window.get(), [&shown_name](LoadingDialog* card) {
            // Waits up to 30 seconds for the export to finish. The name is read before OK is
            // clicked, since the click closes the card.
            QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 30000);
            shown_name = card->file_name_label->text();
            QTest::mouseClick(card->ok_button, Qt::LeftButton);
        });
        // Turns null when the form is deleted. settle() lets a pending deletion happen, so the
        // form must not be touched after it.
        QPointer<ExportXmlDialog> guard(dialog);
        QTest::mouseClick(dialog->export_button, Qt::LeftButton);
        settle();
        EXPECT_TRUE(guard.isNull());  // OK on the card closed the form too
        return shown_name;
    };
    EXPECT_EQ(export_xml("Premiere Pro CC"), "Velmora XML 1.xml");
    // The first export already took the name, so the second gets "(1)". The count goes by file
    // name with extension: the first .fcpxml below starts without a number again, and DaVinci,
    // which writes .fcpxml as well, then gets "(1)".
    EXPECT_EQ(export_xml("Premiere Pro CC"), "Velmora XML 1(1).xml");
    EXPECT_EQ(keelwork_test::runCommand({"xmllint", "--noout", (out / "Velmora XML 1(1).xml").string()}).exitCode, 0);
    EXPECT_EQ(export_xml("Final Cut Pro X10.3.x(Vrtdion 1.6)"), "Velmora XML 1.fcpxml");
    EXPECT_EQ(export_xml("DaVinci"), "Velmora XML 1(1).fcpxml");
    const auto version = keelwork_test::runCommand(
        {"xmllint", "--xpath", "string(/fcpxml/@version)", (out / "Velmora XML 1.fcpxml").string()});
    // The format label ends in 1.6 and the file must carry the same version; the newline comes
    // from xmllint.
    EXPECT_EQ(version.output, "1.6\n");

    // On macOS the chosen Finder tags reach the file, in the order they were picked.
    PlatformName mac("Darwin");
    auto* aaf = new ExportAAFDialog(window.get());
    aaf->show();
    ASSERT_NE(aaf->tag_combo_box, nullptr);
    auto* tags = aaf->tag_combo_box->selection_model();
    const auto& model = *tags->model();
    // One pass for each name, so Blue is picked before Red whatever order the model lists them in.
    // A single loop would pick in row order and could not tell pick order from list order.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString name = model.data(model.index(row, 0), Qt::DisplayRole).toString();
        if (name == "Blue")
            tags->select(model.index(row, 0), QItemSelectionModel::Select);
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.data(model.index(row, 0), Qt::DisplayRole).toString() == "Red")
            tags->select(model.index(row, 0), QItemSelectionModel::Select);
    }
    aaf->_directory = q(out);
    aaf->file_name_input->setText("Day 2");
    aaf->aaf_type_combo_box->set_current_index(1);
    when_card_shows(window.get(), [](LoadingDialog* card) {
        QTRY_COMPARE_WITH_TIMEOUT(card->progress_bar->value(), 100, 30000);
        QTest::mouseClick(card->ok_button, Qt::LeftButton);
    });
    QTest::mouseClick(aaf->export_btn, Qt::LeftButton);
    // Lets the closing card and form finish before the file is read.
    settle();
    const auto read = aaf_test::readAaf(out / "Day 2.aaf");
    // Looks for the mob named after the typed file name, and prints the raw reading if it is
    // absent.
    EXPECT_NE(aaf_test::mobNamed(read, "Day 2 SyncMap"), nullptr) << read.raw;
    // The tags come back in pick order, each with its own number, from the file the form wrote.
    EXPECT_EQ(finder_tags::read_tags(q(out / "Day 2.aaf")), QStringList({"Blue\n4", "Red\n6"}));
}

}  // namespace
}  // namespace bridge_test
