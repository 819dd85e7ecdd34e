// Every control rendered headless under the global sheet, saved as gallery_*.png in the build.
#include <QGridLayout>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include "components/combo_popup.h"
#include "components/components.h"
#include "support/animationClock.h"
#include "support/grabSupport.h"
#include "utils.h"

namespace {

// Leaves a transparent border of 6 px around an 18 px square, so an icon shows both colour and
// background.
QIcon square_icon(const QColor& color)
{
    QPixmap pixmap(30, 30);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(6, 6, 18, 18), color);
    return QIcon(pixmap);
}

// The popup as a transparent picture, the way a compositor would show it.
QImage render_translucent(QWidget* popup, const QString& name)
{
    // Rendered onto a cleared image, so places the popup leaves unpainted keep alpha 0 and the
    // corner check can find them.
    QImage image(popup->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    popup->render(&image);
    image.save(QStringLiteral(VELMORA_TEST_PNG_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

void expect_clear_corners(const QImage& image)
{
    // The last column and row are the size minus 1: a picture 200 px wide ends at column 199.
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    for (QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)}) {
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
}

}  // namespace

TEST(Gallery, EveryControlAndOpenPopupRenders)
{
    velmora_test::AnimationClock clock;
    QWidget window;
    window.setStyleSheet(utils::read_style_sheet(QStringLiteral("style.qss")));
    // Appended to the global sheet so that both apply. The rule selects by object name and takes
    // effect only with the name set on the next line.
    window.setStyleSheet(window.styleSheet() + QStringLiteral(" QWidget#gallery{background: rgb(30,30,30)}"));
    window.setObjectName(QStringLiteral("gallery"));
    window.setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(&window);

    auto* group = new GroupFrame;
    auto* group_layout = new QHBoxLayout(group);
    group_layout->addWidget(new Label(QStringLiteral("in a group"), QStringLiteral("content")));
    auto* banner = new ClickableLabel;
    banner->setFixedSize(120, 30);
    QPixmap picture(120, 30);
    picture.fill(QColor(200, 120, 40));
    // The temporary painter ends with this statement, so the drawing is finished before the
    // picture is handed to the label.
    QPainter(&picture).fillRect(QRect(0, 20, 120, 10), QColor(40, 40, 40));
    banner->setPixmap(picture);
    auto* slider = new Slider(40);
    slider->setOrientation(Qt::Horizontal);
    auto* plain_combo = new ComboBox(QStringLiteral("primary"));
    plain_combo->addItems({"23.976", "25"});
    auto* custom = new CustomComboBox;
    custom->add_items({"25 fps", "29.97 fps", "30 fps"});
    custom->setMinimumWidth(180);
    auto* metadata = new MetadataComboBox({{0, "All tracks"}, {1, "Tracks 1-2"}, {2, "Tracks 1-4"}});
    metadata->setMinimumWidth(180);
    auto* checkable = new CheckableIconButton(QStringLiteral("Info"), square_icon(Qt::gray), square_icon(Qt::green),
                                              QSize(30, 30), Qt::ToolButtonTextUnderIcon);
    // Must come before setChecked(), which has no effect on a button that isn't checkable.
    checkable->setCheckable(true);
    checkable->setChecked(true);
    auto* vertical = new VerticalLine;
    vertical->setMinimumHeight(30);

    // The controls are made without a parent; adding them to the grid puts them into the window,
    // which then owns them.
    const QList<QWidget*> controls = {
        new Button(QStringLiteral("Export"), QStringLiteral("primary")),
        new Button(QStringLiteral("Smart sync"), QStringLiteral("smartSync")),
        new ToggleButton(QStringLiteral("M"), QStringLiteral("track")),
        new IconButton(QStringLiteral("Play"), square_icon(Qt::white), QSize(16, 16), Qt::ToolButtonIconOnly),
        new HoveredIconButton(QStringLiteral("XML"), square_icon(Qt::cyan), QSize(30, 30), Qt::ToolButtonTextUnderIcon),
        new HoveredIconButton2(QString(), square_icon(Qt::yellow), QSize(22, 22), Qt::ToolButtonIconOnly),
        checkable,
        new Label(QStringLiteral("Sync settings"), QStringLiteral("subTitle")),
        banner,
        new HorizontalLine,
        vertical,
        group,
        new Dot(QColor(QStringLiteral("#e5484d")), 10),
        plain_combo,
        custom,
        metadata,
        slider,
    };
    for (int i = 0; i < controls.size(); ++i) {
        // Fills three columns row by row: control 7 goes to row 2, column 1.
        grid->addWidget(controls.at(i), i / 3, i % 3);
    }
    window.resize(640, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    for (QWidget* control : controls) {
        const QString name = QStringLiteral("gallery_") + QLatin1String(control->metaObject()->className());
        // Rendered inside the window so that the sheet's background shows around thin controls.
        const QImage image = window.grab(control->geometry()).toImage();
        image.save(QStringLiteral(VELMORA_TEST_PNG_DIR "/") + name + QStringLiteral(".png"));
        // A grab is measured in device pixels, so on a screen with ratio 2 a 120 by 30 control
        // gives 240 by 60.
        EXPECT_EQ(image.size(), control->size() * image.devicePixelRatio()) << name.toStdString();
        EXPECT_TRUE(velmora_test::hasContent(image)) << name.toStdString();
    }

    // The two boxes have different types, so the casts to their common base let one loop drive
    // both.
    for (QPushButton* box : {static_cast<QPushButton*>(custom), static_cast<QPushButton*>(metadata)}) {
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
        clock.advance_ms(300);  // the opening is done, however busy the machine
        auto* popup = box->findChild<ComboPopup*>(QStringLiteral("ComboPopup"));
        ASSERT_TRUE(popup && popup->isVisible());
        // Equal sizes show that the growth is complete and the picture isn't of a half-open popup.
        EXPECT_EQ(popup->size(), popup->container()->size());
        // The popup is a window of its own and wouldn't appear in a grab of the gallery window, so
        // it is rendered separately.
        const QImage image = render_translucent(
            popup, QStringLiteral("gallery_popup_") + QLatin1String(box->metaObject()->className()));
        EXPECT_TRUE(velmora_test::hasContent(image));
        expect_clear_corners(image);
        // Hidden at once, without the closing animation, so that it is gone before the next box is
        // pressed.
        popup->hide();
    }
}
