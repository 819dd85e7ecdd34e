// The widget package's entry point: the controls, dialogs and clip-track widgets that the views
// use, one module after the other in a fixed order. The drop-down list and popup behind the
// combo boxes stay private to their module and are not reachable from here; the conflict dialog
// is taken from its own module.
#pragma once

#include "components/mask_dialog.h"
#include "components/info_bar.h"
#include "components/dot.h"
#include "components/label.h"
#include "components/frame.h"
#include "components/combo_box.h"
#include "components/line.h"
#include "components/button.h"
#include "components/track.h"
#include "components/tool_tip.h"
#include "components/slider.h"
#include "components/flow_layout.h"
#include "components/loading.h"
#include "components/message_box.h"
#include "components/image_viewer.h"
#include "components/about_dialog.h"
