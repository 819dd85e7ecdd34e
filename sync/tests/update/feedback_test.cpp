/*
 * Tests the feedback page against a loopback HTTPS stub, and its thumbnail and description editor
 * on their own. The fixture points the service address at the stub and replaces the picture
 * chooser, then tests fill in the page and click it. Its helpers return once the request has gone
 * out and the loading overlay has closed, so a test can then compare the bodies the stub stored,
 * the toast and the state of the form. The editor tests change text by typing, pasting, a second
 * cursor and the accessibility interface, and check the 500-character cap together with caret,
 * undo and redo.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "common/configuration_manager.h"
#include "common/language_manager.h"
#include "components/button.h"
#include "components/info_bar.h"
#include "components/loading.h"
#include "components/message_box.h"
#include "httpsStub.h"
#include "packageFixtures.h"
#include "settings/feedback.h"
#include "support/grabSupport.h"
#include "support/testSupport.h"
#include "update/service_addresses.h"

namespace update_test {
namespace {

QString toast_text()
{
    // No toast gives an empty string, which add_picture reads as nothing shown yet.
    Toast* toast = ToastManager::instance()->info_bar;
    return toast ? toast->content : QString();
}

// An HTML form body read as a server reads it: fields split on "&" and the first "=", "+" a
// space, then the percent escapes of the UTF-8 bytes.
QList<std::pair<QString, QString>> form_fields(const QByteArray& body)
{
    // The plus signs must be replaced before the escapes are decoded, or an escaped plus would
    // become a space: "a%2Bb+c" turns into "a%2Bb c" and then "a+b c".
    const auto decoded = [](QByteArray part) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
    };
    QList<std::pair<QString, QString>> fields;
    for (const QByteArray& field : body.split('&')) {
        const qsizetype equals = field.indexOf('=');
        // Cutting at the first "=" leaves later ones in the value, so "content=a=b" gives
        // "content" and "a=b".
        fields.append({decoded(field.left(equals)), decoded(field.mid(equals + 1))});
    }
    return fields;
}

QString field(const QByteArray& body, const QString& key)
{
    for (const auto& [name, value] : form_fields(body))
        if (name == key)
            return value;
    // An absent field must differ from an empty one, because file_urls is expected to be sent
    // empty when there are no pictures.
    return QStringLiteral("<missing>");
}

// A feedback page over a window, its service the loopback stub; pictures come from `chosen`.
class FeedbackPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The toasts are compared with their English texts.
        LanguageManager::instance().set_language(LanguageManager::Language::English, false);
        service_addresses::set_service_base_url_for_tests(stub.url());
        qputenv("VELMORA_CA_FILE", test_certificates().ca_file.toUtf8());
        // The lambda reads `chosen` when the chooser is called, so a test picks a file by setting
        // it before the click.
        DescriptionEditView::set_picture_chooser([this](QWidget*) { return chosen; });
        window.resize(900, 700);
        page = new Feedback;
        // The window owns the page from here on and deletes it with the fixture. Parented before
        // the window is shown, the page appears with it, which the isVisible checks need.
        page->setParent(&window);
        page->resize(900, 700);
        window.show();
    }
    void TearDown() override
    {
        // The chooser holds a pointer to this fixture and must not outlive it.
        DescriptionEditView::set_picture_chooser({});
        service_addresses::set_service_base_url_for_tests(QUrl());
        qunsetenv("VELMORA_CA_FILE");
    }

    QString picture(const QString& name, const QSize& size = {200, 100})
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The red square is centred: on 200 x 100 it covers x 60 to 139 and y 10 to 89. On 30 x 30
        // it starts at -25 and fills the whole picture.
        QPainter(&image).fillRect(QRect(size.width() / 2 - 40, size.height() / 2 - 40, 80, 80), Qt::red);
        const QString path = folder.filePath(name);
        image.save(path);
        return path;
    }

    // Adds one picture through the add button; true once the overlay is gone.
    bool add_picture(const QString& path)
    {
        chosen = path;
        const qsizetype before = stub.requests().size();
        QTest::mouseClick(page->_edit->_add_button, Qt::LeftButton);
        // An absent overlay alone proves nothing, as it may not have opened yet. A new request or
        // a toast is needed too; the toast covers a picture that is refused before anything is
        // sent.
        return QTest::qWaitFor([&] { return window.findChildren<components::LoadingDialog*>().isEmpty() &&
                                            (stub.requests().size() > before || !toast_text().isEmpty()); },
                               40000);
    }

    bool submit()
    {
        const qsizetype before = stub.requests().size();
        QTest::mouseClick(page->_submit_button, Qt::LeftButton);
        // Waits for a new request, so it suits only submissions that really go out. A test whose
        // form is rejected on the page clicks the button itself.
        return QTest::qWaitFor([&] { return stub.requests().size() > before &&
                                            window.findChildren<components::LoadingDialog*>().isEmpty(); },
                               40000);
    }

    HttpsStub stub;
    QTemporaryDir folder;
    QString chosen;
    QWidget window;
    Feedback* page = nullptr;
};

TEST_F(FeedbackPage, AnAddressThatIsNoAddressSendsNothing)
{
    page->_edit->edit()->setPlainText("text");
    // One case each for a one-letter ending, an ending with a digit, a space and a doubled "@".
    // The button stays enabled for all of them, so the address is judged on the click.
    for (const char* address : {"a@b.c", "a@b.c1", "a b@c.de", "a@@b.de"}) {
        SCOPED_TRACE(address);
        page->_email_edit->setText(address);
        ASSERT_TRUE(page->_submit_button->isEnabled());
        QTest::mouseClick(page->_submit_button, Qt::LeftButton);
        EXPECT_EQ(toast_text(), "email error");
    }
    // The pause lets a request sent late still reach the stub before its absence is checked.
    QTest::qWait(400);
    EXPECT_TRUE(stub.requests().isEmpty());
    // The description is still filled in here, so the empty address alone disables the button.
    page->_email_edit->setText("");
    EXPECT_FALSE(page->_submit_button->isEnabled());
}

TEST_F(FeedbackPage, PicturesUploadOneByOneAndTheFormCarriesThemInOrder)
{
    stub.set_reply({200, R"({"status": 200, "file_url": "https://files.example/1.png"})"});
    const QString first = picture("first.png");
    ASSERT_TRUE(add_picture(first));
    EXPECT_EQ(page->_edit->_images_label->text(), "1/9");
    EXPECT_EQ(stub.requests().last(), "/api/feedback/singleUpload/?device=6");
    const QByteArray upload = stub.bodies().last();
    EXPECT_TRUE(upload.contains("name=\"upload_file\"; filename=\"" + first.toUtf8() + "\""));
    // The file's bytes must appear in the body unchanged, not scaled or encoded again.
    EXPECT_TRUE(upload.contains(QByteArray::fromStdString(keelwork_test::readFile(first.toStdString()))));

    // The reply is changed before each upload, so every picture gets an address of its own and the
    // order can be checked.
    stub.set_reply({200, R"({"status": 200, "file_url": "https://files.example/2.png"})"});
    ASSERT_TRUE(add_picture(picture("second.png", {100, 300})));
    stub.set_reply({200, R"({"status": 200, "file_url": "https://files.example/3.png"})"});
    ASSERT_TRUE(add_picture(picture("third.png", {30, 30})));
    EXPECT_EQ(page->_edit->images(), QStringList({"https://files.example/1.png", "https://files.example/2.png",
                                                  "https://files.example/3.png"}));

    page->_email_edit->setText("a+b@x.co");
    page->_edit->edit()->setPlainText("crash & burn + é");
    page->_suggestions_radio_button->setChecked(true);
    EXPECT_TRUE(velmora_test::hasContent(velmora_test::grabAndSave(&window, "feedback_form")));
    stub.set_reply({200, R"({"status": 200})"});
    ASSERT_TRUE(submit());
    EXPECT_EQ(stub.requests().last(), "/api/feedback/submit/?device=6");
    // Spaces are restored while the escapes are still in place, so the plus typed in the address,
    // sent as an escape, survives until queryItemValue decodes it.
    const QUrlQuery form(QString::fromUtf8(stub.bodies().last()).replace('+', ' '));
    QStringList keys;
    for (const auto& [key, value] : form.queryItems())
        keys << key;
    // The list is compared whole, so a field that is added, dropped or moved fails here.
    EXPECT_EQ(keys, QStringList({"email", "subject", "content", "platform", "product", "file_urls", "product_version"}));
    EXPECT_EQ(form.queryItemValue("email", QUrl::FullyDecoded), "a+b@x.co");
    EXPECT_EQ(form.queryItemValue("subject"), "suggestions");
    EXPECT_EQ(form.queryItemValue("content", QUrl::FullyDecoded), "crash & burn + é");
    EXPECT_EQ(form.queryItemValue("platform"), "6");
    EXPECT_EQ(form.queryItemValue("file_urls", QUrl::FullyDecoded),
              "https://files.example/1.png,https://files.example/2.png,https://files.example/3.png");

    // Accepted: the form is empty again, and the thanks are shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->_edit->images().isEmpty(); }, 20000));
    EXPECT_EQ(page->_email_edit->text(), "");
    // The form was sent as a suggestion, so this shows that the choice of subject is reset too.
    EXPECT_TRUE(page->_issues_radio_button->isChecked());
    EXPECT_FALSE(page->_submit_button->isEnabled());
    auto* thanks = window.findChild<MessageBox*>();
    ASSERT_NE(thanks, nullptr);
}

TEST_F(FeedbackPage, TheFormArrivesExactlyAsTyped)
{
    // Escapes the user typed are text, not escapes: decoding them would send the reply to
    // aAb@x.com and break the pasted address.
    const QString email = QStringLiteral("a%41b@x.com");
    // Holds an escape, a lone percent sign, the separators "&" and "=", a plus and characters
    // beyond ASCII. A typed "%41" has to travel as "%2541" so that decoding it once gives "%41"
    // back.
    const QString description = QStringLiteral("see https://x.example/a%20b, 100% sure & a=b + é 😊");
    page->_email_edit->setText(email);
    page->_edit->edit()->setPlainText(description);
    stub.set_reply({200, R"({"status": 200})"});
    // Starts before the submission so that the line written for it is caught. The log is expected
    // to hold the text as typed, not its encoded form.
    AppLogCapture log;
    ASSERT_TRUE(submit());
    const QByteArray body = stub.bodies().last();
    EXPECT_EQ(field(body, "email"), email) << body.toStdString();
    EXPECT_EQ(field(body, "content"), description) << body.toStdString();
    EXPECT_EQ(field(body, "file_urls"), "");
    EXPECT_TRUE(log.lines().filter("post feedback data email=" + email + "&subject=issues&content=" + description)
                    .size() == 1)
        << log.lines().join('\n').toStdString();
}

TEST_F(FeedbackPage, ARefusedSubmissionKeepsTheForm)
{
    page->_email_edit->setText("a@b.cd");
    page->_edit->edit()->setPlainText("words");
    // A status that is no number is the service's refusal; an answer that is no answer of the
    // service's (no JSON object, no status at all) is logged as well.
    const struct {
        const char* answer;
        bool logged;
    } cases[] = {{R"({"status": "200"})", false}, {"not json", true}, {R"({"message": "ok"})", true}};
    // The form is filled once and sent three times, so the later rounds also need the earlier
    // refusals to have left it alone. All answers come with HTTP 200, so the body decides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        stub.set_reply({200, c.answer});
        AppLogCapture log;
        ASSERT_TRUE(submit());
        EXPECT_EQ(toast_text(), "Submission failed,Please try again later.");
        EXPECT_EQ(log.lines().filter("error feedback submit exception, ").size(), c.logged ? 1 : 0)
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(page->_email_edit->text(), "a@b.cd");
        EXPECT_EQ(page->_edit->text(), "words");
        EXPECT_EQ(window.findChild<MessageBox*>(), nullptr);
    }
}

TEST_F(FeedbackPage, PictureSizeLimitCountAndDeletion)
{
    QFile big(folder.filePath("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Exactly the limit is already too much, while one byte less, below, is accepted.
    big.write(QByteArray(DescriptionEditView::IMAGE_SIZE_LIMIT, 'x'));
    big.close();
    ASSERT_TRUE(add_picture(big.fileName()));
    EXPECT_EQ(toast_text(), "Image size limit: 5MB. Please re-upload.");
    EXPECT_TRUE(stub.requests().isEmpty());

    QFile just_under(folder.filePath("under.png"));
    ASSERT_TRUE(just_under.open(QIODevice::WriteOnly));
    just_under.write(QByteArray(DescriptionEditView::IMAGE_SIZE_LIMIT - 1, 'y'));  // undecodable, still sent
    just_under.close();
    stub.set_reply({200, R"({"status": 200, "file_url": "u"})"});
    // The label must run from "1/9" to "9/9". The first file can't be decoded and the others share
    // one path and one address, so neither a broken picture nor a duplicate may be dropped.
    for (int count = 1; count <= 9; ++count) {
        ASSERT_TRUE(add_picture(count == 1 ? just_under.fileName() : picture("p.png")));
        EXPECT_EQ(page->_edit->_images_label->text(), QStringLiteral("%1/9").arg(count));
    }
    // The body holds the whole file plus the form data around it, so it is larger than the file
    // alone.
    EXPECT_EQ(stub.bodies().first().size() > DescriptionEditView::IMAGE_SIZE_LIMIT - 1, true);
    EXPECT_FALSE(page->_edit->_add_button->isVisible());
    auto* thumbnail = page->_edit->findChild<UploadImage*>();
    ASSERT_NE(thumbnail, nullptr);
    QTest::mouseClick(thumbnail->_button, Qt::LeftButton);
    // All nine pictures have the same address, so a deletion that went by address alone would take
    // more than one away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->_edit->_images_label->text() == "8/9"; }, 20000));
    EXPECT_TRUE(page->_edit->_add_button->isVisible());
}

TEST(UploadImageThumbnail, TheMiddleSquareRoundedAndAnythingElseWithoutACrash)
{
    QTemporaryDir folder;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The red band, x 50 to 149, is exactly the middle square. Cropped to it, the thumbnail is red
    // up to its sides; squeezed whole into 60 pixels, x = 3 would come from about x = 10 of the
    // picture and be blue.
    QPainter(&image).fillRect(QRect(50, 0, 100, 100), Qt::red);
    image.save(folder.filePath("banded.png"));
    UploadImage thumbnail(folder.filePath("banded.png"), "https://files.example/x.png");
    EXPECT_EQ(thumbnail.url(), "https://files.example/x.png");
    const QImage shown = thumbnail._picture->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(60, 60));
    EXPECT_EQ(QColor(shown.pixel(30, 30)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(3, 30)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(57, 30)), QColor(Qt::red));
    // Opposite corners are transparent because of the rounding, though the picture itself has no
    // alpha.
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(shown.pixel(59, 59)), 0);

    keelwork_test::writeFile(folder.filePath("broken.png").toStdString(), "not a picture");
    UploadImage broken(folder.filePath("broken.png"), "u");
    // A file that can't be decoded still keeps its path.
    EXPECT_EQ(broken.image(), folder.filePath("broken.png"));
    // A picture too large to hold in memory: a small file that decodes to 20000 x 20000.
    QImage huge(20000, 20000, QImage::Format_Mono);
    // At one bit a pixel the 400 million pixels take about 50 MB here, and the uniform content
    // compresses to a small file.
    huge.fill(0);
    ASSERT_TRUE(huge.save(folder.filePath("huge.png")));
    // Makes sure the file would pass the size limit, so that limit can't be what keeps such a
    // picture from a thumbnail.
    ASSERT_LT(QFileInfo(folder.filePath("huge.png")).size(), DescriptionEditView::IMAGE_SIZE_LIMIT);
    UploadImage too_large(folder.filePath("huge.png"), "u");
    EXPECT_EQ(too_large.size(), QSize(60, 60));
}

TEST(DescriptionLimit, FiveHundredCharactersAsAPersonCountsThem)
{
    DescriptionEditView editor;
    QPlainTextEdit* edit = editor.edit();
    edit->setPlainText(QString(500, 'a'));
    edit->moveCursor(QTextCursor::End);
    // The field is full, so the key must change neither the text nor the caret.
    QTest::keyClicks(edit, "b");
    EXPECT_EQ(edit->toPlainText(), QString(500, 'a'));
    EXPECT_EQ(edit->textCursor().position(), 500);

    const QString head(245, 'h');
    const QString tail(245, 't');
    edit->setPlainText(head + tail);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(245);
    edit->setTextCursor(cursor);
    // The 490 characters present leave room for 10, so the paste keeps its first 10 and loses 20.
    // The text after the caret stays whole, and the caret ends at 245 + 10 = 255.
    edit->insertPlainText(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRST"));  // a paste of 30
    EXPECT_EQ(edit->toPlainText(), head + "0123456789" + tail);
    EXPECT_EQ(edit->textCursor().position(), 255);


    edit->setPlainText(QString(499, 'a'));
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(QStringLiteral("\U0001F60A"));  // one character, two UTF-16 units
    // The result is 501 UTF-16 units long but 500 characters, so a cap counting units would
    // wrongly refuse the emoji.
    EXPECT_EQ(edit->toPlainText(), QString(499, 'a') + QStringLiteral("\U0001F60A"));
}

// 520 characters, every tenth of two UTF-16 units.
QString long_text()
{
    // 52 of the characters take two units, which makes 572 units in all, so a cut counted in units
    // would land in the wrong place.
    QString text;
    for (int i = 0; i < 520; ++i)
        text += i % 10 == 9 ? QStringLiteral("\U0001F60A") : QString(QChar(u'a' + i % 10));
    return text;
}

QString first_code_points(const QString& text, int count)
{
    // Cutting by code points never splits a surrogate pair. A count beyond the end gives the whole
    // text.
    const QList<uint> all = text.toUcs4();
    return QString::fromUcs4(all.constData(), std::min<qsizetype>(count, all.size()));
}

TEST(DescriptionLimit, TextThatGrowsAwayFromTheCaretIsCutWhereItGrew)
{
    DescriptionEditView editor;
    QPlainTextEdit* edit = editor.edit();
    const QString inserted = long_text();
    const auto code_points = [&] { return edit->toPlainText().toUcs4().size(); };

    // Typed "abc", the caret back at the start, then an insert at an offset by another cursor,
    // as assistive software makes it: the insert loses its end, "abc" and the caret stay.
    const auto typed_abc = [&] {
        edit->setPlainText(QString());
        QTest::keyClicks(edit, "abc");
        edit->moveCursor(QTextCursor::Start);
    };
    // Offset 0 puts the insert before "abc", at the caret, and offset 3 puts it after, away from
    // the caret.
    for (int offset : {0, 3}) {
        SCOPED_TRACE(offset);
        typed_abc();
        QTextCursor other(edit->document());
        other.setPosition(offset);
        other.insertText(inserted);
        EXPECT_EQ(code_points(), DescriptionEditView::MAXIMUM_TEXT_LENGTH);
        // "abc" uses up 3 of the 500, so 497 characters of the insert remain.
        const QString kept = first_code_points(inserted, 497);
        EXPECT_EQ(edit->toPlainText(), offset == 0 ? kept + "abc" : "abc" + kept);
        // At offset 0 the insert happens at the caret itself and may carry it along, so the
        // position is checked only for the insert behind it.
        if (offset > 0)
            EXPECT_EQ(edit->textCursor().position(), 0);
    }

    // The same through the field's accessibility interface, the one AT-SPI calls.
    typed_abc();
    // Goes in through the interface instead of a cursor, so the cap can't depend on the edit
    // coming from the keyboard or from a paste.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->editableTextInterface(), nullptr);
    field->editableTextInterface()->insertText(3, inserted);
    EXPECT_EQ(edit->toPlainText(), "abc" + first_code_points(inserted, 497));

    // Text set whole keeps its first 500 characters, with nothing before the caret.
    edit->setPlainText(inserted);
    EXPECT_EQ(edit->toPlainText(), first_code_points(inserted, 500));
    edit->setPlainText(QString(600, 'x'));
    EXPECT_EQ(edit->toPlainText(), QString(500, 'x'));
    edit->setPlainText(QString());
    EXPECT_EQ(edit->toPlainText(), QString());

    // Text already too long when it last changed (set while the field's signals were blocked):
    // the next keystroke brings it back to 500, its own character and the end going first.
    edit->blockSignals(true);
    edit->setPlainText(QString(600, 'x'));
    edit->blockSignals(false);
    edit->moveCursor(QTextCursor::Start);
    QTest::keyClicks(edit, "y");
    // The key makes 601 characters, 101 too many: the "y" goes first and then 100 from the end,
    // leaving 500 of the old ones.
    EXPECT_EQ(edit->toPlainText(), QString(500, 'x'));
}

TEST(DescriptionLimit, OneUndoTakesAnEditAndItsCutAwayAndRedoBringsBothBack)
{
    DescriptionEditView editor;
    QPlainTextEdit* edit = editor.edit();
    // The field's text exactly: the plain text shows a no-break space as a space.
    const auto raw = [&] { return edit->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'); };

    // A paste the cap cut: Undo gives back the field as it was before the paste, Redo the
    // capped paste, and Undo works again after that.
    const struct {
        const char* name;
        bool over_selection;
        QString pasted;
    } pastes[] = {
        {"at the caret", false, long_text()},
        {"over a selection", true, long_text()},
        {"lines with no-break spaces", false, QStringLiteral("line\u00A0one\n").repeated(60)},
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.name);
        // Setting the text also clears the undo history, so each case starts with nothing but its
        // own typing to undo.
        edit->setPlainText(QString());
        QTest::keyClicks(edit, "abc");
        if (paste.over_selection)
            QTest::keySequence(edit, QKeySequence::SelectAll);
        // Over a selection the paste replaces "abc" and may use all 500 characters; otherwise 497
        // fit. The 60 lines of 9 characters are thus cut to 55 whole lines and "li".
        const QString capped = paste.over_selection ? first_code_points(paste.pasted, 500)
                                                    : "abc" + first_code_points(paste.pasted, 497);
        QGuiApplication::clipboard()->setText(paste.pasted);
        QTest::keySequence(edit, QKeySequence::Paste);
        ASSERT_EQ(raw(), capped);
        // One Undo has to go from the capped paste straight to "abc". If the cut were a step of
        // its own, this would bring back the uncapped text.
        QTest::keySequence(edit, QKeySequence::Undo);
        EXPECT_EQ(raw(), "abc");
        QTest::keySequence(edit, QKeySequence::Redo);
        EXPECT_EQ(raw(), capped);
        // Positions count UTF-16 units, so the caret is compared with size(): 549 in the first
        // case, from 500 characters of which 49 take two units.
        EXPECT_EQ(edit->textCursor().position(), capped.size());
        // Undoing again shows that the redo left a history that can still be walked back.
        QTest::keySequence(edit, QKeySequence::Undo);
        EXPECT_EQ(raw(), "abc");
    }

    // Typed past the cap: the keystrokes that did not fit leave nothing, and Undo and Redo
    // take away and bring back the typing as Qt groups it, as if they had never been pressed.
    edit->setPlainText(QString(498, 'a'));
    edit->moveCursor(QTextCursor::End);
    // At 498 characters "b" and "c" fit and "d" does not.
    QTest::keyClicks(edit, "bcd");
    ASSERT_EQ(raw(), QString(498, 'a') + "bc");
    QTest::keySequence(edit, QKeySequence::Undo);
    EXPECT_EQ(raw(), QString(498, 'a'));
    QTest::keySequence(edit, QKeySequence::Redo);
    EXPECT_EQ(raw(), QString(498, 'a') + "bc");
    // The field is full again after the Redo, so this key must be dropped without becoming part of
    // the history.
    QTest::keyClicks(edit, "e");
    EXPECT_EQ(raw(), QString(498, 'a') + "bc");
    // A dropped key that had been inserted and then undone would be left waiting here as a step to
    // redo.
    EXPECT_FALSE(edit->document()->isRedoAvailable());
    // Takes away "bc" in one step, so the dropped "e" added no step in between.
    QTest::keySequence(edit, QKeySequence::Undo);
    EXPECT_EQ(raw(), QString(498, 'a'));
}

}  // namespace
}  // namespace update_test
