// Style sheets find the controls by exact class name and by the `style` property.
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include "components/components.h"
#include "pointer.h"
#include "support/grabSupport.h"
#include "support/messageCapture.h"
#include "utils.h"

namespace {

// Checks that style sheets take hold on the controls, from the names they match down to painted
// pixels. The first tests compare meta-object class names and the dynamic `style` property, which
// type and property selectors look at. The next ones apply small sheets with marker colours and
// search a grab for them through shows() and a colour test such as this one. The last ones read
// style.qss, look for its selectors as text, then apply it to a window and sample single pixels.
bool reddish(QRgb pixel)
{
    // Leaves room for smoothed text edges: (255, 0, 0) passes, and white fails because its green
    // and blue are not below 60.
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool greenish(QRgb pixel)
{
    return qGreen(pixel) > 200 && qRed(pixel) < 60 && qBlue(pixel) < 60;
}

// Whether any pixel of the widget's grab is of that kind: text covers only part of a label.
bool shows(QWidget* widget, const QString& name, bool (*kind)(QRgb))
{
    const QImage image = velmora_test::grabAndSave(widget, name);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (kind(image.pixel(x, y))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

TEST(StyleConventions, EveryControlReportsItsExactClassName)
{
    // Filled step by step because a unique_ptr cannot be copied out of an initializer list. The
    // vector owns the controls, and QObject's virtual destructor deletes each as its real type.
    const std::vector<std::pair<std::unique_ptr<QObject>, const char*>> controls = [] {
        std::vector<std::pair<std::unique_ptr<QObject>, const char*>> list;
        const QIcon icon;
        const QSize size(16, 16);
        list.emplace_back(std::make_unique<Button>(), "Button");
        list.emplace_back(std::make_unique<ToggleButton>(), "ToggleButton");
        list.emplace_back(std::make_unique<IconButton>(QString(), icon, size, Qt::ToolButtonIconOnly), "IconButton");
        list.emplace_back(std::make_unique<HoveredIconButton>(QString(), icon, size, Qt::ToolButtonIconOnly),
                          "HoveredIconButton");
        list.emplace_back(std::make_unique<HoveredIconButton2>(QString(), icon, size, Qt::ToolButtonIconOnly),
                          "HoveredIconButton2");
        list.emplace_back(
            std::make_unique<CheckableIconButton>(QString(), icon, icon, size, Qt::ToolButtonIconOnly),
            "CheckableIconButton");
        list.emplace_back(std::make_unique<Label>(), "Label");
        list.emplace_back(std::make_unique<ClickableLabel>(), "ClickableLabel");
        list.emplace_back(std::make_unique<HorizontalLine>(), "HorizontalLine");
        list.emplace_back(std::make_unique<VerticalLine>(), "VerticalLine");
        list.emplace_back(std::make_unique<GroupFrame>(), "GroupFrame");
        list.emplace_back(std::make_unique<Dot>(Qt::red), "Dot");
        list.emplace_back(std::make_unique<ComboBox>(), "ComboBox");
        list.emplace_back(std::make_unique<CustomComboBox>(), "CustomComboBox");
        list.emplace_back(std::make_unique<MetadataComboBox>(MetadataComboBox::Items{{0, "A"}}), "MetadataComboBox");
        list.emplace_back(std::make_unique<Slider>(), "Slider");
        list.emplace_back(std::make_unique<FlowLayout>(), "FlowLayout");
        return list;
    }();
    for (const auto& [control, name] : controls) {
        // A class without Q_OBJECT would report its base's name here, and a type selector for it
        // would then find nothing.
        EXPECT_STREQ(control->metaObject()->className(), name);
    }
    auto box = std::make_unique<CustomComboBox>();
    const auto* delegate = box->findChild<ComboStyledItemDelegate*>();
    ASSERT_NE(delegate, nullptr);
    EXPECT_STREQ(delegate->metaObject()->className(), "ComboStyledItemDelegate");
    // The drop-down parts, reached through the object tree only.
    EXPECT_STREQ(box->findChild<QWidget*>(QStringLiteral("ComboPopup"))->metaObject()->className(), "ComboPopup");
    // Object name and class name differ here: a sheet has to say #ComboBoxList or ComboView.
    EXPECT_STREQ(box->findChild<QWidget*>(QStringLiteral("ComboBoxList"))->metaObject()->className(), "ComboView");
}

TEST(StyleConventions, StylePropertyExistsOnlyWhenGiven)
{
    // Reading a dynamic property that was never set gives an invalid QVariant.
    EXPECT_FALSE(Button(QStringLiteral("x")).property("style").isValid());
    EXPECT_FALSE(ToggleButton().property("style").isValid());
    EXPECT_FALSE(Label().property("style").isValid());
    EXPECT_FALSE(ComboBox().property("style").isValid());
    // Passing a style sets the property even when it is a null string, unlike leaving the argument
    // out.
    EXPECT_EQ(Label(QString(), QString()).property("style"), QVariant(QString()));
    EXPECT_EQ(Label(QString(), QStringLiteral("export")).property("style"), QVariant(QStringLiteral("export")));
    EXPECT_EQ(Button(QStringLiteral("Smart sync"), QStringLiteral("smartSync")).property("style").toString(),
              QStringLiteral("smartSync"));
    EXPECT_EQ(ToggleButton(QStringLiteral("M"), QStringLiteral("track")).property("style").toString(),
              QStringLiteral("track"));
    EXPECT_EQ(ComboBox(QStringLiteral("primary")).property("style").toString(), QStringLiteral("primary"));
}

TEST(StyleConventions, TypeAndPropertySelectorsReachOnlyTheirClass)
{
    QWidget parent;
    // Red and green mark the two selectors under test. The QLabel rule reaches both labels through
    // inheritance and gives them a white ground and large bold letters, thick enough to hold
    // pixels of the full text colour.
    parent.setStyleSheet(QStringLiteral(
        "HorizontalLine{color:rgb(255,0,0)} Label[style=\"field\"]{color:rgb(0,255,0)}"
        " QLabel{background:white; font-size:40px; font-weight:bold}"));
    auto* layout = new QVBoxLayout(&parent);
    auto* line = new HorizontalLine;
    // Same shape as `line`, but its class is QFrame, so the HorizontalLine selector must pass it
    // by.
    auto* plain_line = new QFrame;
    plain_line->setFrameShape(QFrame::HLine);
    const QString block(QStringLiteral("WWWWWW"));
    auto* field = new Label(block, QStringLiteral("field"));
    auto* bare = new Label(block);
    for (QWidget* widget : {static_cast<QWidget*>(line), static_cast<QWidget*>(plain_line),
                            static_cast<QWidget*>(field), static_cast<QWidget*>(bare)}) {
        // The layout hands each widget to `parent`, which puts it under the parent's sheet and
        // makes the parent its owner.
        layout->addWidget(widget);
    }
    parent.resize(200, 160);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    EXPECT_TRUE(shows(line, QStringLiteral("style_line"), reddish));
    EXPECT_FALSE(shows(plain_line, QStringLiteral("style_plain_line"), reddish));
    EXPECT_TRUE(shows(field, QStringLiteral("style_field_label"), greenish));
    EXPECT_FALSE(shows(bare, QStringLiteral("style_bare_label"), greenish));
}

TEST(StyleConventions, ChangedStyleOnAShownWidgetRepaintsAfterPolish)
{
    QWidget parent;
    parent.setStyleSheet(QStringLiteral(
        "QLabel{background:white} QLabel[style=\"error\"]{background:rgb(255,0,0)}"));
    auto* layout = new QVBoxLayout(&parent);
    auto* label = new QLabel(QStringLiteral(" "));
    // Gives the blank label an area on which its background can show.
    label->setMinimumSize(60, 20);
    layout->addWidget(label);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    EXPECT_FALSE(shows(label, QStringLiteral("style_label_plain"), reddish));
    // Changing the property alone does not make Qt match the selectors again; polishing the widget
    // does.
    label->setProperty("style", QStringLiteral("error"));
    label->style()->polish(label);
    EXPECT_TRUE(shows(label, QStringLiteral("style_label_error"), reddish));
    // The value no longer equals "error", so only the plain QLabel rule is left and the red must
    // go.
    label->setProperty("style", QString());
    label->style()->polish(label);
    EXPECT_FALSE(shows(label, QStringLiteral("style_label_back"), reddish));
}

TEST(GlobalStyleSheet, ServesEveryKindThatNoViewStylesItself)
{
    const QString sheet = utils::read_style_sheet(QStringLiteral("style.qss"));
    // Stops here, since without the sheet's text each check below would fail for the same reason.
    ASSERT_FALSE(sheet.isEmpty()) << "style.qss is not beside the program";
    for (const char* value : {"primary", "secondary", "help", "track", "eye", "smartSync", "textOnly", "zoom",
                              "zoomValue", "dialogTitle", "export"}) {
        // A plain text search: the sheet must spell the selector just so, with double quotes and
        // no spaces, as in [style="primary"].
        EXPECT_TRUE(sheet.contains(QStringLiteral("[style=\"%1\"]").arg(QLatin1String(value)))) << value;
    }
    for (const char* selector : {"DialogFrame", "CustomComboBox", "HorizontalLine", "Slider::handle"}) {
        EXPECT_TRUE(sheet.contains(QLatin1String(selector))) << selector;
    }
}

TEST(GlobalStyleSheet, ParsesCleanlyAndGivesAPrimaryButtonItsFace)
{
    // Has to exist before the sheet is set, because Qt reports a sheet it cannot parse through a
    // logged warning.
    velmora_test::MessageCapture messages;
    QWidget window;
    window.setStyleSheet(utils::read_style_sheet(QStringLiteral("style.qss")));
    auto* layout = new QVBoxLayout(&window);
    // It has no text, so the pixel at its centre is the button's face and not part of a letter.
    auto* primary = new Button(QString(), QStringLiteral("primary"));
    auto* plain = new Button;
    auto* title = new Label(QStringLiteral("Title"), QStringLiteral("dialogTitle"));
    auto* box = new CustomComboBox;
    box->add_items({"25 fps", "30 fps"});
    for (QWidget* widget : {static_cast<QWidget*>(primary), static_cast<QWidget*>(plain),
                            static_cast<QWidget*>(title), static_cast<QWidget*>(box)}) {
        layout->addWidget(widget);
    }
    window.resize(240, 220);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window is 240 by 220, so (238, 218) lies just inside its last corner. The pointer has
    // entered and left the button before the grab, so no hover colour is sampled.
    velmora_test::park_pointer(&window, primary, QPoint(238, 218));
    const QImage image = velmora_test::grabAndSave(&window, QStringLiteral("global_sheet"));
    EXPECT_EQ(image.pixelColor(primary->geometry().center()).rgb(), QColor(56, 121, 242).rgb());
    EXPECT_NE(image.pixelColor(plain->geometry().center()).rgb(), QColor(56, 121, 242).rgb());
    // The box's geometry is relative to the window, as are the pixels of the window's grab, so the
    // two can be added up directly.
    EXPECT_EQ(image.pixelColor(box->geometry().topLeft() + QPoint(4, 20)).rgb(), QColor(77, 77, 77).rgb());
    EXPECT_TRUE(messages.lines().filter(QStringLiteral("style")).isEmpty()) << messages.lines().join('\n').toStdString();
}
