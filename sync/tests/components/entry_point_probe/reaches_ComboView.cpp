/*
 * Compiles only if components.h alone defines ComboView in full.
 */
#include "components/components.h"

void reach_the_list()
{
    ComboView list;
    list.set_model(nullptr);
}
