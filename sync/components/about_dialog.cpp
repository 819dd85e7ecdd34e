#include "components/about_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "components/button.h"
#include "config.h"

namespace {

// Settings of the build: the maker's brand and the sister brand's page for this program.
const char* const kMakerName = "Velmora";
const char* const kShopUrl = "https://www.tolvane.com/products/velmora-tc-sync";
const char* const kShopName = "Tolvane";

// The label is made without a parent; the layout it is added to hands it to the card, which then
// deletes it. The "style" property is what the QLabel[style="weak"] rule matches, and it is set
// before the label is shown because Qt does not restyle a widget by itself when a property changes
// later.
QLabel* weak_label(const QString& object_name, const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(object_name);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("style", QStringLiteral("weak"));
    return label;
}

}  // namespace

About::About(QWidget* parent, const QString& version)
    : I18nWidget<MaskDialog>(parent), _version(version)
{
    // Building the widgets reads _version, which the initialiser list has already set.
    _set_style_sheet();
    _setup_ui();
}

QString About::build_identifier()
{
    // Only the first five characters of each commit id are kept, and a shorter id is used whole:
    // "120", "ab12cd34", "9f0e1b77" and "test" give "build-120-ab12c-9f0e1-test". Passing the four
    // values in one arg call keeps a percent sign inside one of them from being taken as a place
    // marker.
    return QStringLiteral("build-%1-%2-%3-%4")
        .arg(QString::fromUtf8(config::BUILD_NUMBER), QString::fromUtf8(config::SYNC_COMMIT_ID).left(5),
             QString::fromUtf8(config::SYNC_SDK_COMMIT_ID).left(5), QString::fromUtf8(config::ENV));
}

QString About::_copy_right(const QDate& today)
{
    // The first year is fixed and the last follows the date passed in: any day of 2031 gives
    // "2018-2031".
    return QStringLiteral("Copyright © 2018-%1 %2. \n All Rights Reserved.")
        .arg(today.year())
        .arg(QString::fromUtf8(kMakerName));
}

void About::_setup_ui()
{
    // Giving content to the constructor installs the layout on it, so the card and the close
    // button become its children.
    auto* outer = new QVBoxLayout(content);

    auto* card = new QFrame();
    card->setObjectName(QStringLiteral("topFrame"));
    // The #topFrame rule in the style sheet repeats this size; change both together.
    card->setFixedSize(326, 305);
    auto* lines = new QVBoxLayout(card);
    lines->setAlignment(Qt::AlignHCenter);
    lines->setSpacing(0);
    lines->setContentsMargins(0, 0, 0, 0);

    // This stretch and the equal one after the build label share the spare height, which keeps the
    // lines in the middle of the card.
    lines->addStretch(1);
    auto* logo = new QLabel();
    // Scales the picture to the 50 by 50 label whatever its own size, without keeping its
    // proportions.
    logo->setScaledContents(true);
    logo->setPixmap(QPixmap(QStringLiteral(":/images/logo.png")));
    logo->setFixedSize(50, 50);
    lines->addWidget(logo, 0, Qt::AlignCenter);
    lines->addSpacing(15);

    auto* title = new QLabel(QStringLiteral("Velmora TC Sync"));
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    lines->addWidget(title);
    lines->addSpacing(12);

    lines->addWidget(weak_label(QStringLiteral("version"), _version));
    lines->addSpacing(25);

    auto* copyright = weak_label(QStringLiteral("copyright"), _copy_right());
    copyright->setWordWrap(true);
    copyright->setMaximumWidth(500);
    lines->addWidget(copyright);
    lines->addSpacing(22);

    // The link carries its colour inline because a label's style sheet colour does not reach
    // anchors in rich text.
    auto* net = weak_label(QStringLiteral("net"),
                           QStringLiteral("<a href=\"%1\" style=\"color: rgba(255, 191, 0, 1);\">%2</a>")
                               .arg(QString::fromUtf8(kShopUrl), QString::fromUtf8(kShopName)));
    // Without this a click would only emit linkActivated; with it Qt opens the address in the
    // system's browser.
    net->setOpenExternalLinks(true);
    lines->addWidget(net);
    lines->addSpacing(15);

    lines->addWidget(weak_label(QStringLiteral("build"), build_identifier()));
    lines->addStretch(1);

    outer->addWidget(card);
    outer->addSpacing(20);
    auto* close_button = new Button(QString());
    // The QPushButton#close rule draws the button's picture and size through this name.
    close_button->setObjectName(QStringLiteral("close"));
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    set_escape_button(close_button);
    outer->addWidget(close_button, 0, Qt::AlignCenter);

    set_content_alignment(Qt::AlignCenter);
}

void About::_set_style_sheet()
{
    setStyleSheet(QStringLiteral("DialogFrame {\n"
                                 "    padding: 0;\n"
                                 "    background: transparent;\n"
                                 "}\n"
                                 "#topFrame {\n"
                                 "    background: rgba(51, 51, 51, 1);\n"
                                 "    border-radius: 16px;\n"
                                 "    width: 326px;\n"
                                 "    height: 305px;\n"
                                 "}\n"
                                 "QPushButton#close {\n"
                                 "    image: url(:/images/sync_version_updating_delete.svg);\n"
                                 "    width: 40px;\n"
                                 "    height: 40px;\n"
                                 "    background: transparent;\n"
                                 "    border: none;\n"
                                 "    outline: none;\n"
                                 "}\n"
                                 "QLabel#title {\n"
                                 "    color: rgba(204, 204, 204, 1);\n"
                                 "    font-size: 16px;\n"
                                 "    font-weight: 900;\n"
                                 "    text-align: center;\n"
                                 "}\n"
                                 "QLabel[style=\"weak\"] {\n"
                                 "    color: rgba(102, 102, 102, 1);\n"
                                 "    font-size: 14px;\n"
                                 "    font-weight: 500;\n"
                                 "    text-align: center;\n"
                                 "}"));
}
