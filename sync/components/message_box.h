// A one-message notice over the window, with a single OK button that closes it.
#pragma once

#include "components/mask_dialog.h"

class MessageBox : public MaskDialog
{
    Q_OBJECT

public:
    // text: the finished, already translated message.
    MessageBox(QWidget* parent, const QString& text);

private:
    void _set_style_sheet();
};
