/*
 * Fills the overlay's content frame with one wrapped message and one button. The button and the
 * Escape key take the same path through close(), which releases the overlay and, because the base
 * sets delete-on-close, destroys it. Create it with new and keep no plain pointer past that point.
 */
#include "components/message_box.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/i18n_extensions.h"

MessageBox::MessageBox(QWidget* parent, const QString& text)
    : MaskDialog(parent)
{
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 60, 40, 40);
    layout->setSpacing(0);

    auto* message = new QLabel(text);
    message->setAlignment(Qt::AlignCenter);
    message->setMinimumWidth(380);
    message->setWordWrap(true);
    layout->addWidget(message, 0, Qt::AlignCenter);
    layout->addSpacing(60);

    auto* ok = new QPushButton(I18nMixin::translate("export_wait_btn_ok"));
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    // Without this the base would swallow Escape and do nothing. The button also gets the initial
    // focus, being the only control here that Tab can reach.
    set_escape_button(ok);
    ok->setProperty("style", QStringLiteral("primary"));
    layout->addWidget(ok, 0, Qt::AlignCenter);

    set_content_alignment(Qt::AlignCenter);
    _set_style_sheet();
}

void MessageBox::_set_style_sheet()
{
    setStyleSheet(QStringLiteral("DialogFrame {\n"
                                 "    padding: 0;\n"
                                 "}\n"
                                 "QLabel {\n"
                                 "    color: rgba(204, 204, 204, 1);\n"
                                 "    font-size: 20px;\n"
                                 "    text-align: center;\n"
                                 "    font-weight: 900\n"
                                 "}"));
}
