// The content the drop-down placement tests open: a 120-px-wide container of the given height
// holding one label, hung under `target` with the usual 5 px offset.
#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "components/combo_popup.h"

namespace velmora_test {

inline QWidget* attach_popup_content(ComboPopup* popup, QWidget* target, int height)
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->addWidget(new QLabel(QStringLiteral("content")));
    container->resize(120, height);
    popup->set_container(container);
    popup->set_target(target);
    popup->set_offset(5);
    return container;
}

}  // namespace velmora_test
