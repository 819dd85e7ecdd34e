/*
 * Compiles only if components.h alone defines ComboPopup in full.
 */
#include "components/components.h"

void reach_the_popup(CustomComboBox& box)
{
    box.popup()->set_width(300);
}
