/*
 * Checks the compiled English and Chinese catalogues from three sides: their content, their
 * embedding in the program and their use by its code. The content tests turn each .qm file back
 * into XML with lconvert and compare keys, counts and fixed texts. The embedding test loads the
 * same languages from the resources through QTranslator. The last test searches the program's
 * sources for literal keys and looks them up in the English catalogue, which the first test shows
 * to hold every Chinese key too.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QResource>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// A repeated source overwrites its entry in texts but still adds to messages, so the two can
// differ.
struct Catalogue {
    QSet<QString> contexts;
    QMap<QString, QString> texts;  // source -> translation
    int messages = 0;
};

// Reads a compiled catalogue back through Qt's own converter, independent of our generator.
Catalogue read_catalogue(const QString& language)
{
    Catalogue catalogue;
    // Deleted with its content on return, so everything needed has to be copied into the catalogue
    // before that.
    QTemporaryDir folder;
    const QString ts = folder.filePath("out.ts");
    const QString qm = QStringLiteral(VELMORA_I18N_OUTPUT "/language.%1.qm").arg(language);
    QProcess lconvert;
    lconvert.start(QStringLiteral(VELMORA_LCONVERT), {"-i", qm, "-o", ts});
    // Also false when the tool cannot be started or exceeds Qt's default wait. ADD_FAILURE is used
    // because ASSERT cannot return from a function with a result; the caller goes on with an empty
    // catalogue, and its own checks fail too.
    if (!lconvert.waitForFinished() || lconvert.exitCode() != 0) {
        ADD_FAILURE() << "lconvert failed on " << qm.toStdString();
        return catalogue;
    }
    QFile file(ts);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&file);
    QString source;
    // readNextStartElement() also returns false at a closing tag, so the second condition carries
    // the loop past the end of one message to the next. A reader error makes atEnd() true and ends
    // the loop.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (xml.name() == u"name") {
            catalogue.contexts.insert(xml.readElementText());
        } else if (xml.name() == u"message") {
            ++catalogue.messages;
        } else if (xml.name() == u"source") {
            // Held until the translation that follows it in the same message supplies the other
            // half of the pair.
            source = xml.readElementText();
        } else if (xml.name() == u"translation") {
            catalogue.texts.insert(source, xml.readElementText());
        }
    }
    return catalogue;
}

}  // namespace

TEST(Catalogues, HoldEveryKeyInContextSyncWithItsKeyAsSource)
{
    const Catalogue english = read_catalogue("en-US");
    const Catalogue chinese = read_catalogue("zh-CN");
    // The one message more in English is the key that the set difference below singles out.
    EXPECT_EQ(english.messages, 236);
    EXPECT_EQ(chinese.messages, 235);
    EXPECT_EQ(english.contexts, QSet<QString>{"sync"});
    EXPECT_EQ(chinese.contexts, QSet<QString>{"sync"});
    // The subtraction shows only keys missing from Chinese. The counts cover the other direction:
    // 236 less one leaves 235 shared keys, which already fill the Chinese catalogue when no source
    // repeats.
    QSet<QString> only_english(english.texts.keyBegin(), english.texts.keyEnd());
    only_english.subtract(QSet<QString>(chinese.texts.keyBegin(), chinese.texts.keyEnd()));
    EXPECT_EQ(only_english, QSet<QString>{"install_uninstall_text"});
    // Keeps display texts from being used as sources: "Select an export location" would fail on
    // its capital and its spaces.
    const QRegularExpression key_form(QStringLiteral("^[a-z0-9_]+$"));
    for (auto it = english.texts.cbegin(); it != english.texts.cend(); ++it) {
        EXPECT_TRUE(key_form.match(it.key()).hasMatch()) << it.key().toStdString();
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    }
}

// The comparison is exact to the character, spaces included: app_name ends in a space in English
// but not in Chinese.
TEST(Catalogues, QuotedTextsAreExact)
{
    struct Quote {
        const char* key;
        const char* english;
        const char* chinese;  // nullptr: only the English text is fixed
    };
    const Quote quotes[] = {
        {"app_name", "Velmora TC Sync ", "Velmora TC Sync"},
        {"navigation_bar_sync", "About Velmora TC Sync", nullptr},
        {"navigation_bar_file_help_sync", "Velmora TC Sync Help", nullptr},
        {"home_import_tips", "Drop your files here\uFF0Csupports video and audio file import", nullptr},
        {"version_tips", "Version\uFF1A", "版本\uFF1A"},
        {"xml_resolution_premiere_limit", "Premiere Pro sequence size cannot exceed 10240x8192.", nullptr},
        {"xml_resolution_invalid", "Width and height must be positive integers.", nullptr},
        {"setting_feedback_picture_limit_5mb", "Image size limit: 5MB. Please re-upload.",
         "图片大小限制为5MB。请重新上传。"},
        {"home_import_exception_group", "Group", nullptr},
        {"sync_rac_btn_rtimecode", "Read  Timecode", nullptr},
        {"setting_export_add_sync_info", "Add sync info suffix(synced, \u2026)", nullptr},
        {"setting_feedback_submit_success_popup", "Thank you for your feedback. We'll be in touch soon!", nullptr},
        {"setting_feedback_submit_failed_toast", "Submission failed,Please try again later.", nullptr},
        {"xml_xml_tips_more_content",
         "The export of synced/merged clips for Premiere Pro is experience,rtal Synced clips will "
         "beexported as sequences.", nullptr},
        {"setting_codec_metadata_tracks_12", "Import Tracks 1-2", nullptr},
        {"setting_personal_titel", "Personal & System", "个人与系统"},
        {"sync_ubit_confirm", "Confirm", "确认"},
        {"setting_language_auto", "Auto", "自动"},
        {"setting_about_lastest_version", "Currently the latest version.", "当前是最新版本。"},
        {"update_succeed", "Update succeed!", "更新成功！"},
        {"setting_privacy_auto_tip", "Provide more data to help with the product and service optimization.",
         "提供更多数据以帮助产品和服务的优化。"},
        {"setting_feedback_problem_description_text",
         "Please describe the issue you encountered:\\n1.Opened a feature or setting.\\n"
         "2.Problem during an action.\\n3.Any additional details.", nullptr},
    };
    const Catalogue english = read_catalogue("en-US");
    const Catalogue chinese = read_catalogue("zh-CN");
    for (const Quote& quote : quotes) {
        // A missing key yields an empty string, which fails against the quoted text, so presence
        // needs no check of its own.
        EXPECT_EQ(english.texts.value(quote.key), QString::fromUtf8(quote.english)) << quote.key;
        if (quote.chinese) {
            EXPECT_EQ(chinese.texts.value(quote.key), QString::fromUtf8(quote.chinese)) << quote.key;
        }
    }
    // Line breaks are stored as backslash and n, to be replaced where the text is shown.
    EXPECT_EQ(english.texts.value("setting_export_metadata_tips").count("\\n"), 5);
    EXPECT_TRUE(english.texts.value("feedback_tips")
                    .endsWith("first if you are not sure whether there is the feature."));
    EXPECT_TRUE(english.texts.value("feedback_tips").contains("/support/userguide/introduction"));
}

// An uncompressed resource can be read straight from the program's own data, without unpacking a
// copy.
TEST(Catalogues, AreEmbeddedUncompressedAndLoad)
{
    for (const QString path : {":/i18n/language.en-US.qm", ":/i18n/language.zh-CN.qm"}) {
        QResource resource(path);
        ASSERT_TRUE(resource.isValid()) << path.toStdString();
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        QTranslator translator;
        EXPECT_TRUE(translator.load(path));
    }
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(":/i18n/language.zh-CN.qm"));
    // Asks the translator itself, which is not installed in the application. The English-only key
    // therefore comes back empty instead of being answered by another catalogue.
    EXPECT_EQ(chinese.translate("sync", "setting_language"), QStringLiteral("语言"));
    EXPECT_TRUE(chinese.translate("sync", "install_uninstall_text").isEmpty());
}

// Every key that the program's code hands to translate() must be in a catalogue. A call with
// one literal argument is a key lookup; Qt's two-argument translate(context, text) is not.
TEST(Catalogues, EveryKeyGivenToTranslateExists)
{
    // English alone is enough, because the Chinese keys are a subset of it.
    const Catalogue english = read_catalogue("en-US");
    // The closing bracket must follow the literal directly: translate("key") and
    // translate(QStringLiteral("key")) both capture key, while translate("sync", "key") fails at
    // the comma. Keys passed in variables are not seen.
    const QRegularExpression call(
        QStringLiteral(R"re(\btranslate\(\s*(?:QStringLiteral\(\s*)?"([^"]*)"\s*\))re"));
    // Keys that no catalogue holds on purpose: the export forms show them as written, and the
    // progress card falls back to its English failure text.
    const QSet<QString> shown_as_written{"Select an export location", "select an export location",
                                         "Open in final cut pro x", "xml_export_failed"};
    // Collected over all files, so that one run reports every missing key with its file.
    QStringList missing;
    int calls = 0;
    QDirIterator files(QStringLiteral(VELMORA_SYNC_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Matches against the whole text and not line by line, so a call broken after its bracket
        // is found as well.
        for (const QRegularExpressionMatch& match : call.globalMatch(text)) {
            ++calls;
            if (!english.texts.contains(match.captured(1)) && !shown_as_written.contains(match.captured(1))) {
                missing << QStringLiteral("%1: %2").arg(file.fileName(), match.captured(1));
            }
        }
    }
    EXPECT_GT(calls, 0);  // the scan sees the program's own calls
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
}
