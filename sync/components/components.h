// The widget package's entry point: the controls, dialogs and clip-track widgets that the views
// use, one module after the other in a fixed order (dialog and track modules take their places
// among these as they arrive). The drop-down list and popup behind the combo boxes stay private
// to their module and are not reachable from here.
#pragma once

#include "components/dot.h"
#include "components/label.h"
#include "components/frame.h"
#include "components/combo_box.h"
#include "components/line.h"
#include "components/button.h"
#include "components/slider.h"
#include "components/flow_layout.h"
